// The real program with a home whose folders are not what the engine's sandbox expects: a
// file where the cache, configuration, data or runtime folder should be.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, launch, makeHome, windowsTitled } from './app.mjs';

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
    ['runtime folder', 'XDG_RUNTIME_DIR', (path) => path],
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
