// The real tarion2.exe when the engine fails: the stand-in runtime (stand-in/) plays each
// kind of process failure as the engine's documentation describes it (a browser that exits
// takes every object of its environment and its window in ours with it; a renderer reported
// unresponsive runs no script until it answers again), creations that fail, an engine that
// never answers, a runtime updated underneath, and a browser that exits with a save it was
// writing (lost: it never completes). The order of events is the core's page
// session's, settled by its unit tables; here each path is played once through the engine. The notice and the dialogs
// are read back from the windows as the player sees them.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, renameSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startBed, registry } from '../wine.mjs';
import { pixelShare } from '../screen.mjs';
import { debugLog, installStandIn, logged, noRuntime, noticesWhen, shownNotice, shownNotices } from './engine.mjs';

const image = 'tarion2.exe';
const startPage = 'http://tarion2.localhost/index.html';
const RESTARTED = '편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.';
const STOPPED = '편집기가 1분 안에 계속 멈춰서 저절로 다시 시작하지 않았습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.';
const UNRESPONSIVE = '페이지가 응답하지 않습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.';
const NOT_STARTED = '편집기를 띄우는 WebView2 런타임이 시작되지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.';
const NOT_SAVED = '파일을 저장하지 못했습니다: ';
const ENGINE_STOPPED = '웹 엔진이 저장을 끝내지 못하고 멈췄습니다';
const CLOSE = '닫기';
const WAIT = '기다리기';
const RESTART = '다시 시작';
const CANCEL_SAVES = '저장 취소';
const RESTART_WAITS = '저장이 끝나면 편집기를 다시 시작합니다.';
const SAVED = '파일을 저장했습니다: ';
const crashDetails = '(crashed, exit code -1073741819)'; // the stand-in's crashes are access violations
const args2 = '4dab9422-46fa-4c3e-a5d2-41d2071d3680'; // ICoreWebView2ProcessFailedEventArgs2
const handlers = 8; // the events the program takes from each web view and its controller
const pageWindow = 'tarion2 stand-in page'; // the engine's window in ours, which shows the page
// The dialog when the web view cannot be created: what failed, what to do, the error code.
const startAgain = ['프로그램을 다시 실행해 주세요. 계속 이러면 WebView2 런타임을 다시 설치해 주세요.',
                    'Start it again. If this keeps happening, reinstall the WebView2 Runtime.'];
const closeEveryWindow = ['열려 있는 tarion2 창을 모두 닫은 뒤 다시 실행해 주세요.',
                          'Close every tarion2 window, then start it again.'];
const failedDialog = ([korean, english], code) =>
  `편집기가 웹 보기를 시작하지 못했습니다.\n${korean}\n\nThe editor could not start its web view.\n${english}\n\n` +
  `오류 코드 (Error code): ${code}`;

describe('when the engine fails', { timeout: 580000 }, () => {
  let bed;
  let engine;
  before(async () => {
    bed = await startBed();
    engine = installStandIn(bed);
    await bed.setRegistry([...noRuntime, engine.registration(), registry.logPixels(96), registry.appsUseLightTheme(1)]);
  });
  after(() => bed?.close());

  const start = (env) => engine.start(env);

  async function ready(app) {
    await engine.waitFor('controller ready', { app });
    return bed.waitForWindow(image, 'tarion2');
  }

  const notice = () => shownNotice(bed);
  const notices = () => shownNotices(bed);

  // Whether the log says `what` failed with the error `code` (in the system's words, then the code).
  const loggedFailure = (app, what, code) => debugLog(app).some((line) => line.startsWith(`${what}: `) && line.endsWith(`(${code})`));
  const eFail = '0x80004005';

  const lastBounds = () => engine.calls('Controller.put_Bounds').at(-1).bounds;

  // The keyboard focus in the page, where the program puts it once the web view is there.
  const focusPage = (app) => engine.waitFor('page focused', { app });

  // Share of the screen's pixels in `rect` that are `rgb`.
  const share = (rect, rgb) => pixelShare(bed, rect, (pixel) => pixel.every((value, channel) => value === rgb[channel]));
  const shows = async () => (await engine.send('page')).find(({ call }) => call === 'page' || call === 'no web view');

  const assertSoundCalls = () => engine.assertSoundCalls();
  // The tokens of the handlers the program added to web views and controllers, in order.
  const addedTokens = () => [...engine.calls('WebView.add'), ...engine.calls('Controller.add')]
    .sort((a, b) => a.token - b.token).map(({ token }) => token);

  // Closed by the page, the program ends with 0 and the engine has none of its objects left.
  async function closeAndCheck(app) {
    await engine.send('close');
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
    assert.deepEqual(engine.calls('process detach').map(({ live }) => live), [{}], 'no object of the engine\'s left');
    assertSoundCalls();
  }

  describe('a process of the page', () => {
    it('the page\'s renderer exits: the start page is loaded again from the store, and a notice over the page says so', async () => {
      const app = start();
      try {
        const window = await ready(app);
        const raised = (await engine.send('process-failed', 'render')).find(({ call }) => call === 'ProcessFailed raised');
        assert.equal(raised.raised, true);
        const navigations = await engine.waitForCalls('WebView.Navigate', 2, { app });
        assert.deepEqual(navigations.map(({ uri }) => uri), [startPage, startPage]);
        assert.deepEqual((await shows()).shows, startPage, 'the engine\'s error page is gone');
        assert.equal(engine.calls('controller ready').length, 1, 'the same web view');

        const shown = await notice();
        assert.deepEqual({ text: shown.text, label: shown.label, buttons: shown.buttons },
                         { text: RESTARTED, label: [RESTARTED], buttons: [CLOSE] });
        assert.deepEqual([shown.rect.x, shown.rect.width], [window.rect.x + (window.rect.width - 800) / 2, 800],
                         'across the top of the client area');
        assert.deepEqual(lastBounds(), [0, shown.rect.height, 800, 600], 'the page moves down beneath it');
        const log = debugLog(app);
        assert.ok(log.includes(`the page's render process exited ${crashDetails}`), log.join('\n'));
        assert.ok(log.includes('restarting the editor: the start page is loaded again'), log.join('\n'));

        const answered = (await engine.send('request', startPage)).find(({ call }) => call === 'request answered');
        assert.equal(answered.status, 200, 'the page is served as before');

        await bed.probe('click', window.handle, CLOSE);
        assert.equal(await notice(), null, 'closed by its button');
        assert.deepEqual(lastBounds(), [0, 0, 800, 600], 'the page has the whole window again');
        await closeAndCheck(app);
      } finally {
        await app.stop();
      }
    });

    // The engine reports it again every few seconds, also when the machine is merely busy:
    // nothing is restarted without the player's word, and the question goes once a script runs.
    for (const [answer, restarted] of [['the page answers again', false], [WAIT, false], [RESTART, true]]) {
      it(`the page's renderer stops responding, reported twice, then ${answer}: ${restarted ? 'a new web view in the same environment' : 'no restart'}`, async () => {
        const app = start();
        try {
          const window = await ready(app);
          await focusPage(app); // closing it hands the focus back to the window
          await engine.send('process-failed', 'unresponsive');
          const [probe] = await engine.waitForCalls('WebView.ExecuteScript', 1, { app });
          assert.equal(probe.pageAnswers, false, 'the page is asked while it does not answer');
          await engine.send('process-failed', 'unresponsive');
          const shown = await notice();
          assert.deepEqual({ text: shown.text, buttons: shown.buttons }, { text: UNRESPONSIVE, buttons: [WAIT, RESTART] });
          assert.deepEqual(lastBounds(), [0, shown.rect.height, 800, 600], 'the page moves down beneath it');
          assert.equal(engine.calls('WebView.ExecuteScript').length, 1, 'one question at a time');
          const log = debugLog(app);
          assert.ok(log.includes('the page\'s render process stopped responding (unresponsive, exit code 259)'), log.join('\n'));

          if (answer === 'the page answers again') {
            await engine.send('page-answers');
            await engine.waitFor('script completed', { app });
            await logged(app, 'the page answers again');
          } else {
            await bed.probe('click', window.handle, answer);
          }
          if (restarted) {
            const created = await engine.waitForCalls('controller ready', 2, { app });
            assert.deepEqual(created.map(({ browser }) => browser), [1, 1], 'the same browser');
            assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1, 'the same environment');
            assert.equal(engine.calls('Controller.Close').length, 1, 'the frozen one closed');
            const removed = engine.calls('handler removed');
            assert.deepEqual(removed.map(({ token }) => token).sort(), addedTokens().slice(0, handlers).sort(),
                             'every handler of the frozen one removed with its token');
            assert.deepEqual(removed.map(({ referencesLeft }) => referencesLeft), Array(handlers).fill(0));
            assert.deepEqual(engine.calls('handler dropped'), [], 'none left to its web view');
            assert.deepEqual(engine.calls('script dropped').map(({ referencesLeft }) => referencesLeft), [0]);
            assert.deepEqual((await shows()).shows, startPage);
            assert.ok(debugLog(app).includes('restarting the editor: a new web view is created'), debugLog(app).join('\n'));
          } else {
            assert.equal(engine.calls('controller ready').length, 1, 'the same web view');
            assert.equal(engine.calls('Controller.Close').length, 0);
            assert.equal(engine.calls('WebView.Navigate').length, 1, 'the page as it was');
          }
          assert.equal(await notice(), null);
          assert.deepEqual(lastBounds(), [0, 0, 800, 600], 'the page has the whole window again');
          await closeAndCheck(app);
        } finally {
          await app.stop();
        }
      });
    }
  });

  it('the browser exits: every object of its environment is dead, and a new environment and web view in the same window bring the start page back', async () => {
    const app = start();
    try {
      const window = await ready(app);
      await focusPage(app); // its window's end hands the focus back to ours
      await engine.send('process-failed', 'browser');
      const created = await engine.waitForCalls('controller ready', 2, { app });
      assert.deepEqual(created.map(({ browser }) => browser), [1, 2], 'a new browser');
      assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 2);
      assert.deepEqual(engine.calls('Environment.CreateCoreWebView2Controller').map(({ parentTitle }) => parentTitle),
                       ['tarion2', 'tarion2'], 'in the same window');
      // The dead controller was let go of; nothing of the dead browser was called.
      assert.deepEqual(engine.calls('refused: its browser has exited'), []);
      assert.deepEqual(engine.calls('handler dropped').map(({ referencesLeft }) => referencesLeft), Array(handlers).fill(0));
      assert.deepEqual((await shows()).shows, startPage);
      assert.equal((await notice()).text, RESTARTED);
      assert.equal((await bed.waitForWindow(image, 'tarion2')).handle, window.handle);
      const log = debugLog(app);
      assert.ok(log.includes(`the browser process exited ${crashDetails}`), log.join('\n'));
      assert.ok(log.includes('restarting the editor: a new engine and web view are created'), log.join('\n'));
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('the browser exits while the closed window waits, hidden, for a save: the save is lost with it, and the window comes back saying so', async () => {
    const app = start();
    try {
      const window = await ready(app);
      const started = (await engine.send('download', 'SAVE01.sav')).find(({ call }) => call === 'DownloadStarting decided');
      await bed.probe('close', window.handle);
      await logged(app, 'the window is hidden until its saves end');
      await engine.send('process-failed', 'browser');
      await engine.waitForCalls('controller ready', 2, { app });
      await logged(app, 'the window is shown again');
      const lost = (await engine.send('download-complete', started.download)).find(({ call }) => call === 'download lost');
      assert.equal(lost?.webViewGone, true, 'the engine that wrote it is gone: it never finishes it');
      assert.deepEqual(engine.calls('refused: its browser has exited'), []);
      const failure = `${NOT_SAVED}SAVE01.sav (${ENGINE_STOPPED})`;
      const [saveNotice, restartNotice] = await noticesWhen(bed, (shown) => shown.length === 2, 'the restart told once the new web view is there');
      assert.deepEqual([saveNotice.text, restartNotice.text], [failure, RESTARTED], 'both, in the order they came');
      await bed.probe('click', restartNotice.handle, CLOSE);
      assert.deepEqual((await notices()).map(({ text }) => text), [failure], 'the save\'s stays until it is closed');
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('다시 시작 while a save runs: the page restarts once the save ends, and the save is told saved, not lost', async () => {
    const app = start();
    try {
      const window = await ready(app);
      const started = (await engine.send('download', 'SAVE01.sav')).find(({ call }) => call === 'DownloadStarting decided');
      await engine.send('process-failed', 'unresponsive');
      await noticesWhen(bed, (shown) => shown[0]?.text === UNRESPONSIVE, 'the question');
      await bed.probe('click', window.handle, RESTART);
      const [waiting] = await noticesWhen(bed, (shown) => shown.length === 1 && shown[0].text === RESTART_WAITS,
                                          'the restart waiting for the save');
      assert.deepEqual(waiting.buttons, [CANCEL_SAVES]);
      assert.equal(engine.calls('controller ready').length, 1, 'the web view that writes the save stays');
      const written = (await engine.send('download-complete', started.download)).find(({ call }) => call === 'download written');
      assert.equal(written?.written, true, 'the engine finished it');
      await engine.waitForCalls('controller ready', 2, { app });
      const [saved] = await noticesWhen(bed, (shown) => shown.length === 1 && shown[0].text !== RESTART_WAITS, 'the restart done');
      assert.ok(saved.text.startsWith(SAVED), saved.text);
      assert.ok(debugLog(app).includes('no save runs any more: the restart goes ahead'), debugLog(app).join('\n'));
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('기다리기, and the page stays frozen: asked again 20 s later; the engine\'s reports meanwhile ask nothing', async () => {
    const app = start();
    try {
      const window = await ready(app);
      await engine.send('process-failed', 'unresponsive');
      await noticesWhen(bed, (shown) => shown[0]?.text === UNRESPONSIVE, 'the question');
      await bed.probe('click', window.handle, WAIT);
      const waited = Date.now();
      for (let report = 1; report <= 3; report++) {
        await sleep(2000);
        await engine.send('process-failed', 'unresponsive');
        assert.deepEqual(await shownNotices(bed), [], `nothing asked at report ${report}`);
      }
      await logged(app, 'the page still does not answer; the player is asked again', 30000);
      assert.ok(Date.now() - waited > 19000, 'not sooner than the session\'s own time');
      const [again] = await noticesWhen(bed, (shown) => shown.length === 1, 'the question again');
      assert.deepEqual({ text: again.text, buttons: again.buttons }, { text: UNRESPONSIVE, buttons: [WAIT, RESTART] });
      assert.equal(engine.calls('WebView.ExecuteScript').length, 1, 'the one probe still waits for the page');
      await engine.send('page-answers');
      await logged(app, 'the page answers again');
      assert.deepEqual(await shownNotices(bed), []);
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  // The runtime's registration names a folder that is gone (an update or an uninstall under the
  // running program): every try at a new engine fails at once.
  it('the browser exits while the runtime\'s folder is gone: the restart button, never "restarted" over an empty window; it brings the page back once the runtime is there again', async () => {
    const folder = bed.unixPath(engine.folder);
    const app = start();
    try {
      const window = await ready(app);
      renameSync(folder, `${folder}.gone`);
      await engine.send('process-failed', 'browser');
      await logged(app, 'the web view did not come back; the player may ask for it again');
      assert.equal(debugLog(app).filter((line) => line.startsWith('the web view could not be created (try ')).length, 3);
      const [stopped] = await noticesWhen(bed, (shown) => shown.length === 1, 'the way back');
      assert.deepEqual({ text: stopped.text, buttons: stopped.buttons }, { text: STOPPED, buttons: [RESTART] });
      renameSync(`${folder}.gone`, folder);
      await bed.probe('click', window.handle, RESTART);
      await engine.waitForCalls('controller ready', 2, { app });
      assert.deepEqual(await shownNotices(bed), []);
      await closeAndCheck(app);
    } finally {
      if (existsSync(`${folder}.gone`)) renameSync(`${folder}.gone`, folder);
      await app.stop();
    }
  });

  it('failures the engine recovers from by itself, and any whose kind it cannot tell, are only recorded', async () => {
    const app = start();
    try {
      await ready(app);
      for (const [failure, recorded] of [
        ['frame-render', `a frame's render process exited ${crashDetails}`],
        ['utility', 'a utility process exited (Audio Service, crashed, exit code -1073741819)'],
        ['sandbox-helper', `the sandbox helper process exited ${crashDetails}`],
        ['gpu', `the GPU process exited ${crashDetails}`],
        ['plugin', `a plugin process exited ${crashDetails}`],
        ['plugin-broker', `a plugin broker process exited ${crashDetails}`],
        ['unknown', `a process of the engine's exited ${crashDetails}`],
        ['42', `a process of a kind unknown to this program (42) failed ${crashDetails}`],
        // The stand-in writes the browser's kind, 0, where it cannot tell the kind.
        ['unreadable', `a process failed, of a kind the engine did not tell ${crashDetails}`],
      ]) {
        await engine.send('process-failed', failure);
        await logged(app, `${recorded}; the engine recovers by itself`);
      }
      assert.equal(engine.calls('WebView.Navigate').length, 1, 'the page was not loaded again');
      assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1);
      assert.equal(engine.calls('controller ready').length, 1);
      assert.equal(await notice(), null);
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('restarts at most three times in a minute, then stops and asks; the player\'s restart counts afresh', async () => {
    const app = start();
    try {
      const window = await ready(app);
      for (let restart = 1; restart <= 3; restart++) {
        await engine.send('process-failed', 'render');
        await engine.waitForCalls('WebView.Navigate', restart + 1, { app });
        assert.equal((await notice()).text, RESTARTED);
      }
      await engine.send('process-failed', 'render');
      await logged(app, 'not restarted: the restart limit of a minute is reached');
      const stopped = await notice();
      assert.deepEqual({ text: stopped.text, buttons: stopped.buttons }, { text: STOPPED, buttons: [RESTART] },
                       'no button that leaves the window without a way back');
      assert.equal(engine.calls('WebView.Navigate').length, 4, 'no fourth restart');

      // A browser that exits now is not brought back either: its dead objects are let go of.
      await engine.send('process-failed', 'browser');
      await logged(app, 'failed again; waiting for the player');
      assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1);
      await engine.waitForCalls('handler dropped', handlers, { app });
      assert.equal((await shows()).call, 'no web view');
      assert.equal((await notice()).text, STOPPED);

      // The player's restart brings back what the worse failure took, and the count starts afresh.
      await bed.probe('click', window.handle, RESTART);
      const created = await engine.waitForCalls('controller ready', 2, { app });
      assert.deepEqual(created.map(({ browser }) => browser), [1, 2], 'a new browser');
      assert.equal(await notice(), null);
      for (let restart = 1; restart <= 3; restart++) {
        await engine.send('process-failed', 'render');
        await engine.waitForCalls('WebView.Navigate', 5 + restart, { app });
        assert.equal((await notice()).text, RESTARTED);
      }
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('on a runtime that tells only the kind of a failure, recovers all the same', async () => {
    const app = start({ TARION2_STAND_IN_LACKS: args2 });
    try {
      await ready(app);
      await engine.send('process-failed', 'render');
      await engine.waitForCalls('WebView.Navigate', 2, { app });
      assert.ok(debugLog(app).includes('the page\'s render process exited'), debugLog(app).join('\n'));
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  // The notice's background, and the window's where no page covers it (Wine's light window
  // colour is white).
  for (const [scheme, appsUseLightTheme, strip, empty] of [['light', 1, [0xfd, 0xe7, 0xe9], [0xff, 0xff, 0xff]],
                                                           ['dark', 0, [0x44, 0x27, 0x26], [0x20, 0x20, 0x20]]]) {
    it(`shows the notice, and the window without a page, in the ${scheme} theme's colours`, async () => {
      await bed.setRegistry([registry.appsUseLightTheme(appsUseLightTheme)]);
      const app = start();
      try {
        await ready(app);
        await engine.send('process-failed', 'render');
        await engine.waitForCalls('WebView.Navigate', 2, { app });
        const { rect, window } = await notice();
        const background = share(rect, strip);
        assert.ok(background > 0.5, `${background} of the notice's pixels are the ${scheme} background`);

        // Restarts stopped and the notice closed: nothing of the page is left in the window.
        for (let restart = 2; restart <= 3; restart++) {
          await engine.send('process-failed', 'browser');
          await engine.waitForCalls('controller ready', restart, { app });
        }
        await engine.send('process-failed', 'browser');
        await logged(app, 'not restarted:');
        await engine.waitForCalls('handler dropped', handlers * 3, { app });
        assert.equal((await notice()).text, STOPPED, 'the way back stays');
        const { rect: frame } = await bed.waitForWindow(image, 'tarion2');
        const middle = { x: frame.x + frame.width / 2 - 100, y: frame.y + frame.height / 2 - 100, width: 200, height: 200 };
        const windowBackground = share(middle, empty);
        assert.ok(windowBackground > 0.95, `${windowBackground} of the empty window's pixels are the ${scheme} background`);
        await bed.probe('close', window.handle);
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
        assertSoundCalls();
      } finally {
        await app.stop();
        await bed.setRegistry([registry.appsUseLightTheme(1)]);
      }
    });
  }

  for (const failure of ['render', 'browser']) {
    it(`a failure (${failure}) while the window is minimised: the notice and the page are laid out once it is restored`, async () => {
      const app = start();
      try {
        const window = await ready(app);
        await bed.probe('show', window.handle, 'minimize');
        const laidOut = engine.calls('Controller.put_Bounds').length;
        await engine.send('process-failed', failure);
        await logged(app, 'restarting the editor: ');
        await engine.waitForCalls('WebView.Navigate', 2, { app });
        assert.equal(engine.calls('Controller.put_Bounds').length, laidOut, 'no bounds for the empty client area');
        assert.equal(await notice(), null, 'no notice in the empty client area');

        await bed.probe('show', window.handle, 'restore');
        await engine.waitForCalls('Controller.put_Bounds', laidOut + 1, { app });
        const shown = await notice();
        assert.deepEqual({ text: shown.text, width: shown.rect.width }, { text: RESTARTED, width: 800 });
        assert.deepEqual(lastBounds(), [0, shown.rect.height, 800, 600]);
        await closeAndCheck(app);
      } finally {
        await app.stop();
      }
    });
  }

  it('Tab and Shift+Tab go from the page to the notice\'s button and back; Return presses it', async () => {
    const app = start();
    try {
      const window = await ready(app);
      await focusPage(app);
      // Each key, and what the page and the program made of it.
      const press = async (key, answer) => {
        const before = engine.calls(answer).length;
        await bed.probe('keys', window.handle, key);
        return (await engine.waitForCalls(answer, before + 1, { app }))[before];
      };
      const left = ({ reason, handled, focus }) => ({ reason, handled, focus });

      // Without a notice the engine keeps the focus in the page.
      assert.deepEqual(left(await press('Tab', 'MoveFocusRequested raised')), { reason: 1, handled: false, focus: pageWindow });

      await engine.send('process-failed', 'render');
      await engine.waitForCalls('WebView.Navigate', 2, { app });
      assert.deepEqual(left(await press('Tab', 'MoveFocusRequested raised')), { reason: 1, handled: true, focus: 'Button' });
      assert.equal((await press('Tab', 'Controller.MoveFocus')).reason, 1, 'on into the page, forward');
      assert.deepEqual(left(await press('shift+Tab', 'MoveFocusRequested raised')), { reason: 2, handled: true, focus: 'Button' });
      assert.equal((await press('shift+Tab', 'Controller.MoveFocus')).reason, 2, 'on into the page, backward');
      await press('shift+Tab', 'MoveFocusRequested raised');
      assert.equal((await press('Return', 'Controller.MoveFocus')).reason, 0, 'the focus back in the page');
      assert.equal(await notice(), null, 'closed by Return on its button');
      await closeAndCheck(app);
    } finally {
      await app.stop();
    }
  });

  it('after the runtime is updated underneath, the new environment comes from the runtime registered now', async () => {
    const updated = installStandIn(bed, { version: '121.0.2277.83' });
    const app = start();
    try {
      const window = await ready(app);
      await bed.setRegistry([updated.registration()]);
      await engine.send('process-failed', 'browser');
      await updated.waitFor('controller ready', { app });
      assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1, 'the old runtime is not asked again');
      assert.equal(updated.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1);
      assert.deepEqual(updated.calls('Environment.CreateCoreWebView2Controller').map(({ parentTitle }) => parentTitle), ['tarion2']);
      assert.deepEqual(engine.calls('handler dropped').map(({ referencesLeft }) => referencesLeft), Array(handlers).fill(0));
      const engines = debugLog(app).filter((line) => line.startsWith('the engine: '));
      assert.deepEqual(engines, [engine, updated].map(({ folder }) => `the engine: ${folder}\\EBWebView\\x64\\EmbeddedBrowserWebView.dll`));
      await bed.probe('close', window.handle);
      assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
      for (const runtime of [engine, updated]) {
        assert.deepEqual(runtime.calls('process detach').map(({ live }) => live), [{}]);
        runtime.assertSoundCalls();
      }
    } finally {
      await app.stop();
      await bed.setRegistry([engine.registration()]);
    }
  });

  describe('creating the web view', () => {
    it('when the controller cannot be created once, starts again from a new environment', async () => {
      const app = start({ TARION2_STAND_IN_FAILS: 'controller:once' });
      try {
        await ready(app);
        assert.equal(engine.calls('controller failed').length, 1);
        assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 2);
        assert.deepEqual(engine.calls('WebView.Navigate').map(({ uri }) => uri), [startPage]);
        assert.ok(loggedFailure(app, 'the web view could not be created (try 1 of 3): the engine did not create the web view', eFail),
                  debugLog(app).join('\n'));
        assert.equal(await notice(), null, 'nothing to tell the player');
        await closeAndCheck(app);
      } finally {
        await app.stop();
      }
    });

    // The dialog, owned by the window it stands for; Return closes both, and the program ends.
    async function dialogThenEnd(app, content) {
      const window = await bed.waitForWindow(image, 'tarion2');
      const dialog = await bed.waitForWindow(image, 'Error');
      assert.equal(dialog.owner, window.handle);
      assert.deepEqual(dialog.children.filter((child) => child.visible).map(({ className, text }) => ({ className, text })), [
        { className: 'Static', text: '' }, // the error icon
        { className: 'SysLink', text: content },
        { className: 'Button', text: 'OK' },
      ]);
      await bed.probe('keys', dialog.handle, 'Return');
      assert.deepEqual(await app.exitWithin(30000), { code: 0, signal: null });
    }

    for (const [step, reason] of [['environment', 'the engine did not start'], ['controller', 'the engine did not create the web view']]) {
      it(`when the ${step} cannot be created three times, says so in a dialog, logs why, and ends with 0`, async () => {
        const app = start({ TARION2_STAND_IN_FAILS: step });
        try {
          await dialogThenEnd(app, failedDialog(startAgain, '0x80004005'));
          assert.equal(engine.calls(`${step} failed`).length, 3);
          assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 3, 'each from a new environment');
          for (const attempt of [1, 2, 3]) {
            assert.ok(loggedFailure(app, `the web view could not be created (try ${attempt} of 3): ${reason}`, eFail), debugLog(app).join('\n'));
          }
          assert.ok(loggedFailure(app, `the web view failed: ${reason}`, eFail), debugLog(app).join('\n'));
          assertSoundCalls();
        } finally {
          await app.stop();
        }
      });
    }

    it('when another instance holds the data folder with other options (ERROR_INVALID_STATE), does not try again and says to close every window', async () => {
      const app = start({ TARION2_STAND_IN_FAILS: 'controller:invalid-state' });
      try {
        await dialogThenEnd(app, failedDialog(closeEveryWindow, '0x8007139F'));
        assert.deepEqual(engine.calls('controller failed').map(({ error }) => error >>> 0), [0x8007139f]);
        assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal').length, 1);
        assert.ok(loggedFailure(app, 'the web view failed: the engine did not create the web view', '0x8007139F'),
                  debugLog(app).join('\n'));
      } finally {
        await app.stop();
      }
    });

    it('when the engine never answers, says after 30 s that it did not start, and the window still closes', async () => {
      const app = start({ TARION2_STAND_IN_FAILS: 'environment:silent' });
      try {
        const window = await bed.waitForWindow(image, 'tarion2');
        await engine.waitFor('environment never answered', { app });
        await logged(app, 'the engine has not produced a web view within the limit', 60000);
        const shown = await notice();
        assert.deepEqual({ text: shown.text, buttons: shown.buttons }, { text: NOT_STARTED, buttons: [CLOSE] });
        await bed.probe('close', window.handle);
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
      } finally {
        await app.stop();
      }
    });
  });
});
