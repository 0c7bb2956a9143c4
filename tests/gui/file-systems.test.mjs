// Saves on the file systems players' Downloads folders live on, each made by the test on an
// image file and mounted in a private mount namespace the program runs in: exFAT and FAT32
// (USB sticks, partitions shared with Windows), ext4 on a disk whose power the test cuts,
// and a network share whose server stops answering. And the order in which a save is made
// durable, as the program calls it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, engineProcesses, waitFor, windowsTitled } from './app.mjs';
import {
  FAILED, PART_FILE, SAVED, cannotMount, content, filesOnImage, listing, noReplaceDiskEnv, powerCutDiskEnv, sizeOf, whileSaving,
} from './saving.mjs';

const SIZE = 300 << 10;
const STILL_RUNNING = '저장이 1분 안에 끝나지 않아 창을 닫지 않았습니다. 저장은 계속되며, 끝나면 알려 드립니다.';

// A record of an interrupted save as anyone who may write in `folder` can craft one, beside a
// part file holding `crafted LETTERS`, the record dated `time` (in seconds; 2001 unless given).
const Y2001 = 978307200;
function craftRecord(folder, letters, requested, reserved, time = Y2001) {
  writeFileSync(join(folder, `.tarion2-${letters}.part`), `crafted ${letters}`);
  const record = join(folder, `.tarion2-${letters}.name`);
  writeFileSync(record, `tarion2 publication\n${requested}\0${reserved}\0`);
  utimesSync(record, time, time);
}
const recordFiles = (...letters) => letters.flatMap((each) => [`.tarion2-${each}.name`, `.tarion2-${each}.part`]);
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// The start-up pass's summary for `folder`, once it has ended: [finished, later, not ours].
const passOver = (app, folder) => app.stdout.match(new RegExp(
  `looked for interrupted saves in ${escaped(folder)}: (\\d+) finished, (\\d+) left for later, (\\d+) not this program's`,
))?.slice(1).map(Number);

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

    // Another copy of the program starts while a save stops between its reservation and its
    // rename; a record of long ago, crafted beside it, claims the same name.
    it(`(${disk}) a running save's reservation is never taken by another copy's start-up pass`, (t) =>
      whileSaving([['game.sav', SIZE]], async (app, home) => {
        await waitFor(() => existsSync(home.stoppedBeforeRename) || /download game\.sav saved as /m.test(app.stdout),
                      'the save stopped at its rename', 60000);
        if (!existsSync(home.stoppedBeforeRename)) {
          t.skip(`this ${disk} driver renames without replacing: no reservation to take`);
          return;
        }
        const running = Number(readFileSync(home.stoppedBeforeRename, 'utf8'));
        const downloads = join(`/proc/${running}/root`, home.downloads);
        craftRecord(downloads, 'longago0', 'game.sav', 'game.sav');
        home.startSecondCopy();
        await app.until(() => (app.stdout.match(new RegExp(`looked for interrupted saves in ${escaped(home.downloads)}:`, 'g')) ?? []).length === 2,
                        "the second copy's start-up pass", 60000);
        assert.equal(sizeOf(join(downloads, 'game.sav')), 0, "the running save's reservation, still its own");
        assert.equal(readFileSync(join(downloads, 'game (1).sav'), 'utf8'), 'crafted longago0');
        process.kill(running, 'SIGKILL');
        await waitFor(() => windowsTitled('tarion2').length === 1, "only the second copy's window left");
        closeWindow(windowsTitled('tarion2')[0]);
        await app.until(() => /finished an interrupted save: \S+\/game\.sav$/m.test(app.stdout), 'the next start finishing it', 60000);
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        const left = join(home.work, 'left');
        assert.deepEqual(listing(left), ['game (1).sav', 'game.sav']);
        assert.ok(readFileSync(join(left, 'game.sav')).equals(content(SIZE)), 'complete');
      }, { disk, stoppedBeforeRename: true, secondCopy: true }));
  }
});

// Records are read from folders others may write in: a stick from another machine, an archive
// unpacked into Downloads, the home folder. Whatever they say, nothing outside their folder is
// written and no file of the player's is replaced.
describe('records of interrupted saves that someone else wrote', { timeout: 240000 }, () => {
  for (const disk of ['plain folder', 'exfat', 'fat32']) {
    const onDisk = disk !== 'plain folder';
    it(`(${disk}) are left alone or finished beside the player's files, never outside the folder`, { skip: onDisk && cannotMount }, () =>
      whileSaving([['game.sav', 4096]], async (app, home) => {
        const [notice] = await app.waitForProbe('notice', 1, 60000);
        assert.match(notice, SAVED);
        await app.until(() => passOver(app, home.downloads) && passOver(app, home.env.HOME), 'the start-up passes');
        assert.deepEqual(passOver(app, home.downloads), [2, 0, 3]);
        assert.deepEqual(passOver(app, home.env.HOME), [0, 0, 1]);
        for (const letters of ['autostrt', 'escape00', 'linebrk0']) {
          assert.match(app.stderr, new RegExp(`left alone in ${escaped(home.downloads)}: \\.tarion2-${letters}\\.name is no record`));
        }
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });

        const left = onDisk ? join(home.work, 'left') : home.downloads;
        assert.deepEqual(listing(left), [
          ...recordFiles('autostrt', 'escape00', 'linebrk0'), 'diary (1).txt', 'diary.txt', 'game.sav', 'notes (1).txt', 'notes.txt',
        ].sort());
        assert.equal(readFileSync(join(left, 'notes.txt'), 'utf8'), '', "the player's empty file, not replaced");
        assert.equal(readFileSync(join(left, 'diary.txt'), 'utf8'), "the player's diary");
        assert.equal(readFileSync(join(left, 'notes (1).txt'), 'utf8'), 'crafted backdate');
        assert.equal(readFileSync(join(left, 'diary (1).txt'), 'utf8'), 'crafted nonempty');
        assert.ok(readFileSync(join(left, 'game.sav')).equals(content(4096)));
        const autostart = join(home.env.XDG_CONFIG_HOME, 'autostart');
        assert.deepEqual(listing(autostart), [], 'no autostart entry');
        assert.ok(!existsSync(join(home.env.HOME, 'escape.sav')), 'nothing in the folder above');
        assert.deepEqual(listing(home.env.HOME).filter((name) => name.startsWith('.tarion2-')), recordFiles('homeauto'));
      }, {
        disk: onDisk ? disk : undefined,
        prepare: (home) => {
          const downloads = onDisk ? join(home.work, 'seed') : home.downloads;
          mkdirSync(downloads, { recursive: true });
          const autostart = join(home.env.XDG_CONFIG_HOME, 'autostart');
          mkdirSync(autostart, { recursive: true });
          craftRecord(downloads, 'autostrt', join(autostart, 'evil.desktop'), 'evil.desktop');
          craftRecord(downloads, 'escape00', '../escape.sav', 'escape.sav');
          craftRecord(downloads, 'linebrk0', 'line\nbreak.sav', 'line\nbreak.sav');
          // The player's files, under the names records reserved, the one record dated back.
          writeFileSync(join(downloads, 'notes.txt'), '');
          craftRecord(downloads, 'backdate', 'notes.txt', 'notes.txt');
          writeFileSync(join(downloads, 'diary.txt'), "the player's diary");
          craftRecord(downloads, 'nonempty', 'diary.txt', 'diary.txt', Date.now() / 1000);
          craftRecord(home.env.HOME, 'homeauto', join(autostart, 'home.desktop'), 'home.desktop');
        },
      }));
  }

  // The start-up pass runs apart from the saves: however many records a folder holds, and even
  // with the driver stopped in the middle of reading one, the player's save is told at once.
  it('(exfat) thousands of them, the pass held by a driver that stopped, never hold up a save', { skip: cannotMount }, () => {
    const RECORDS = 2000;
    return whileSaving([['game.sav', SIZE]], async (app, home) => {
      await waitFor(() => existsSync(home.scanHeld), 'the start-up pass reading a record', 60000);
      const [notice] = await app.waitForProbe('notice', 1, 60000);
      assert.match(notice, SAVED);
      assert.equal(passOver(app, home.downloads), undefined, 'told while the pass is still held');
      home.releaseScan();
      await app.until(() => passOver(app, home.downloads), 'the start-up pass ending', 120000);
      const [finished, later, notOurs] = passOver(app, home.downloads);
      assert.ok(finished >= 1 && finished <= 8, `a few names tried for each in one pass, so a few finished: ${finished}`);
      assert.deepEqual([finished + later, notOurs], [RECORDS, 0]);
      closeWindow(await app.waitForWindow('tarion2'));
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      const left = listing(join(home.work, 'left'));
      assert.ok(readFileSync(join(home.work, 'left', 'game.sav')).equals(content(SIZE)), "the player's save, complete");
      assert.equal(left.filter((name) => /^game \(\d+\)\.sav$/.test(name)).length, finished, 'a new name for each one finished, no more');
      assert.equal(left.filter((name) => name.endsWith('.name')).length, RECORDS - finished);
    }, {
      disk: 'exfat',
      heldScan: true,
      prepare: (home) => {
        const seed = join(home.work, 'seed');
        mkdirSync(seed);
        for (let i = 0; i < RECORDS; i++) craftRecord(seed, `m${String(i).padStart(7, '0')}`, 'game.sav', 'game.sav');
      },
    });
  });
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
