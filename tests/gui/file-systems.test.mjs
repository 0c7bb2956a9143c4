// Saves on the file systems players' Downloads folders live on, each made by the test on an
// image file and mounted in a private mount namespace the program runs in: exFAT and FAT32
// (USB sticks, partitions shared with Windows), ext4 on a disk whose power the test cuts,
// and a network share whose server stops answering. And the order in which a save is made
// durable, as the program calls it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, engineProcesses, waitFor, windowsTitled } from './app.mjs';
import {
  FAILED, PART_FILE, SAVED, cannotMount, content, filesOnImage, listing, noReplaceDiskEnv, powerCutDiskEnv, sizeOf, whileSaving,
} from './saving.mjs';

const SIZE = 300 << 10;
const STILL_RUNNING = '저장이 1분 안에 끝나지 않아 창을 닫지 않았습니다. 저장은 계속되며, 끝나면 알려 드립니다.';

describe('on a FAT or exFAT Downloads folder', { timeout: 180000, skip: cannotMount }, () => {
  // Neither takes a rename that must not replace, nor a second link. FAT32 through Debian 12's
  // fusefat reports no size at all, a drive that must not be taken to be full; Debian 13's
  // (built on FUSE 3) reports its size, so there that drive is not shown. fusefat on FUSE 3
  // never replaces a file by a rename: fat32-no-replace plays it, as Debian 12's does replace.
  for (const disk of ['exfat', 'fat32', 'fat32-no-replace']) {
    it(`(${disk}) two saves of one name give "game.sav" and "game (1).sav", byte-exact, with no part file left`, (t) =>
      whileSaving([['game.sav', SIZE], ['game.sav', SIZE + 4096]], async (app, home) => {
        const notices = await app.waitForProbe('notice', 2, 60000);
        assert.ok(notices.every((text) => SAVED.test(text)), notices.join('\n'));
        const downloads = join(`/proc/${app.child.pid}/root`, home.downloads);
        const blocks = execFileSync('stat', ['-f', '-c', '%b', downloads], { encoding: 'utf8' }).trim();
        if (disk === 'exfat') assert.notEqual(blocks, '0', 'exFAT reports its size');
        else if (blocks !== '0') t.diagnostic(`this fusefat reports a size (${blocks} blocks): a FAT32 drive with none is not shown here`);
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        const left = join(home.work, 'left');
        assert.deepEqual(listing(left), ['game (1).sav', 'game.sav']);
        // The two saves race; each name holds one of them whole.
        const sizes = listing(left).map((name) => readFileSync(join(left, name)).length).sort();
        assert.deepEqual(sizes, [SIZE, SIZE + 4096]);
        for (const name of listing(left)) {
          const saved = readFileSync(join(left, name));
          assert.ok(saved.equals(content(saved.length)), `${name} byte-exact`);
        }
      }, { disk, env: noReplaceDiskEnv }));
  }

  // A kill, a crash or an unplugged stick between the empty file that reserves the name and
  // the rename that puts the save over it. A driver that renames without replacing (Debian
  // 13's exFAT, on FUSE 3) has the save take its name in one call, with no reservation.
  for (const disk of ['exfat', 'fat32']) {
    it(`(${disk}) a save killed as it takes its name is finished by the next start: complete under its name`, (t) =>
      whileSaving([['game.sav', SIZE]], async (app, home) => {
        const inOneCall = /download game\.sav saved as /m;
        await waitFor(() => existsSync(home.stoppedBeforeRename) || inOneCall.test(app.stdout), 'the save stopped at its rename', 60000);
        if (!existsSync(home.stoppedBeforeRename)) {
          t.skip(`this ${disk} driver renames without replacing: no reservation to interrupt`);
          return;
        }
        const [program] = engineProcesses(app.child.pid, 'tarion2');
        const downloads = join(`/proc/${program}/root`, home.downloads);
        assert.equal(sizeOf(join(downloads, 'game.sav')), 0, 'the name reserved by an empty file');
        assert.ok(listing(downloads).some((name) => PART_FILE.test(name)), listing(downloads).join(', '));
        process.kill(program, 'SIGKILL');
        await app.until(() => /finished an interrupted save: \S+\/game\.sav$/m.test(app.stdout), 'the next start finishing it', 60000);
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        const left = join(home.work, 'left');
        assert.deepEqual(listing(left), ['game.sav'], 'no part file, no record left');
        assert.ok(readFileSync(join(left, 'game.sav')).equals(content(SIZE)), 'complete');
      }, { disk, stoppedBeforeRename: true }));
  }
});

describe('a save the player was told of', { timeout: 180000 }, () => {
  it('is flushed to the disk before it takes its name, and its folder after', () =>
    whileSaving([['game.sav', SIZE]], async (app, home) => {
      await app.waitForProbe('notice');
      const saved = join(home.downloads, 'game.sav');
      const calls = home.fileCalls().filter((call) => call.includes(home.downloads));
      const named = calls.findIndex((call) => call.startsWith('rename ') && call.endsWith(` ${saved}`));
      assert.ok(named >= 0, calls.join('\n'));
      const part = calls[named].split(' ')[1];
      assert.match(part.slice(home.downloads.length + 1), PART_FILE);
      const flushed = calls.findIndex((call) => /^f(data)?sync /.test(call) && call.endsWith(` ${part}`));
      assert.ok(flushed >= 0 && flushed < named, `the part file flushed before the rename:\n${calls.join('\n')}`);
      assert.ok(calls.slice(named + 1).includes(`fsync ${home.downloads}`), `the folder flushed after it:\n${calls.join('\n')}`);
    }, { fileCalls: true }));

  it('is there complete after a power cut right after the notice', { skip: cannotMount }, () =>
    whileSaving([['game.sav', SIZE]], async (app, home) => {
      const [notice] = await app.waitForProbe('notice', 1, 60000);
      assert.match(notice, SAVED);
      const [disk] = engineProcesses(app.child.pid, 'tarion2-power-cut-disk');
      process.kill(disk, 'SIGUSR1');
      const log = join(home.work, 'driver.log');
      await waitFor(() => readFileSync(log, 'utf8').includes('power-cut-disk: power cut'), 'the power cut');
      closeWindow(await app.waitForWindow('tarion2'));
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      // What the disk held when the power went, as the machine finds it when it starts again.
      const after = filesOnImage(join(home.work, 'disk.img'), join(home.work, 'after-power-cut'));
      assert.deepEqual(listing(after), ['game.sav']);
      assert.ok(readFileSync(join(after, 'game.sav')).equals(content(SIZE)), 'complete');
    }, { disk: 'ext4-power-cut', env: powerCutDiskEnv }));
});

describe('a network share whose server stops answering', { timeout: 240000, skip: cannotMount }, () => {
  it('holds up the save but never the window, which hides when closed and the save completes once the server is back', () =>
    whileSaving([['game.sav', SIZE]], async (app, home) => {
      const window = await app.waitForWindow('tarion2');
      await app.until(() => app.stdout.includes('download game.sav: preparing its part file'), 'the save starting');
      // The program's main loop answers while the save waits on the share.
      const [program] = engineProcesses(app.child.pid, 'tarion2');
      for (let ping = 1; ping <= 2; ping++) {
        process.kill(program, 'SIGUSR2');
        await app.waitForProbe('answer', ping);
      }
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden while the save waits');
      assert.equal(app.child.exitCode, null, 'still running while the share stalls');
      assert.deepEqual(listing(join(home.work, 'served')), [], 'nothing written yet');

      const [server] = engineProcesses(app.child.pid, 'gesftpserver');
      process.kill(server, 'SIGCONT');
      assert.deepEqual(await app.exitWithin(60000), { code: 0, signal: null });
      const served = join(home.work, 'served');
      assert.deepEqual(listing(served), ['game.sav']);
      assert.ok(readFileSync(join(served, 'game.sav')).equals(content(SIZE)));
    }, { disk: 'sftp-stalled' }));

  it('brings the closed window back a minute later saying the save still runs; closed again, it waits again for the save', () =>
    whileSaving([['game.sav', SIZE]], async (app, home) => {
      const window = await app.waitForWindow('tarion2');
      await app.until(() => app.stdout.includes('download game.sav: preparing its part file'), 'the save starting');
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden while the save waits');
      const shown = await app.waitForWindow('tarion2', 90000);
      await app.until(() => app.probeLines('notice').includes(STILL_RUNNING), 'the notice that the save still runs');
      assert.ok(!app.probeLines('notice').some((text) => FAILED.test(text)), 'not told failed');
      // Closed again, the window waits for the save once more: the share takes it, it goes on
      // to the end, is told, and only then does the program end.
      closeWindow(shown);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden again');
      assert.equal(app.child.exitCode, null, 'still running while the share stalls');
      const [server] = engineProcesses(app.child.pid, 'gesftpserver');
      process.kill(server, 'SIGCONT');
      assert.deepEqual(await app.exitWithin(60000), { code: 0, signal: null });
      assert.match(app.stderr, /notice: 파일을 저장했습니다: \S+\/game\.sav$/m, 'told saved');
      const served = join(home.work, 'served');
      assert.deepEqual(listing(served), ['game.sav']);
      assert.ok(readFileSync(join(served, 'game.sav')).equals(content(SIZE)));
    }, { disk: 'sftp-stalled' }));
});
