// The engine's side of the Windows GUI tests: Wine has no WebView2 runtime, so a test either
// leaves the program without one or registers the stand-in runtime (stand-in/) in the
// test's prefix, reads what the program called on it and plays the page's events through it.
//
//   const engine = installStandIn(bed, { version: '120.0.2210.91' });
//   await bed.setRegistry([engine.registration()]);
//   const app = engine.start();            tarion2.exe, for a new record of calls
//   await engine.waitFor('controller ready');
//   await engine.waitForCalls('WebView.Navigate', 2)   once there are two
//   engine.calls('Settings.put')          every logged call of that name, in order
//   await engine.send(bed, 'request', url) a command for the stand-in (stand-in/commands.cpp)
//   engine.assertSoundCalls()              no call on a wrong slot; handlers are sound COM objects
//   debugLog(app)                          what the program wrote to its debug log
//   await logged(app, 'the window is')     once it wrote a line starting so
//   await shownNotices(bed)                the window's notices, as the player sees them
//   await shownNotice(bed)                 its one notice, or null
//   await noticesWhen(bed, (notices) => ..., 'what') the notices once they are so
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { program } from '../wine.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
const standInDir = join(buildDir, 'tests', 'windows', 'webview2', 'stand-in');
// The engine's client library, and a library of its own it needs from its folder.
const standInLibraries = ['EmbeddedBrowserWebView.dll', 'stand_in_part.dll'];
const remote = join(buildDir, 'tests', 'windows', 'webview2', 'tarion2-engine-remote.exe');

// The stable channel, under which an installed runtime registers its version folder.
const stableChannel = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const clientState = (root, view) =>
  `${root}\\Software\\${view === 'wow64' ? 'WOW6432Node\\' : ''}Microsoft\\EdgeUpdate\\ClientState\\${stableChannel}`;

// Where a runtime says it is: EBWebView under the channel's client state, per user (HKCU) or
// per machine (HKLM), by a 64-bit or a 32-bit (WOW6432Node) installer. `folder` null removes it.
export function runtimeRegistration(folder, { root = 'HKEY_CURRENT_USER', view = 'native' } = {}) {
  return { key: clientState(root, view), name: 'EBWebView', type: 'sz', value: folder };
}

// Every place the tests register a runtime, emptied: each program run starts from a known state.
export const noRuntime = ['HKEY_CURRENT_USER', 'HKEY_LOCAL_MACHINE'].flatMap((root) =>
  ['native', 'wow64'].map((view) => runtimeRegistration(null, { root, view })));

// Puts the stand-in runtime into a version folder of the prefix (`withLibrary: false` leaves
// the folder without the engine's library).
export function installStandIn(bed, { version = '120.0.2210.91', withLibrary = true } = {}) {
  const folder = `C:\\tarion2-stand-in\\${version}`;
  const libraryDir = join(bed.prefix, 'drive_c', 'tarion2-stand-in', version, 'EBWebView', 'x64');
  mkdirSync(libraryDir, { recursive: true });
  if (withLibrary) for (const name of standInLibraries) copyFileSync(join(standInDir, name), join(libraryDir, name));
  const log = join(libraryDir, 'calls.log');
  let seen = 0; // calls before this point belong to earlier runs

  const engine = {
    folder,
    registration: (where) => runtimeRegistration(folder, where),

    // Starts a new run's record: later reads see only what comes after.
    forgetCalls() {
      seen = engine.allCalls(true).length;
    },
    allCalls(includingEarlier = false) {
      if (!existsSync(log)) return [];
      const lines = readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
      return includingEarlier ? lines : lines.slice(seen);
    },
    calls(name) {
      return engine.allCalls().filter((entry) => entry.call === name);
    },
    // Resolves with the first call of that name once it is logged; fails early when `app` ends.
    async waitFor(name, options) {
      return (await engine.waitForCalls(name, 1, options))[0];
    },
    // Resolves with the calls of that name once there are `count` of them.
    async waitForCalls(name, count, { app, timeout = 30000 } = {}) {
      for (const end = Date.now() + timeout; Date.now() < end; await sleep(100)) {
        const found = engine.calls(name);
        if (found.length >= count) return found;
        if (app && app.child.exitCode !== null) break;
      }
      throw new Error(`the stand-in engine logged ${engine.calls(name).length} "${name}" of ${count} within ${timeout} ms; it logged:\n${
        engine.allCalls().map((entry) => JSON.stringify(entry)).join('\n')}${app ? `\nthe program's stderr:\n${app.stderr.slice(-2000)}` : ''}`);
    },
    // Starts tarion2.exe (or `exe`) for a new record of calls, its debug log on standard error.
    start(env = {}, exe = program) {
      engine.forgetCalls();
      return bed.launch(exe, { env: { ...withDebugLog, ...env } });
    },
    // What every run must show: no call on a method the stand-in has not got at that slot, none
    // on a controller once closed, and handlers that answer as COM objects must.
    assertSoundCalls() {
      assert.deepEqual(engine.calls('unexpected'), [], 'a call on a wrong slot');
      assert.deepEqual(engine.calls('refused: closed'), [], 'a call on a controller the program closed');
      for (const check of engine.calls('handler checked')) {
        assert.deepEqual(check, { ...check, answersOwnInterface: true, answersIUnknown: true, refusesOthers: true });
      }
    },
    // The response body the stand-in kept for a "request answered" entry.
    body(answered) {
      return readFileSync(join(libraryDir, answered.bodyFile));
    },
    // Plays `command` (stand-in/commands.cpp) and returns what it logged.
    async send(...command) {
      const before = engine.allCalls().length;
      // The remote says why whenever it fails: one that ended without a word never ran (Wine
      // now and then fails to start a process, as the test bed knows), and runs once more.
      const sendOnce = () => new Promise((resolve, reject) => {
        execFile('wine', [remote, ...command], { env: bed.env, timeout: 60000, encoding: 'utf8' }, (error, stdout, stderr) =>
          (error ? reject(Object.assign(error, { neverRan: !error.killed && !stdout && !stderr })) : resolve()));
      });
      await sendOnce().catch((error) => {
        if (!error.neverRan) throw error;
        process.stderr.write(`the stand-in engine's remote ended without a word (exit ${error.code}); trying once more\n`);
        return sendOnce();
      }).catch((error) => {
        throw new Error(`the stand-in engine did not take "${command.join(' ')}": ${error.message}`);
      });
      return engine.allCalls().slice(before);
    },
  };
  return engine;
}

// The environment that makes Wine print the program's debug log (OutputDebugString) on
// standard error, where debugLog() finds it.
export const withDebugLog = { WINEDEBUG: '-all,warn+seh' };

// The main window's notices as the player sees them, top to bottom: each one's text, its
// label and buttons, where it is and its handle (for a click on one of its buttons); none while
// the window is hidden.
export async function shownNotices(bed) {
  const [window] = (await bed.windows('tarion2.exe')).filter((w) => w.visible && w.title === 'tarion2');
  if (!window) return [];
  return window.children.filter((child) => child.className === 'tarion2 notice' && child.visible)
    .sort((a, b) => a.rect.y - b.rect.y)
    .map((strip) => {
      const inside = (className) => window.children
        .filter((child) => child.parent === strip.handle && child.className === className && child.visible)
        .map(({ text }) => text);
      return { text: strip.text, label: inside('Static'), buttons: inside('Button'), rect: strip.rect, handle: strip.handle, window };
    });
}

// The window's notices once `ready(notices)` holds, polled; fails after `timeout` ms.
export async function noticesWhen(bed, ready, what, timeout = 20000) {
  let notices = [];
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(200)) {
    notices = await shownNotices(bed);
    if (ready(notices)) return notices;
  }
  throw new Error(`${what}: not seen within ${timeout} ms; the notices: ${JSON.stringify(notices.map(({ text, buttons }) => ({ text, buttons })))}`);
}

// The window's one notice, or null while it shows none; more than one fails.
export async function shownNotice(bed) {
  const notices = await shownNotices(bed);
  assert.ok(notices.length <= 1, `one notice at most, not: ${notices.map(({ text }) => text).join(' | ')}`);
  return notices[0] ?? null;
}

// Resolves once the program has logged a line starting with `line`.
export function logged(app, line, timeout = 20000) {
  return app.until(() => debugLog(app).find((entry) => entry.startsWith(line)), `the log line "${line}"`, timeout);
}

// The program's debug log lines, without the "tarion2: " each starts with.
export function debugLog(app) {
  return [...app.stderr.matchAll(/OutputDebugStringA "tarion2: (.*)\\n"/g)]
    .map((match) => match[1].replace(/\\(["\\])/g, '$1')); // Wine escapes quotes and backslashes
}
