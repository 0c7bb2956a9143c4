// The Wine test bed for the Windows program's GUI tests.
//
// A test file starts one bed and closes it at the end. A bed is a fresh Wine prefix (a copy of
// a booted template, see cmake/wine-prefix.sh: no test waits for wineboot, none sees another's
// state), an Xvfb display of its own (-noreset) and the prefix's wineserver; closing it kills
// every Wine process of the prefix, the X server, and removes the prefix.
//
//   import { startBed, program, registry } from './wine.mjs';
//   let bed;
//   before(async () => { bed = await startBed(); });   // or startBed({ screen: '1366x768' })
//   after(() => bed?.close());
//
//   await bed.setRegistry([registry.logPixels(144), registry.appsUseLightTheme(null)]);
//       Registry values, each { key, name, type: 'dword' | 'sz', value } (value null deletes);
//       `registry` builds the ones the tests use. A program reads them when it starts, except
//       LogPixels, which Wine reads once a session: call bed.restart() after changing it.
//   bed.installDll(path)                 puts a stand-in DLL into the prefix's system32
//   const app = bed.launch(program, { dllOverrides: 'dwmapi=n,b', env: {...}, display: true })
//       Starts a Windows program under Wine; `app` has stderr, lines(prefix),
//       waitForLines(prefix, { count, timeout }), exitWithin(timeout) -> { code, signal }, stop()
//       (tests/support/watch.mjs).
//   const window = await bed.waitForWindow('tarion2.exe', 'tarion2', 30000)
//       Waits (polling inside the prefix, no fixed sleep) for a visible top-level window of
//       that program with that title; returns what tarion2-win-probe reports of it: handle,
//       title, className, visible, client { width, height }, rect, dpi, dpiAwareness,
//       monitor, workArea, children [{ className, text, id, visible, rect }], ...
//   await bed.windows('tarion2.exe')     every top-level window of that program, as above
//   await bed.probe('keys', window.handle, 'alt+F4')   any command of tarion2-win-probe (see
//       tests/windows/helpers/win_probe.cpp: close, keys, show, resize, move, click, load,
//       store-unterminated, version, resources)
//   bed.windowsPath(unixPath)            the same file as a Windows program names it
//   bed.unixPath(windowsPath)            and back, for C: (the prefix's drive_c) and Z: (/)
//   await bed.run(['msiexec', '/i', ...]) runs a Windows program to its end; resolves with its
//       standard output, rejects with an error carrying `code`, `stdout` and `stderr`
//   await bed.said(['uninstaller', '--list'])  the same, resolving with both streams' text
//
// A test file is registered with ctest in tests/windows/CMakeLists.txt (label windows), which
// gives it TARION2_BUILD_DIR, TARION2_SOURCE_DIR and the identity (TARION2_APP_ID, ...).
import { spawn, spawnSync, execFile } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { watchOutput } from '../support/watch.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
const sourceDir = process.env.TARION2_SOURCE_DIR;
if (!buildDir || !sourceDir) throw new Error('TARION2_BUILD_DIR and TARION2_SOURCE_DIR are not set; run the Windows tests through ctest');

export const program = join(buildDir, 'bin', 'tarion2.exe');
export const helpersDir = join(buildDir, 'tests', 'windows');
// The real Win32 shell with a recording stand-in for the web view (helpers/recording_web_view.cpp).
export const shellTest = join(helpersDir, 'tarion2-shell-test.exe');
export const probeProgram = join(helpersDir, 'tarion2-win-probe.exe');
// Records DwmSetWindowAttribute and answers high contrast (helpers/recording_dwmapi.cpp).
export const recordingDwmapi = join(helpersDir, 'stand-in', 'dwmapi.dll');

const personalize = 'HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize';

// The registry values the tests set.
export const registry = {
  // The system DPI: 96 is 100 %, 144 is 150 %.
  logPixels: (dpi) => ({ key: 'HKEY_CURRENT_USER\\Control Panel\\Desktop', name: 'LogPixels', type: 'dword', value: dpi }),
  // The Windows build the programs see (RtlGetVersion follows it under Wine).
  buildNumber: (build) => ({ key: 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion',
                             name: 'CurrentBuildNumber', type: 'sz', value: String(build) }),
  // 0 dark, 1 light, null: not set.
  appsUseLightTheme: (value) => ({ key: personalize, name: 'AppsUseLightTheme', type: 'dword', value }),
  // Where Windows keeps high contrast; Wine ignores it, the recording dwmapi.dll answers from it.
  highContrast: (on) => ({ key: 'HKEY_CURRENT_USER\\Control Panel\\Accessibility\\HighContrast',
                           name: 'Flags', type: 'sz', value: on ? '127' : '126' }),
  // The command Wine's ShellExecute opens web addresses with.
  browsers: (command) => ({ key: 'HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser', name: 'Browsers', type: 'sz', value: command }),
};

const quiet = { WINEDEBUG: '-all' };
// Wine turns file names and arguments into Windows text by the locale's character set: a
// UTF-8 one whatever the caller's (a fresh system may have none set), or Hangul is lost.
const utf8Locale = { LC_ALL: 'C.UTF-8' };
// No Mono or Gecko install prompt; and no menu entries in the user's real home for the
// shortcuts an installer makes (winemenubuilder).
const noInstallPrompts = 'mscoree,mshtml=;winemenubuilder.exe=d';

function regFile(values) {
  const escape = (text) => text.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
  const byKey = new Map();
  for (const { key, name, type, value } of values) {
    const data = value === null ? '-' : type === 'dword' ? `dword:${value.toString(16).padStart(8, '0')}` : `"${escape(value)}"`;
    byKey.set(key, [...(byKey.get(key) ?? []), `"${escape(name)}"=${data}`]);
  }
  return `REGEDIT4\r\n${[...byKey].map(([key, lines]) => `\r\n[${key}]\r\n${lines.join('\r\n')}\r\n`).join('')}`;
}

// Resolves with the display number Xvfb chose once it listens.
function startXvfb(screen) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen}x24`, '-noreset', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  server.stderr.on('data', (chunk) => { errors += chunk; });
  return new Promise((resolve, reject) => {
    let number = '';
    server.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve({ server, display: `:${number.trim()}` });
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it listened: ${errors}`)));
  });
}

// `screen`: the X screen's size, WIDTHxHEIGHT.
export async function startBed({ screen = '1920x1200' } = {}) {
  const prefix = mkdtempSync(join(tmpdir(), 'tarion2-wine-'));
  const made = spawnSync(join(sourceDir, 'cmake', 'wine-prefix.sh'), [prefix], { encoding: 'utf8', timeout: 400000 });
  if (made.status !== 0) throw new Error(`cannot make a Wine prefix: ${made.stderr}`);
  const { server, display } = await startXvfb(screen);
  // A runtime folder of the bed's own, as a desktop session has one: without it (a root shell,
  // CI) Wine 10 begins every program's standard error with a complaint about it.
  const runtimeDir = mkdtempSync(join(tmpdir(), 'tarion2-wine-runtime-'));
  const baseEnv = { ...process.env, ...quiet, ...utf8Locale, WINEPREFIX: prefix, WINEDLLOVERRIDES: noInstallPrompts,
                    DISPLAY: display, XDG_RUNTIME_DIR: runtimeDir };
  // One server for the whole session, so each program starts in a fraction of a second. The
  // first program starts the prefix's background processes (services, the desktop); started
  // here without pipes, they do not hold on to a test's output after its program ends.
  const startSession = () => {
    spawnSync('wineserver', ['-p'], { env: baseEnv, stdio: 'ignore' });
    spawnSync('wine', [probeProgram, 'windows', 'none'], { env: baseEnv, stdio: 'ignore', timeout: 120000 });
  };
  // Ends every Wine process of the prefix; the registry is saved.
  const endSession = () => {
    spawnSync('wineserver', ['-k'], { env: baseEnv, stdio: 'ignore' });
    spawnSync('wineserver', ['-w'], { env: baseEnv, stdio: 'ignore', timeout: 30000 });
  };
  startSession();

  const children = new Set();
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    endSession();
    for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
    server.kill();
    rmSync(prefix, { recursive: true, force: true });
    rmSync(runtimeDir, { recursive: true, force: true });
  };
  // Interrupted runs leave nothing behind either.
  process.once('exit', close);
  process.once('SIGTERM', () => { close(); process.exit(143); });

  const runOnce = (args, { env = {}, timeout = 60000 } = {}) => new Promise((resolve, reject) => {
    execFile('wine', args, { env: { ...baseEnv, ...env }, timeout, maxBuffer: 16 << 20, encoding: 'utf8' },
             (error, stdout, stderr) => (error ? reject(Object.assign(error, { stdout, stderr })) : resolve({ stdout, stderr })));
  });
  // Wine now and then fails to start a process: its launcher then says the program "could not
  // be started" (seen with its own reg.exe on a fresh system). The tool never ran, so it is run
  // once more, and the retry is told on standard error; any other failure is the tool's answer.
  const launcherFailed = (error) => /^Application could not be started/.test(error.stdout ?? '');
  const wine = async (args, options, neverRan = launcherFailed) => {
    try {
      return await runOnce(args, options);
    } catch (error) {
      if (!neverRan(error)) throw error;
      process.stderr.write(`Wine could not start ${args[0]} (exit ${error.code}: ${error.stdout.trim() || 'no output'}); trying once more\n`);
      await sleep(1000);
      return runOnce(args, options);
    }
  };
  // The probe explains every failure of its own on standard error: one that ends with no word
  // at all did not get to run (seen once, right after a program of the test had ended).
  const probeNeverRan = (error) => launcherFailed(error) || (!error.killed && !error.stderr && !error.stdout);

  const bed = {
    prefix,
    display,
    env: baseEnv,
    close,

    // Ends every Wine process of the prefix and starts afresh: what the session reads once,
    // such as LogPixels, takes effect for the programs started afterwards.
    restart() {
      endSession();
      startSession();
    },

    windowsPath(unixPath) {
      return `Z:${unixPath.replace(/\//g, '\\')}`;
    },

    unixPath(windowsPath) {
      const [, drive, rest] = /^([A-Za-z]):(.*)$/.exec(windowsPath) ?? [];
      const root = { c: join(prefix, 'drive_c'), z: '' }[drive?.toLowerCase()];
      if (root === undefined) throw new Error(`no Unix path for ${windowsPath}`);
      return root + rest.replace(/\\/g, '/');
    },

    run: async (args, options) => (await wine(args, options)).stdout,

    // What a tool of Wine's own said, on either stream: releases differ in where they write it
    // (`uninstaller --list`: standard output in Wine 8, standard error in Wine 10).
    said: async (args, options) => {
      const { stdout, stderr } = await wine(args, options);
      return stdout + stderr;
    },

    async setRegistry(values) {
      const file = join(prefix, 'drive_c', 'settings.reg');
      writeFileSync(file, regFile(values));
      await wine(['reg', 'import', 'C:\\settings.reg']);
    },

    installDll(path) {
      const target = join(prefix, 'drive_c', 'windows', 'system32', basename(path));
      rmSync(target, { force: true }); // Wine's copy is a hard link into the template
      copyFileSync(path, target);
    },

    // Runs tarion2-win-probe in the prefix; returns its JSON answer, if any.
    async probe(...args) {
      const { stdout } = await wine([probeProgram, ...args.map(String)], {}, probeNeverRan).catch((error) => {
        const how = error.signal ? `killed by ${error.signal}` : `exit ${error.code}`;
        throw new Error(`tarion2-win-probe ${args.join(' ')} failed (${how}): ${error.stderr || error.message}${error.stdout ? `; it printed: ${error.stdout}` : ''}`);
      });
      return stdout.trim() ? JSON.parse(stdout) : null;
    },

    windows(image) {
      return bed.probe('windows', image);
    },

    waitForWindow(image, title, timeout = 30000) {
      return bed.probe('wait', image, title, timeout);
    },

    launch(exe, { args = [], env = {}, dllOverrides = '', display: withDisplay = true } = {}) {
      const childEnv = { ...baseEnv, ...env, WINEDLLOVERRIDES: [noInstallPrompts, dllOverrides].filter(Boolean).join(';') };
      if (!withDisplay) delete childEnv.DISPLAY;
      const child = spawn('wine', [exe, ...args], { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
      children.add(child);
      return watch(child);
    },
  };
  return bed;
}

// A started program: its output as it comes, its end.
function watch(child) {
  const app = watchOutput(child);
  app.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGKILL');
      await app.exited;
    }
  };
  return app;
}
