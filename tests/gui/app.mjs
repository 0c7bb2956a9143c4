// Starts the real program for the GUI tests and looks at it from outside through the X server.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { onPrivateBus, sessionBusConfig, sessionEnvironment } from '../support/home.mjs';
import { watchOutput } from '../support/watch.mjs';

export { makeHome } from '../support/home.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
if (!buildDir) throw new Error('TARION2_BUILD_DIR is not set; run the GUI tests through ctest');

// The build tree is laid out as the installed program.
export const program = join(buildDir, process.env.TARION2_BINDIR, 'tarion2');
export const engineModule = join(buildDir, process.env.TARION2_LIBDIR, 'tarion2', 'tarion2-webkit.so');
export const probeModule = join(buildDir, 'tests', 'gui', 'libtarion2-gtk-probe.so');
export const heldSavesModule = join(buildDir, 'tests', 'gui', 'libtarion2-held-saves.so');
export const closeWindowHelper = join(buildDir, 'tests', 'gui', 'tarion2-close-window');
export const fakePortal = join(buildDir, 'tests', 'gui', 'tarion2-fake-portal');
export const fakeSessionManager = join(buildDir, 'tests', 'gui', 'tarion2-fake-session-manager');
export const appId = process.env.TARION2_APP_ID;

// The files `launch` runs: the build tree's, or a copy of them (copyForAnotherUser).
const builtFiles = { program, probeModule, busConfig: sessionBusConfig };

// A copy of the files `launch` runs, in a folder anyone may read, for a test that runs the
// program as another user: the build tree may lie where only its owner may go (a clone in
// root's home, as CI makes). The copy keeps the installed layout, which the program finds its
// engine module by. -> { ...files, remove() }
export function copyForAnotherUser() {
  const root = mkdtempSync(join(tmpdir(), 'tarion2-program-'));
  const files = {
    program: join(root, process.env.TARION2_BINDIR, 'tarion2'),
    probeModule: join(root, 'probe', 'libtarion2-gtk-probe.so'),
    busConfig: join(root, 'session-bus.conf'),
  };
  const copies = [
    [program, files.program],
    [engineModule, join(root, process.env.TARION2_LIBDIR, 'tarion2', 'tarion2-webkit.so')],
    [probeModule, files.probeModule],
    [sessionBusConfig, files.busConfig],
  ];
  for (const [from, to] of copies) {
    mkdirSync(dirname(to), { recursive: true });
    copyFileSync(from, to);
  }
  execFileSync('chmod', ['-R', 'a+rX', root]);
  return { ...files, remove: () => rmSync(root, { recursive: true, force: true }) };
}

// The program as a desktop session starts it: with its own session bus, English texts, the
// probe module loaded. `command` wraps the program (e.g. in a mount namespace).
export function launch({ env = {}, script, command = (argv) => argv, files = builtFiles } = {}) {
  const childEnv = sessionEnvironment({ GTK_MODULES: files.probeModule, ...env });
  if (script) childEnv.TARION2_PROBE_SCRIPT = script;
  const [file, ...args] = command(onPrivateBus([files.program], files.busConfig));
  // Its own process group, so stopping it takes the session bus and the engine's processes too.
  const child = spawn(file, args, { env: childEnv, stdio: ['pipe', 'pipe', 'pipe'], detached: true });
  const app = watchOutput(child); // stdout: GLib's debug log
  // A process the program was starting as it ended (the engine's sandbox, say) can miss the
  // signal that ended the group, and would hold the program's output open: it is ended as
  // soon as the program has.
  child.on('exit', () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // none left
    }
  });
  const probePrefix = (kind) => `tarion2-probe: ${kind} `;
  return Object.assign(app, {
    tell(line) { child.stdin.write(`${line}\n`); }, // to the command that wraps the program
    probeLines(kind) {
      return app.lines(probePrefix(kind));
    },
    // Resolves with the probe lines of `kind` once there are `count` of them.
    waitForProbe(kind, count = 1, timeout = 30000) {
      return app.waitForLines(probePrefix(kind), { count, timeout });
    },
    // A window of the program's; when none comes, the failure says how the program stands.
    async waitForWindow(title, timeout) {
      try {
        return await waitForWindow(title, timeout);
      } catch (error) {
        const state = child.exitCode ?? child.signalCode;
        error.message += `; the program ${state === null ? 'still runs' : `ended (${state})`}, stderr ends:\n${app.stderr.slice(-3000)}`;
        throw error;
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        process.kill(-child.pid, 'SIGTERM');
        await app.exited;
      }
    },
  });
}

// The pids of the engine's processes called `name` (WebKitWebProcess, WebKitNetworkProcess)
// started under the process `root`.
export function engineProcesses(root, name) {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const under = (pid) => pid === root || (pid > 1 && parents.has(pid) && under(parents.get(pid)));
  // The kernel keeps 15 characters of a process's name.
  return [...names].filter(([pid, comm]) => comm === name.slice(0, 15) && under(pid)).map(([pid]) => pid);
}

function run(file, args) {
  return execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Visible windows whose title is exactly `title`.
export function windowsTitled(title) {
  try {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    return run('xdotool', ['search', '--onlyvisible', '--name', `^${escaped}$`]).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
}

export async function waitFor(condition, what, timeout = 20000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(200)) {
    if (condition()) return;
  }
  throw new Error(`${what}: not seen within ${timeout} ms`);
}

export async function waitForWindow(title, timeout = 30000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(200)) {
    const found = windowsTitled(title);
    if (found.length > 0) return found[0];
  }
  throw new Error(`no visible window titled "${title}" within ${timeout} ms`);
}

export function windowGeometry(id) {
  const info = run('xwininfo', ['-id', id]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'),
           width: number('Width'), height: number('Height') };
}

export function windowSize(id) {
  const { width, height } = windowGeometry(id);
  return { width, height };
}

export function property(id, name) {
  return run('xprop', ['-id', id, name]);
}

export function xdotool(...args) {
  run('xdotool', args);
}

export function closeWindow(id) {
  run(closeWindowHelper, [id]);
}

// The window's pixels as { width, height, rgb: Buffer }, taken from the screen: the window's
// own contents lack what the engine composites onto it.
export function capture(id, savePath) {
  const { x, y, width, height } = windowGeometry(id);
  const png = execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', 'png:-'],
                           { maxBuffer: 64 << 20 });
  const rgb = execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png, maxBuffer: 64 << 20 });
  if (savePath) execFileSync('convert', ['png:-', savePath], { input: png });
  return { width, height, rgb };
}

// Share of the pixels in a rectangle within `tolerance` (per channel) of a colour.
export function shareOfColour(image, hex, { x = 0, y = 0, width = image.width, height = image.height, tolerance = 12 } = {}) {
  const target = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let hits = 0;
  for (let row = y; row < y + height; row++) {
    for (let column = x; column < x + width; column++) {
      const at = (row * image.width + column) * 3;
      if (target.every((value, c) => Math.abs(image.rgb[at + c] - value) <= tolerance)) hits++;
    }
  }
  return hits / (width * height);
}

// Polls the window's pixels until `predicate` holds for them, and returns them.
// On failure the last picture is kept in the build folder to look at.
export async function waitForCapture(id, predicate, what, timeout = 60000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(300)) {
    const image = capture(id);
    if (predicate(image)) return image;
  }
  const kept = join(buildDir, 'tests', 'gui', `not-seen-${what.replace(/\W+/g, '-')}.png`);
  capture(id, kept);
  throw new Error(`${what}: not seen within ${timeout} ms (last picture: ${kept})`);
}

// The page once painted and still: the window's own grey is gone and two captures agree.
export async function capturePainted(id) {
  let previous = null;
  return waitForCapture(id, (image) => {
    const still = previous !== null && sameImage(previous, image);
    previous = image;
    return still && shareOfColour(image, windowBackground, { tolerance: 1 }) < 0.5;
  }, 'a painted page');
}

const windowBackground = '#F6F5F4'; // GTK's window colour, shown until the engine paints

// Equal pixels, apart from the strip at the right edge where the engine's overlay scroll
// bar comes and fades with the pointer.
export function sameImage(a, b) {
  if (a.width !== b.width || a.height !== b.height) return false;
  const rowBytes = a.width * 3;
  const compared = (a.width - scrollBarStrip) * 3;
  for (let row = 0; row < a.height; row++) {
    const at = row * rowBytes;
    if (!a.rgb.subarray(at, at + compared).equals(b.rgb.subarray(at, at + compared))) return false;
  }
  return true;
}

const scrollBarStrip = 16;

export { sleep };
