// Saves through the real program's downloads: a save appears under its name complete or not
// at all, whatever happens while it is written (closing, a kill, a full disk), and long names
// are shortened to fit. The page's script starts each save as the editor does: a download
// link to a blob.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, rmSync, statSync, watch, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, heldSavesModule, launch, makeHome, waitFor, windowsTitled } from './app.mjs';

const PART_FILE = /^\.tarion2-[a-z0-9]{8}\.part$/;

// Bytes that differ in every 4 KiB block, so a lost or moved block shows.
function content(size) {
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
function saving(saves) {
  return `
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

const listing = (folder) => readdirSync(folder).sort();
const sizeOf = (path) => { try { return statSync(path).size; } catch { return -1; } };

// Resolves as soon as a part file in `folder` has its first bytes: the save is being written.
function partFileWritten(folder, timeout = 60000) {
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
// `held` stalls each save after its first bytes until `home.releaseSaves()`.
async function whileSaving(saves, test, { prepare = () => undefined, command, held = false } = {}) {
  const home = makeHome({ downloads: true });
  const env = { ...home.env };
  if (held) {
    const hold = join(home.root, 'hold-saves');
    writeFileSync(hold, '');
    home.releaseSaves = () => rmSync(hold);
    Object.assign(env, { LD_PRELOAD: heldSavesModule, TARION2_TEST_HOLD_SAVES: hold });
    // An instrumented build checks that its runtime is loaded first; the stall goes before it.
    if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = `${process.env.ASAN_OPTIONS}:verify_asan_link_order=0`;
  }
  const prepared = prepare(home);
  const app = launch({ env, script: saving(saves), command: command?.(home) });
  try {
    await test(app, home, prepared);
  } finally {
    await app.stop();
    home.remove();
  }
}

// Runs `argv` in a private mount namespace where `folder` is a small file system of its own,
// and prints what is left in it when the program has ended.
const withSmallFolder = (folder, size) => (argv) =>
  ['unshare', '-m', '--', 'sh', '-c',
   `mount -t tmpfs -o size=${size} tarion2-test "$0" || exit 1; "$@"; status=$?; echo "left:" $(ls -A "$0"); exit $status`,
   folder, ...argv];
const canMount = spawnSync('unshare', ['-m', 'true']).status === 0;

describe('a save in progress', { timeout: 180000 }, () => {
  const BIG = 64 << 20;

  it('is written under a hidden part name and appears under its own name only complete', () =>
    whileSaving([['big.sav', BIG]], async (app, home) => {
      // Every name that comes and goes in Downloads, and the size of the save's the moment it comes.
      const seen = [];
      let sizeWhenNamed;
      const watcher = watch(home.downloads, (event, name) => {
        if (name === 'big.sav' && sizeWhenNamed === undefined) sizeWhenNamed = sizeOf(join(home.downloads, name));
        if (name !== null && seen.at(-1) !== name) seen.push(name);
      });
      try {
        await waitFor(() => sizeWhenNamed !== undefined, 'big.sav', 90000);
      } finally {
        watcher.close();
      }
      assert.equal(seen.length, 2, `${seen}`);
      assert.match(seen[0], PART_FILE, 'written under a part name first');
      assert.equal(seen[1], 'big.sav');
      assert.equal(sizeWhenNamed, BIG, 'complete the moment it has its name');
      assert.ok(readFileSync(join(home.downloads, 'big.sav')).equals(content(BIG)));
      await app.waitForProbe('notice');
      assert.deepEqual(listing(home.downloads), ['big.sav'], 'no part file left');
    }));

  it('ends before the program does when the window is closed during it', () =>
    whileSaving([['big.sav', BIG]], async (app, home, written) => {
      const window = await app.waitForWindow('tarion2');
      const part = await written;
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden while the save goes on');
      assert.equal(app.child.exitCode, null, 'still running while the save is held');
      assert.deepEqual(listing(home.downloads), [part]);
      home.releaseSaves();
      assert.deepEqual(await app.exitWithin(90000), { code: 0, signal: null });
      assert.deepEqual(listing(home.downloads), ['big.sav']);
      assert.ok(readFileSync(join(home.downloads, 'big.sav')).equals(content(BIG)));
    }, { prepare: (home) => partFileWritten(home.downloads), held: true }));

  it('leaves nothing under its name, only its recognisable part file, when the program is killed', () =>
    whileSaving([['big.sav', BIG]], async (app, home, written) => {
      await written;
      process.kill(-app.child.pid, 'SIGKILL');
      await app.exited;
      const left = listing(home.downloads);
      assert.equal(left.length, 1, `${left}`);
      assert.match(left[0], PART_FILE, 'hidden, and named as what it is');
    }, { prepare: (home) => partFileWritten(home.downloads), held: true }));
});

describe('a long name', { timeout: 120000 }, () => {
  const name = `${'키니의 모험 '.repeat(14)}xx끝끝끝.sav`; // 253 bytes: " (1)" makes it too long
  it('is shortened to fit, keeping its number and extension, so every save goes to Downloads', () =>
    whileSaving([[name, 1000], [name, 1000], [name, 1000]], async (app, home) => {
      await app.waitForProbe('notice', 3);
      const saved = listing(home.downloads);
      assert.ok(saved.includes(name), `${saved}`);
      assert.deepEqual([' (1).sav', ' (2).sav'].map((ending) => saved.filter((n) => n.endsWith(ending)).length), [1, 1], `${saved}`);
      for (const file of saved) {
        assert.ok(Buffer.byteLength(file) <= 255, file);
        assert.ok(file.startsWith('키니의 모험 '.repeat(13)), 'shortened at the end of the name, on whole characters');
      }
      assert.equal(listing(home.env.HOME).filter((n) => n.endsWith('.sav')).length, 0, 'none in the home folder');
    }));
});

describe('a full disk', { timeout: 120000, skip: canMount ? false : 'no private mount namespace here (needs root), so no small disk' }, () => {
  for (const [what, saves, expected] of [
    ['a save larger than the free space', [['full.sav', 200 << 10]], []],
    ['two saves that each fit but not together', [['first.sav', 40 << 10], ['second.sav', 40 << 10]], ['first.sav']],
  ]) {
    it(`fails ${what} with the reason in words and no partial file`, () =>
      whileSaving(saves, async (app) => {
        const notices = await app.waitForProbe('notice', saves.length, 60000);
        const failures = notices.filter((text) => text.startsWith('파일을 저장하지 못했습니다'));
        assert.equal(failures.length, saves.length - expected.length, notices.join('\n'));
        for (const failure of failures) assert.match(failure, /^파일을 저장하지 못했습니다: \S+\.sav \(저장할 공간이 부족합니다\)$/);
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        assert.equal(/^left:(.*)$/m.exec(app.stdout)?.[1].trim(), expected.join(' '));
      }, { command: (home) => withSmallFolder(home.downloads, '64k') }));
  }
});
