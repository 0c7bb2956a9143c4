// The real tarion2.exe's saves under Wine, the stand-in runtime (stand-in/) playing the engine's
// downloads as its documentation describes them: interrupted for a reason, paused, resumed or
// cancelled by the player in the engine's own download UI, resumed by the engine itself. Every
// notice is kept, a save is dropped only on the player's word, the window comes back where the
// player sees it, and the desktop's session is asked to wait while a save runs. The order of
// events is the core's (tests/unit/editor_window_test.cpp); here each behaviour runs once.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { userInfo } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';
import { startBed, registry } from '../wine.mjs';
import { debugLog, installStandIn, logged, noRuntime, noticesWhen, shownNotices } from './engine.mjs';

const image = 'tarion2.exe';
const SAVED = '파일을 저장했습니다: ';
const NOT_SAVED = '파일을 저장하지 못했습니다: ';
const NO_SPACE = '저장할 공간이 부족합니다';
const INTERRUPTED = '웹 엔진이 저장을 중단했습니다';
const CANCELLED = '저장을 취소했습니다: ';
const STILL_RUNNING = '저장이 1분 안에 끝나지 않아 창을 닫지 않았습니다. 저장은 계속되며, 끝나면 알려 드립니다.';
const PAUSED = '일시 중지된 저장이 있어 창을 닫지 않았습니다. 저장을 계속하거나 취소해 주세요.';
const SESSION_REASON = '파일을 저장하는 중입니다.';
const CLOSE = '닫기';
const CANCEL_SAVES = '저장 취소';
// COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON: a full disk, and a reason the engine resumes by itself.
const fileNoSpace = 3;
const serverNoRange = 18;

describe('saves and closing the window', { timeout: 580000 }, () => {
  let bed;
  let engine;
  const downloads = `C:\\users\\${userInfo().username}\\Downloads`;
  before(async () => {
    bed = await startBed();
    engine = installStandIn(bed);
    await bed.setRegistry([...noRuntime, engine.registration(), registry.logPixels(96), registry.appsUseLightTheme(1)]);
  });
  after(() => bed?.close());

  const mainWindow = async () => (await bed.windows(image)).find((w) => w.title === 'tarion2');
  const texts = (notices) => notices.map(({ text }) => text);
  // Whether the engine wrote the download `id` to its file.
  const written = (id) => engine.calls('download written').some(({ download: which, written: done }) => which === id && done);

  // Starts a download as the page's save does; its id.
  async function download(name) {
    const decided = (await engine.send('download', name)).find(({ call }) => call === 'DownloadStarting decided');
    assert.equal(decided.raised, true);
    return decided.download;
  }
  async function hiddenByClose(app) {
    await bed.probe('close', (await mainWindow()).handle);
    await logged(app, 'the window is hidden until its saves end');
    assert.equal((await mainWindow()).visible, false);
  }
  async function closesWithZero(app) {
    await bed.probe('close', (await mainWindow()).handle);
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
  }

  // Runs `play` on a fresh program, which ends: every call on a sound slot, no object of the
  // engine's left.
  function run(what, play) {
    it(what, async () => {
      const app = engine.start();
      try {
        await engine.waitFor('controller ready', { app });
        await play(app);
        assert.deepEqual(engine.calls('process detach').map(({ live }) => live), [{}], 'no object of the engine\'s left');
        engine.assertSoundCalls();
      } finally {
        await app.stop();
      }
    });
  }

  run('no notice hides another: a failure stays beside a later save\'s notice, also when the closed window comes back', async (app) => {
    const first = await download('a.sav');
    const second = await download('b.sav');
    await engine.send('download-interrupt', first, fileNoSpace);
    await sleep(700);
    await engine.send('download-complete', second);
    const failedA = `${NOT_SAVED}a.sav (${NO_SPACE})`;
    const [failure, saved] = await noticesWhen(bed, (shown) => shown.length === 2, 'both notices');
    assert.deepEqual([failure.text, saved.text], [failedA, `${SAVED}${downloads}\\b.sav`]);
    assert.deepEqual([failure.buttons, saved.buttons], [[CLOSE], [CLOSE]]);
    assert.ok(failure.rect.y < saved.rect.y, 'stacked in the order they came');
    await bed.probe('click', saved.handle, CLOSE);
    assert.deepEqual(texts(await shownNotices(bed)), [failedA], 'the failure stays until it is closed');
    // The completed download's handler is removed with its token; the interrupted one's stays.
    assert.deepEqual(engine.calls('Download.remove').map(({ download: id }) => id), [second]);

    const third = await download('c.sav');
    const fourth = await download('d.sav');
    await hiddenByClose(app);
    await engine.send('download-interrupt', third, fileNoSpace);
    await logged(app, 'the window is shown again');
    await engine.send('download-complete', fourth);
    assert.deepEqual(texts(await noticesWhen(bed, (shown) => shown.length === 3, 'the later save\'s notice beside')),
                     [failedA, `${NOT_SAVED}c.sav (${NO_SPACE})`, `${SAVED}${downloads}\\d.sav`]);
    await closesWithZero(app);
  });

  run('closed from the taskbar while minimised, the window comes back with the failure restored and in front', async (app) => {
    const id = await download('a.sav');
    await bed.probe('show', (await mainWindow()).handle, 'minimize');
    await hiddenByClose(app);
    await engine.send('download-interrupt', id, fileNoSpace);
    await logged(app, 'the window is shown again');
    const window = await bed.waitForWindow(image, 'tarion2');
    assert.deepEqual({ minimized: window.minimized, foreground: window.foreground }, { minimized: false, foreground: true });
    const [notice] = await noticesWhen(bed, (shown) => shown.length === 1, 'the failure');
    assert.deepEqual({ text: notice.text, width: notice.rect.width }, { text: `${NOT_SAVED}a.sav (${NO_SPACE})`, width: 800 },
                     'laid out across the restored window');
    await closesWithZero(app);
  });

  // The engine's save that never ends by itself: a minute after the close the window is back,
  // and nothing is given up without the player's word.
  run('a minute after a close from the minimised window it is back, restored, saying the save still runs; closing again waits again, and the save ends saved', async (app) => {
    const id = await download('a.sav');
    await bed.probe('show', (await mainWindow()).handle, 'minimize');
    await hiddenByClose(app);
    await logged(app, 'the window is shown again', 75000);
    const window = await bed.waitForWindow(image, 'tarion2');
    assert.equal(window.minimized, false);
    const [notice] = await noticesWhen(bed, (shown) => shown.length === 1, 'the notice that the save still runs');
    assert.deepEqual({ text: notice.text, buttons: notice.buttons }, { text: STILL_RUNNING, buttons: [CANCEL_SAVES, CLOSE] });
    assert.deepEqual(engine.calls('Download.Cancel'), [], 'not given up');
    await hiddenByClose(app);
    assert.equal(app.child.exitCode, null, 'the program waits for the save again');
    await engine.send('download-complete', id);
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
    assert.ok(written(id));
  });

  run('the player cancels the save that still runs a minute after the close: the engine cancels it, and it is told cancelled', async (app) => {
    const id = await download('b.sav');
    await hiddenByClose(app);
    await logged(app, 'the window is shown again', 75000);
    const [notice] = await noticesWhen(bed, (shown) => shown.length === 1, 'the notice that the save still runs');
    await bed.probe('click', notice.handle, CANCEL_SAVES);
    assert.equal(engine.calls('Download.Cancel').length, 1);
    assert.deepEqual(texts(await noticesWhen(bed, (shown) => shown[0]?.text.startsWith(CANCELLED), 'told cancelled')),
                     [`${CANCELLED}b.sav`], 'the notice that it still runs gone');
    await closesWithZero(app);
    assert.equal(written(id), false);
  });

  run('a save the player pauses is no failure: closing keeps the window and asks; resumed, closing waits for it', async (app) => {
    const id = await download('a.sav');
    await engine.send('download-pause', id);
    await logged(app, 'the engine interrupted the save of ');
    assert.deepEqual(await shownNotices(bed), [], 'nothing failed');
    await bed.probe('close', (await mainWindow()).handle);
    const [asked] = await noticesWhen(bed, (shown) => shown.length === 1, 'the question about the paused save');
    assert.deepEqual({ text: asked.text, buttons: asked.buttons }, { text: PAUSED, buttons: [CANCEL_SAVES, CLOSE] });
    assert.equal((await mainWindow()).visible, true, 'the window stays');
    await engine.send('download-resume', id);
    await logged(app, 'the engine writes the save of ');
    await hiddenByClose(app);
    await engine.send('download-complete', id);
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
    assert.ok(written(id));
  });

  run('cancelled in the engine\'s download UI: told cancelled; interrupted and then resumed by the engine: its failure taken back, and waited for', async (app) => {
    const cancelled = await download('a.sav');
    await engine.send('download-cancel', cancelled);
    assert.deepEqual(texts(await noticesWhen(bed, (shown) => shown.length === 1, 'told cancelled')), [`${CANCELLED}a.sav`]);
    const resumed = await download('b.sav');
    await engine.send('download-interrupt', resumed, serverNoRange);
    await noticesWhen(bed, (shown) => shown.length === 2, 'the failure');
    await engine.send('download-resume', resumed);
    assert.deepEqual(texts(await noticesWhen(bed, (shown) => shown.length === 1, 'the failure taken back')), [`${CANCELLED}a.sav`]);
    await noticesWhen(bed, (shown) => shown.length === 0, 'the cancelled save\'s notice gone by itself after 12 s', 20000);
    await hiddenByClose(app);
    await engine.send('download-complete', resumed);
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
    assert.ok(written(resumed));
  });

  // Wine has no shutdown screen (its ShutdownBlockReasonCreate is a stub): its own trace of the
  // call shows the reason the program gives for its window. What a real Windows shows of it is
  // in docs/windows.md.
  it('logout while a save runs: asked to wait, open or hidden, with the reason; allowed once no save runs; once it ends, nothing is told', async () => {
    const app = engine.start({ WINEDEBUG: '-all,warn+seh,fixme+graphics' });
    try {
      await engine.waitFor('controller ready', { app });
      const handle = (await mainWindow()).handle;
      const ask = async () => (await bed.probe('session', handle, 'query')).answer;
      // Wine writes the reason's UTF-16 units as \xxxx.
      const traced = (call) => [...app.stderr.matchAll(new RegExp(`fixme:graphics:${call} \\(([0-9A-F]+)(?:, L"(.*)")?\\): stub`, 'g'))]
        .map(([, window, reason]) => ({
          window: parseInt(window, 16),
          reason: reason?.replace(/\\([0-9a-f]{4})/g, (_, unit) => String.fromCharCode(parseInt(unit, 16))),
        }));

      const first = await download('a.sav');
      await logged(app, 'the desktop\'s session is held while a save runs');
      assert.deepEqual(traced('ShutdownBlockReasonCreate'), [{ window: handle, reason: SESSION_REASON }]);
      assert.equal(await ask(), 0, 'not yet');
      await engine.send('download-complete', first);
      await logged(app, 'the desktop\'s session is no longer held');
      assert.deepEqual(traced('ShutdownBlockReasonDestroy'), [{ window: handle, reason: undefined }]);
      assert.equal(await ask(), 1);

      const second = await download('b.sav');
      await hiddenByClose(app);
      assert.equal(await ask(), 0, 'not yet, while the window waits hidden');
      await bed.probe('session', handle, 'end');
      await logged(app, 'the desktop\'s session ends');
      await engine.send('download-complete', second);
      await logged(app, 'the engine saved ');
      await sleep(1000);
      assert.equal(app.child.exitCode, null, 'left for the system to end');
      assert.equal((await mainWindow()).visible, false, 'nothing shown');
      assert.equal(debugLog(app).some((line) => line.startsWith('the window is shown again')), false);
      engine.assertSoundCalls();
    } finally {
      await app.stop();
    }
  });
});
