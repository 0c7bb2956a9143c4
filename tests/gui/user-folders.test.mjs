// The real program with a home whose folders are not what the engine's sandbox expects: a
// file where the cache, configuration, data or runtime folder should be, a full runtime
// folder, or a folder the user may not use, as after a start with sudo that kept HOME; and a
// Downloads folder the user may write in but not read.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, copyForAnotherUser, launch, makeHome, windowsTitled } from './app.mjs';
import { SAVED, content, saving } from './saving.mjs';

// A file named `name` in the test's home root, in place of a folder.
function fileInstead(home, name = 'not-a-folder') {
  const path = join(home.root, name);
  writeFileSync(path, '');
  return path;
}

describe('a file where the cache folder should be', { timeout: 180000 }, () => {
  for (const [how, env] of [
    ['XDG_CACHE_HOME', (home) => ({ XDG_CACHE_HOME: fileInstead(home) })],
    ['~/.cache, with XDG_CACHE_HOME unset', (home) => {
      rmSync(home.env.XDG_CACHE_HOME, { recursive: true }); // makeHome's ~/.cache
      writeFileSync(home.env.XDG_CACHE_HOME, '');
      return { XDG_CACHE_HOME: undefined };
    }],
  ]) {
    it(`(${how}): starts with a temporary cache, says so, and removes it at the end`, async () => {
      const home = makeHome();
      const app = launch({ env: { ...home.env, ...env(home) } });
      try {
        const window = await app.waitForWindow('tarion2');
        await app.waitForProbe('loaded');
        const [, cache] = /the cache folder .* cannot be used \(it is not a folder\); this run uses (\S+)/.exec(app.stderr) ?? [];
        assert.ok(cache, app.stderr);
        assert.ok(existsSync(cache));
        closeWindow(window);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        assert.equal(existsSync(cache), false, 'removed at the end');
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});

describe('a file where another folder should be', { timeout: 180000 }, () => {
  for (const [folder, variable, shown] of [
    ['configuration folder', 'XDG_CONFIG_HOME', (path) => path],
    ['data folder', 'XDG_DATA_HOME', (path) => join(path, 'data', 'io.github.tarion2.Tarion2')],
  ]) {
    it(`(${variable}): fails to start with 101 and says which folder and why`, async () => {
      const home = makeHome();
      const file = fileInstead(home);
      const app = launch({ env: { ...home.env, [variable]: folder === 'data folder' ? join(file, 'data') : file } });
      try {
        assert.deepEqual(await app.exitWithin(), { code: 101, signal: null });
        assert.match(app.stderr, new RegExp(`^running the application failed: the ${folder} ${shown(file)} cannot be used: .+$`, 'm'));
        assert.deepEqual(windowsTitled('tarion2'), []);
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});

describe('a runtime folder that cannot be used', { timeout: 180000 }, () => {
  // A full one makes the engine's sandbox abort.
  const cannotMount = spawnSync('unshare', ['-m', 'true']).status === 0 ? false : 'no private mount namespace here (needs root)';
  const onFullTmpfs = (folder) => (argv) => ['unshare', '-m', '--', 'sh', '-c',
    'mount -t tmpfs -o size=1m tarion2-test "$0" && { cat /dev/zero >"$0/filler" 2>/dev/null; exec "$@"; }', folder, ...argv];
  for (const [what, runtime, reason, skip] of [
    ['a file', (home) => ({ env: { XDG_RUNTIME_DIR: fileInstead(home) } }), '\\(it is not a folder\\)', false],
    ['a full tmpfs', (home) => ({ command: onFullTmpfs(home.env.XDG_RUNTIME_DIR) }), '\\(it is full: 0 KiB free\\)', cannotMount],
  ]) {
    it(`(XDG_RUNTIME_DIR, ${what}): starts without a runtime folder, as when none is set, and says so`, { skip }, async () => {
      const home = makeHome();
      const { env = {}, command } = runtime(home);
      const app = launch({ env: { ...home.env, ...env }, command });
      try {
        await startsAndEnds(app);
        const folder = env.XDG_RUNTIME_DIR ?? home.env.XDG_RUNTIME_DIR;
        assert.match(app.stderr, new RegExp(`the runtime folder ${folder} cannot be used ${reason}; this run goes without one`));
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});

// Shows its window and page, and ends with 0 when the window is closed.
async function startsAndEnds(app) {
  const window = await app.waitForWindow('tarion2');
  await app.waitForProbe('loaded');
  closeWindow(window);
  assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
}

// Root may use any folder, so these run the program as an ordinary user: nobody.
const NOBODY = { uid: 65534, gid: 65534, name: 'nobody' };
const isRoot = process.getuid() === 0;

// The program as `nobody` in `home`, which becomes theirs but for what `leave(home)` then
// leaves to root, with a copy of the display's key they can read, from a copy of the
// program's files they can reach.
function launchAsNobody(home, files, leave, script) {
  const key = join(home.root, 'Xauthority');
  writeFileSync(key, '');
  execFileSync('xauth', ['-f', key, 'nmerge', '-'], { input: execFileSync('xauth', ['nlist', process.env.DISPLAY]) });
  execFileSync('chown', ['-R', `${NOBODY.uid}:${NOBODY.gid}`, home.root]);
  leave(home);
  return launch({
    env: { ...home.env, XAUTHORITY: key, G_MESSAGES_DEBUG: 'tarion2' },
    command: (argv) => ['setpriv', `--reuid=${NOBODY.uid}`, `--regid=${NOBODY.gid}`, '--clear-groups', '--', ...argv],
    files,
    script,
  });
}

// A folder of root's, as a start with sudo leaves it: only root may use it.
function leftToRoot(path) {
  mkdirSync(path, { recursive: true });
  chownSync(path, 0, 0);
  chmodSync(path, 0o700);
}

describe('a folder this user may not use', { timeout: 180000, skip: isRoot ? false : 'needs root, to run the program as another user' }, () => {
  const dataFolder = (home) => join(home.env.XDG_DATA_HOME, 'io.github.tarion2.Tarion2');
  const fix = (home) => `to fix it: sudo chown -R nobody: '${dataFolder(home)}'`;
  let files;
  before(() => { files = copyForAnotherUser(); });
  after(() => files?.remove());
  for (const [what, leave, folder, reason] of [
    ['the data folder, left to root by a start with sudo', (home) => leftToRoot(dataFolder(home)),
     'data folder', (home) => `it belongs to root, and nobody may not write in it; ${fix(home)}`],
    ['the folder the data folder is made in, left to root by a start with sudo',
     (home) => { rmSync(dataFolder(home), { recursive: true }); leftToRoot(home.env.XDG_DATA_HOME); },
     'data folder', (home) => `it cannot be made in ${home.env.XDG_DATA_HOME}: it belongs to root, and nobody may not write in it; ` +
                              `to fix it: sudo chown -R nobody: '${home.env.XDG_DATA_HOME}'`],
    ['a folder in the data folder, left to root by a start with sudo after ordinary ones',
     (home) => leftToRoot(join(dataFolder(home), 'mediakeys', 'v1')),
     'data folder', (home) => `${join(dataFolder(home), 'mediakeys')} in it belongs to root; ${fix(home)}`],
    ['the configuration folder', (home) => leftToRoot(home.env.XDG_CONFIG_HOME),
     'configuration folder', (home) => `it belongs to root, and nobody may not read it; to fix it: sudo chown -R nobody: '${home.env.XDG_CONFIG_HOME}'`],
  ]) {
    it(`(${what}): fails to start with 101, before any window, naming the folder, its owner and the fix`, async () => {
      const home = makeHome();
      mkdirSync(dataFolder(home), { recursive: true });
      const app = launchAsNobody(home, files, leave);
      try {
        assert.deepEqual(await app.exitWithin(), { code: 101, signal: null });
        const shown = folder === 'data folder' ? dataFolder(home) : home.env.XDG_CONFIG_HOME;
        assert.ok(app.stderr.includes(`running the application failed: the ${folder} ${shown} cannot be used: ${reason(home)}\n`), app.stderr);
        assert.doesNotMatch(app.stdout, /window shown/);
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }

  it('(the runtime folder): starts without it, as when none is set, and says so', async () => {
    const home = makeHome();
    const app = launchAsNobody(home, files, () => leftToRoot(home.env.XDG_RUNTIME_DIR));
    try {
      await startsAndEnds(app);
      assert.match(app.stderr, new RegExp(`the runtime folder ${home.env.XDG_RUNTIME_DIR} cannot be used \\(it belongs to root, and nobody may not write in it; .*\\); this run goes without one`));
    } finally {
      await app.stop();
      home.remove();
    }
  });

  // Its entries cannot be listed, so the folder cannot be flushed after the save took its name.
  it('(a Downloads folder nobody may write in but not read, mode 0333): the save is reported saved, the flush in the log', async () => {
    const home = makeHome({ downloads: true });
    const app = launchAsNobody(home, files, () => chmodSync(home.downloads, 0o333), saving([['game.sav', 8192]]));
    try {
      const [notice] = await app.waitForProbe('notice', 1, 60000);
      assert.match(notice, SAVED);
      assert.match(app.stderr, new RegExp(`the folder of ${home.downloads}/game\\.sav cannot be flushed, so the save may not survive a power cut: Permission denied`));
      closeWindow(await app.waitForWindow('tarion2'));
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      assert.ok(readFileSync(join(home.downloads, 'game.sav')).equals(content(8192)));
    } finally {
      await app.stop();
      home.remove();
    }
  });
});
