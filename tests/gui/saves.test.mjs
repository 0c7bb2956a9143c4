// Saves through the real program's downloads: a save appears under its name complete or not
// at all, whatever happens while it is written (closing, a kill, a full disk, the engine's
// processes dying), the notice never keeps a failure from the player, long names are
// shortened to fit, and part files that interrupted saves left behind are cleared. The page's
// script starts each save as the editor does: a download link to a blob.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, utimesSync, watch, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  appId, closeWindow, engineProcesses, fakeSessionManager, property, waitFor, windowsTitled, xdotool,
} from './app.mjs';
import {
  FAILED, PART_FILE, SAVED, cannotMount, content, listing, partFileWritten, sizeOf, whileSaving,
} from './saving.mjs';

const NO_SPACE = '저장할 공간이 부족합니다';
const ENGINE_STOPPED = '웹 엔진이 저장을 끝내지 못하고 멈췄습니다';
const RESTARTED = '편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.';
const STILL_RUNNING = '저장이 1분 안에 끝나지 않아 창을 닫지 않았습니다. 저장은 계속되며, 끝나면 알려 드립니다.';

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

  // The program itself, under the session bus the tests start it with.
  const programPid = (app) => engineProcesses(app.child.pid, 'tarion2')[0];
  for (const [how, close] of [
    ['the window is closed', (window) => closeWindow(window)],
    ['the window is closed twice, as by a double click', (window) => { closeWindow(window); closeWindow(window); }],
    ['SIGTERM comes (logout)', (window, app) => process.kill(programPid(app), 'SIGTERM')],
    ['SIGINT comes (Ctrl+C)', (window, app) => process.kill(programPid(app), 'SIGINT')],
    ['SIGHUP comes (the terminal gone)', (window, app) => process.kill(programPid(app), 'SIGHUP')],
    // The page comes again in the hidden window; the window still goes once the save ends.
    ['the window is closed and the page\'s process then killed', async (window, app) => {
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden');
      for (const pid of engineProcesses(app.child.pid, 'WebKitWebProcess')) process.kill(pid, 'SIGKILL');
      await app.until(() => app.stderr.includes('restarting the editor: the start page is loaded again'), 'the page loaded again');
    }],
  ]) {
    it(`ends before the program does when ${how} during it`, () =>
      whileSaving([['big.sav', BIG]], async (app, home, written) => {
        const window = await app.waitForWindow('tarion2');
        const part = await written;
        await close(window, app);
        await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden while the save goes on');
        assert.equal(app.child.exitCode, null, 'still running while the save is held');
        assert.deepEqual(listing(home.downloads), [part]);
        home.releaseSaves();
        assert.deepEqual(await app.exitWithin(90000), { code: 0, signal: null });
        assert.deepEqual(listing(home.downloads), ['big.sav']);
        assert.ok(readFileSync(join(home.downloads, 'big.sav')).equals(content(BIG)));
      }, { prepare: (home) => partFileWritten(home.downloads), held: true }));
  }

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

describe('a window hidden while a save runs, when the page\'s process dies', { timeout: 180000 }, () => {
  // The page comes again in the hidden window, but its process cannot start while the engine's
  // network process is held up writing the save, and a few seconds on the engine lets go of the
  // save of the page that died. The window never stays hidden: it comes back with the failure
  // beside the restart's notice (or, with an engine that keeps the save, a minute on saying it
  // still runs), and the program ends once it is closed and no save runs.
  it('comes back with what became of the save, and ends when the player closes it', () =>
    whileSaving([['big.sav', 1 << 20]], async (app, home, written) => {
      const window = await app.waitForWindow('tarion2');
      await written;
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden');
      for (const pid of engineProcesses(app.child.pid, 'WebKitWebProcess')) process.kill(pid, 'SIGKILL');
      assert.equal(await app.waitForWindow('tarion2', 90000), window);
      const told = await app.until(() => app.probeLines('notice').find((text) => text === STILL_RUNNING ||
                                                                    text === `파일을 저장하지 못했습니다: big.sav (${ENGINE_STOPPED})`),
                                   'what became of the save');
      assert.ok(app.probeLines('notice').includes(RESTARTED), 'beside the restart\'s notice');
      home.releaseSaves();
      if (told === STILL_RUNNING) await app.until(() => app.probeLines('notice').some((text) => SAVED.test(text)), 'the save told');
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      await waitFor(() => listing(home.downloads).every((name) => !PART_FILE.test(name)), 'no part file left');
    }, { prepare: (home) => partFileWritten(home.downloads), held: true, once: true }));
});

describe('a window minimised when it was closed during a save', { timeout: 180000 }, () => {
  // Xvfb runs no window manager, so the test plays its part: it unmaps the window, which GTK
  // then takes as minimised, and reads the hints a window manager acts on when the window is
  // shown again.
  it('comes back restored and in front when the save fails', () =>
    whileSaving([['big.sav', 1 << 20]], async (app, home, written) => {
      const window = await app.waitForWindow('tarion2');
      await written;
      xdotool('windowunmap', '--sync', window);
      closeWindow(window);
      await app.until(() => app.stdout.includes('the window is hidden until its saves end'), 'the window hidden');
      for (const pid of engineProcesses(app.child.pid, 'WebKitNetworkProcess')) process.kill(pid, 'SIGKILL');
      home.releaseSaves();
      await app.until(() => app.probeLines('notice').some((text) => FAILED.test(text)), 'the failure told');
      assert.equal(await app.waitForWindow('tarion2'), window);
      assert.match(property(window, 'WM_HINTS'), /Initial state is Normal State/, 'not to be minimised again');
      assert.doesNotMatch(property(window, '_NET_WM_STATE'), /_NET_WM_STATE_HIDDEN/);
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    }, { prepare: (home) => partFileWritten(home.downloads), held: true }));
});

describe('the desktop\'s session', { timeout: 180000 }, () => {
  // The session manager on the program's bus, as GTK finds it at start.
  const withSessionManager = (argv) => [...argv.slice(0, -1), fakeSessionManager, '--', argv.at(-1)];

  it('is held against logout and suspend while a save runs, with the reason, and let go the moment it ends', () =>
    whileSaving([['big.sav', 1 << 20]], async (app, home, written) => {
      const window = await app.waitForWindow('tarion2');
      await written;
      const [inhibit] = await app.waitForLines('session-manager: inhibit ');
      const [cookie, flags, xid, id, ...reason] = inhibit.split(' ');
      assert.equal(Number(flags), 1 | 4, 'logout and suspend');
      assert.equal(reason.join(' '), '파일을 저장하는 중입니다.');
      assert.equal(id, appId);
      assert.equal(Number(xid), Number(window), 'the window the desktop points the player to');
      await app.until(() => app.stdout.includes('the desktop\'s session is held'), 'the hold taken');
      assert.deepEqual(app.lines('session-manager: uninhibit '), [], 'held while the save runs');
      home.releaseSaves();
      assert.deepEqual(await app.waitForLines('session-manager: uninhibit '), [cookie]);
      assert.match((await app.waitForProbe('notice'))[0], SAVED);
      assert.equal(app.lines('session-manager: inhibit ').length, 1);
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    }, { prepare: (home) => partFileWritten(home.downloads), held: true, command: withSessionManager }));
});

describe('when one of the engine\'s processes dies during a save', { timeout: 180000 }, () => {
  // The network process writes the save: the save is lost, and the notice says so. The page's
  // process only asked for it: the engine finishes the save or drops it, and the notice tells
  // which, beside the notice that the editor was restarted.
  for (const [process_, lost] of [['WebKitNetworkProcess', true], ['WebKitWebProcess', false]]) {
    it(`(${process_}) says how the save ended, and leaves no part file`, () =>
      whileSaving([['big.sav', 1 << 20]], async (app, home, written) => {
        await written;
        const killed = engineProcesses(app.child.pid, process_);
        assert.ok(killed.length > 0, `a ${process_} under the program`);
        for (const pid of killed) process.kill(pid, 'SIGKILL');
        home.releaseSaves();
        const saveNotice = () => app.probeLines('notice').find((text) => / big\.sav|\/big\.sav$/.test(text));
        const notice = await app.until(saveNotice, 'a notice about the save', 60000);
        if (lost || FAILED.test(notice)) {
          assert.equal(notice, `파일을 저장하지 못했습니다: big.sav (${lost ? ENGINE_STOPPED : notice.slice(notice.indexOf('(') + 1, -1)})`);
          await waitFor(() => listing(home.downloads).length === 0, 'the part file removed');
        } else {
          assert.match(notice, SAVED);
          await waitFor(() => listing(home.downloads).length === 1, 'the part file gone');
          assert.ok(readFileSync(join(home.downloads, 'big.sav')).equals(content(1 << 20)), 'complete');
        }
        if (!lost) {
          await app.until(() => app.probeLines('notice').includes(RESTARTED), 'the notice that the editor was restarted');
          assert.ok(!app.probeLines('notice-gone').includes(RESTARTED), 'neither notice hides the other');
          assert.ok(!app.probeLines('notice-gone').includes(notice), 'neither notice hides the other');
        }
        assert.deepEqual(listing(home.downloads).filter((name) => PART_FILE.test(name)), []);
      }, { prepare: (home) => partFileWritten(home.downloads), held: true }));
  }
});

describe('part files that interrupted saves left behind', { timeout: 120000 }, () => {
  it('are removed at start from the folders saves go to once a day old; nothing else is', () => {
    const DAY = 24 * 3600;
    const files = [
      ['.tarion2-old00000.part', 2 * DAY, false],
      ['.tarion2-older000.part', 400 * DAY, false],
      ['.tarion2-fresh000.part', 3600, true], // may be another run's save in progress
      ['.tarion2-OLD00000.part', 2 * DAY, true],
      ['notes.part', 2 * DAY, true],
      ['game.sav', 2 * DAY, true],
    ];
    return whileSaving([['new.sav', 1000]], async (app, home) => {
      await app.waitForProbe('notice');
      await app.until(() => app.stdout.includes(`removed 2 part file(s) of interrupted saves from ${home.downloads}`), 'the start-up pass');
      assert.deepEqual(listing(home.downloads), [...files.filter(([, , kept]) => kept).map(([name]) => name), 'new.sav'].sort());
    }, {
      prepare: (home) => {
        for (const [name, age] of files) {
          const path = join(home.downloads, name);
          writeFileSync(path, 'x');
          const when = Date.now() / 1000 - age;
          utimesSync(path, when, when);
        }
      },
    });
  });
});

describe('the saved notice\'s "폴더 열기"', { timeout: 180000, skip: cannotMount }, () => {
  it('never holds up the window when the folder is on a share whose server stopped answering', () =>
    whileSaving([['game.sav', 4096]], async (app, home) => {
      await app.until(() => app.probeLines('notice-button').some((line) => line.startsWith('폴더 열기 ')), 'the saved notice');
      const [server] = engineProcesses(app.child.pid, 'gesftpserver');
      process.kill(server, 'SIGSTOP');
      try {
        const line = app.probeLines('notice-button').findLast((text) => text.startsWith('폴더 열기 '));
        const [x, y, width, height] = line.split(' ').slice(2).map(Number);
        xdotool('mousemove', String(x + width / 2), String(y + height / 2));
        xdotool('click', '1');
        const [program] = engineProcesses(app.child.pid, 'tarion2');
        for (let ping = 1; ping <= 2; ping++) {
          process.kill(program, 'SIGUSR2');
          await app.waitForProbe('answer', ping, 10000);
        }
      } finally {
        process.kill(server, 'SIGCONT');
      }
      // No file manager here: once the share answers, the notice says the folder did not open.
      await app.until(() => app.probeLines('notice').some((text) => text.startsWith('폴더를 열지 못했습니다: ')),
                      'the outcome of the launch', 60000);
      closeWindow(await app.waitForWindow('tarion2'));
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    }, { disk: 'sftp-uncached' }));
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

describe('a full disk', { timeout: 180000, skip: cannotMount }, () => {
  it('brings a window closed during the save back with the failure, and closing it then ends the program', () =>
    whileSaving([['late.sav', 128 << 10]], async (app, home) => {
      const window = await app.waitForWindow('tarion2');
      // The Downloads folder as the program sees it, its own file system over it.
      const downloads = join(`/proc/${app.child.pid}/root`, home.downloads);
      let part;
      await waitFor(() => (part = listing(downloads).find((name) => PART_FILE.test(name) && sizeOf(join(downloads, name)) > 0)),
                    'the save being written', 60000);
      closeWindow(window);
      await waitFor(() => windowsTitled('tarion2').length === 0, 'the window hidden while the save goes on');
      // The disk fills up while the save is held, as when another program writes meanwhile.
      assert.deepEqual(listing(downloads), [part]);
      try {
        writeFileSync(join(downloads, 'filler'), Buffer.alloc(256 << 10));
      } catch (error) {
        assert.equal(error.code, 'ENOSPC');
      }
      home.releaseSaves();
      const shown = await app.waitForWindow('tarion2', 60000);
      // Shown while the window was hidden, the notice appears with it.
      await app.until(() => app.probeLines('notice').includes(`파일을 저장하지 못했습니다: late.sav (${NO_SPACE})`),
                      'the failure in the notice');
      closeWindow(shown);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      assert.equal(/^left:(.*)$/m.exec(app.stdout)?.[1].trim(), 'filler', 'no part file left');
    }, { held: true, disk: 'tmpfs:256k' }));

  // The two race for the space: either may be the one saved.
  for (const [what, saves, kept] of [
    ['a save larger than the free space', [['full.sav', 200 << 10]], 0],
    ['two saves that each fit but not together', [['first.sav', 40 << 10], ['second.sav', 40 << 10]], 1],
  ]) {
    it(`fails ${what} with the reason in words and no partial file`, () =>
      whileSaving(saves, async (app) => {
        const notices = await app.waitForProbe('notice', saves.length, 60000);
        const failures = notices.filter((text) => text.startsWith('파일을 저장하지 못했습니다'));
        assert.equal(failures.length, saves.length - kept, notices.join('\n'));
        const failed = failures.map((failure) => /^파일을 저장하지 못했습니다: (\S+\.sav) \(저장할 공간이 부족합니다\)$/.exec(failure)?.[1]);
        closeWindow(await app.waitForWindow('tarion2'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        const left = /^left:(.*)$/m.exec(app.stdout)?.[1].trim().split(' ').filter(Boolean);
        assert.deepEqual([...left, ...failed].sort(), saves.map(([name]) => name).sort(), 'each saved whole or failed, no partial file');
      }, { disk: 'tmpfs:64k' }));
  }
});
