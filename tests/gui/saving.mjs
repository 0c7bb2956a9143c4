// Saves through the real program for the GUI tests: a page script that saves as the editor
// does, the program started in a fresh home with a Downloads folder (held, on a file system of
// its own, noting its file calls), and the file systems the tests make.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, watch, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { heldSavesModule, launch, makeHome } from './app.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
export const fileCallsModule = join(buildDir, 'tests', 'gui', 'libtarion2-file-calls.so');
const powerCutDisk = join(buildDir, 'tests', 'gui', 'tarion2-power-cut-disk');
const noReplaceDisk = join(buildDir, 'tests', 'gui', 'tarion2-no-replace-disk');
const privateDisk = new URL('./helpers/private-disk.sh', import.meta.url).pathname;

export const PART_FILE = /^\.tarion2-[a-z0-9]{8}\.part$/;
export const SAVED = /^파일을 저장했습니다: /;
export const FAILED = /^파일을 저장하지 못했습니다: /;

// Bytes that differ in every 4 KiB block, so a lost or moved block shows.
export function content(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 4096) bytes.writeUInt32LE(i, i);
  return bytes;
}
const makeContent = `(size) => {
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < size; i += 4096) view.setUint32(i, i, true);
  return bytes;
}`;

// A page script that saves each of `saves` ([name, size]) as the editor's Save does, all at
// once: each from a frame of its own, as a frame's next download link cancels its last.
// `once`: the page loaded again (a restart) saves nothing.
export function saving(saves, { once = false } = {}) {
  return `
    if (${once} && performance.getEntriesByType('navigation')[0]?.type === 'reload') return 'loaded again';
    const content = ${makeContent};
    for (const [name, size] of ${JSON.stringify(saves)}) {
      const frame = document.body.appendChild(document.createElement('iframe'));
      const link = frame.contentDocument.body.appendChild(frame.contentDocument.createElement('a'));
      link.download = name;
      link.href = URL.createObjectURL(new Blob([content(size)], { type: 'application/octet-stream' }));
      link.click();
    }
    return 'saving';`;
}

export const listing = (folder) => readdirSync(folder).sort();
export const sizeOf = (path) => { try { return statSync(path).size; } catch { return -1; } };

// Resolves as soon as a part file in `folder` has its first bytes: the save is being written.
export function partFileWritten(folder, timeout = 60000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`no part file written in ${folder} within ${timeout} ms (there: ${listing(folder)})`));
    }, timeout);
    const watcher = watch(folder, (event, name) => {
      if (PART_FILE.test(name ?? '') && sizeOf(join(folder, name)) > 0) {
        clearTimeout(timer);
        watcher.close();
        resolve(name);
      }
    });
  });
}

// Runs `test(app, home, prepared)` on the program saving `saves` in a fresh home with a
// Downloads folder, `prepare(home)` done first; stops the program and removes the home after.
//   held: each save stalls after its first bytes until `home.releaseSaves()`;
//   disk: the Downloads folder is a file system of this kind (onPrivateDisk);
//   fileCalls: the program notes its file calls, read with `home.fileCalls()`;
//   stoppedBeforeRename: the program stops for ever as it renames a part file, having created
//     `home.stoppedBeforeRename` (a path) with its pid in it, for the test to kill it there; the
//     program is then started once more (without the page script), as the player would;
//   secondCopy (with stoppedBeforeRename): once the test calls `home.startSecondCopy()`, a
//     second copy of the program starts beside the stopped one (without the page script), and
//     the next start follows once that copy has ended;
//   heldScan: the program's reads of records of interrupted saves wait until
//     `home.releaseScan()`, as on a driver that stopped answering; `home.scanHeld` (a path)
//     exists once one waits;
//   env: more of the program's environment;
//   command: wraps the program on its session bus (as launch's `command`);
//   once: the page saves at its first load only, not when it is loaded again.
export async function whileSaving(saves, test, {
  prepare = () => undefined, disk, held = false, fileCalls = false, stoppedBeforeRename = false, secondCopy = false,
  heldScan = false, env = {}, command = (argv) => argv, once = false,
} = {}) {
  const home = makeHome({ downloads: true });
  const childEnv = { ...home.env, G_MESSAGES_DEBUG: 'tarion2', ...env };
  const preloads = [];
  if (held) {
    const hold = join(home.root, 'hold-saves');
    writeFileSync(hold, '');
    home.releaseSaves = () => rmSync(hold);
    childEnv.TARION2_TEST_HOLD_SAVES = hold;
  }
  if (heldScan) {
    const hold = join(home.root, 'hold-records');
    writeFileSync(hold, '');
    home.releaseScan = () => rmSync(hold);
    home.scanHeld = `${hold}.reached`;
    childEnv.TARION2_TEST_HOLD_RECORDS = hold;
  }
  if (held || heldScan || stoppedBeforeRename) preloads.push(heldSavesModule);
  if (fileCalls) {
    const notes = join(home.root, 'file-calls');
    home.fileCalls = () => (existsSync(notes) ? readFileSync(notes, 'utf8').split('\n').filter(Boolean) : []);
    preloads.push(fileCallsModule);
    childEnv.TARION2_TEST_FILE_CALLS = notes;
  }
  let again = (argv) => argv;
  if (stoppedBeforeRename) {
    home.stoppedBeforeRename = join(home.root, 'stopped-before-rename');
    childEnv.TARION2_TEST_STOP_BEFORE_RENAME = home.stoppedBeforeRename;
    const next = 'env -u TARION2_PROBE_SCRIPT -u TARION2_TEST_STOP_BEFORE_RENAME "$@"';
    again = (argv) => ['sh', '-c', `"$@"; exec ${next}`, 'sh', ...argv];
    if (secondCopy) {
      const go = join(home.root, 'second-copy');
      home.startSecondCopy = () => writeFileSync(go, '');
      const script = `go=$1; shift; "$@" & first=$!; until [ -e "$go" ]; do sleep 0.1; done; ${next}; wait $first; exec ${next}`;
      again = (argv) => ['sh', '-c', script, 'sh', go, ...argv];
    }
  }
  if (preloads.length > 0) {
    childEnv.LD_PRELOAD = preloads.join(':');
    // An instrumented build checks that its runtime is loaded first; the stand-ins go before it.
    if (process.env.ASAN_OPTIONS) childEnv.ASAN_OPTIONS = `${process.env.ASAN_OPTIONS}:verify_asan_link_order=0`;
  }
  home.work = join(home.root, 'disk');
  mkdirSync(home.work);
  const prepared = prepare(home);
  const onDisk = disk ? onPrivateDisk(disk, home.downloads, home.work) : (argv) => argv;
  const app = launch({ env: childEnv, script: saving(saves, { once }), command: (argv) => onDisk(again(command(argv))) });
  try {
    await test(app, home, prepared);
  } finally {
    await app.stop();
    home.remove();
  }
}

// Mounting needs a private mount namespace, which needs root.
export const cannotMount = spawnSync('unshare', ['-m', 'true']).status === 0
  ? false : 'no private mount namespace here (needs root), so no file system of its own';

// `argv` run by helpers/private-disk.sh in a private mount namespace in which `folder` is a
// fresh file system of `kind`, its images in `work`; what is left on it is copied to
// `work`/left when the program has ended. If this test process dies, the wrapper is stopped
// and takes everything down.
export const onPrivateDisk = (kind, folder, work) => (argv) =>
  ['setpriv', '--pdeathsig', 'TERM', '--', 'unshare', '-m', '--', privateDisk, kind, folder, work, ...argv];
export const powerCutDiskEnv = { TARION2_TEST_POWER_CUT_DISK: powerCutDisk };
export const noReplaceDiskEnv = { TARION2_TEST_NO_REPLACE_DISK: noReplaceDisk };

// The files on the ext4 image `image` as a machine that starts again finds them (its
// journal replayed), copied to `into`.
export function filesOnImage(image, into) {
  mkdirSync(into, { recursive: true });
  const mountPoint = `${into}.mount`;
  mkdirSync(mountPoint);
  const run = spawnSync('unshare', ['-m', '--', 'sh', '-c', 'mount -o loop "$0" "$1" && cp -a "$1/." "$2/"', image, mountPoint, into],
                        { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`cannot read ${image}: ${run.stderr}`);
  rmSync(join(into, 'lost+found'), { recursive: true, force: true });
  return into;
}
