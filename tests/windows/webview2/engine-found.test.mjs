// The real tarion2.exe under Wine with an engine: the stand-in runtime (stand-in/), found
// through the registry as an installed runtime is, records what the program asks of it and
// plays the page's side. What it cannot show (the page rendered, the engine's own file
// chooser, drops and downloads) is not tested here; see docs/windows.md.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { startBed, registry } from '../wine.mjs';
import { debugLog, installStandIn, logged, noRuntime, shownNotice } from './engine.mjs';

const image = 'tarion2.exe';
const origin = 'http://tarion2.localhost';
const appId = process.env.TARION2_APP_ID;
const page = readFileSync(join(process.env.TARION2_SOURCE_DIR, 'web', 'index.html'));

// The settings the program gives every web view, by the engine's names; the user agent and the
// browser accelerator keys are left as the engine has them.
const settings = {
  IsScriptEnabled: 1,
  IsStatusBarEnabled: 0,
  AreDefaultContextMenusEnabled: 1,
  AreDevToolsEnabled: 0,
  IsZoomControlEnabled: 0,
  IsPinchZoomEnabled: 0,
  IsSwipeNavigationEnabled: 0,
  IsGeneralAutofillEnabled: 1,
};
const settingsOfOlderRuntimes = ['IsGeneralAutofillEnabled', 'IsPinchZoomEnabled', 'IsSwipeNavigationEnabled'];

// Interfaces a runtime older than the settings' versions 4 to 6 and web view version 13 lacks.
const olderRuntimeLacks = [
  'cb56846c-4168-4d53-b04f-03b6d6796ff2', // ICoreWebView2Settings4
  '183e7052-1d03-43a0-ab99-98e043b66b39', // ICoreWebView2Settings5
  '11cb3acd-9bc8-43b8-83bf-f40753714f87', // ICoreWebView2Settings6
  'f75f09a8-667e-4983-88d6-c8773f315e84', // ICoreWebView2_13
].join(',');

const settingsApplied = (engine) =>
  Object.fromEntries(engine.calls('Settings.put').map(({ setting, value }) => [setting, value]));

describe('with a WebView2 runtime (the stand-in)', { timeout: 560000 }, () => {
  let bed;
  let engine;
  let localAppData; // the prefix's folder for the user's local application data
  before(async () => {
    bed = await startBed();
    engine = installStandIn(bed);
    localAppData = join(bed.prefix, 'drive_c', 'users', userInfo().username, 'AppData', 'Local');
    await bed.setRegistry([...noRuntime, engine.registration(), registry.logPixels(96), registry.appsUseLightTheme(1)]);
  });
  after(() => bed?.close());

  const start = (env) => engine.start(env);

  const assertSoundCalls = () => engine.assertSoundCalls();

  // Plays the page's close request and expects the program to end as after the close box.
  async function closeByPage(app) {
    await engine.send('close');
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
  }

  describe('one run, from the start to the page closing the window', () => {
    let app;
    let window;
    before(async () => {
      app = start();
      await engine.waitFor('controller ready', { app });
      window = await bed.waitForWindow(image, 'tarion2');
    });
    after(() => app?.stop());

    it('creates the environment of the installed runtime, with the data folder made first and the engine\'s own library found beside it', () => {
      const [created, ...more] = engine.calls('CreateWebViewEnvironmentWithOptionsInternal');
      assert.deepEqual(more, []);
      assert.deepEqual(created, {
        call: 'CreateWebViewEnvironmentWithOptionsInternal',
        checkRunningInstance: true,
        runtimeType: 0,
        dataFolder: `C:\\users\\${userInfo().username}\\AppData\\Local\\${appId}`,
        dataFolderExists: true,
        options: false,
        partLoaded: 'stand_in_part.dll',
      });
    });

    it('creates the web view in the program\'s window, filling its client area', () => {
      assert.deepEqual(engine.calls('Environment.CreateCoreWebView2Controller'),
                       [{ call: 'Environment.CreateCoreWebView2Controller', parentIsWindow: true, parentTitle: 'tarion2' }]);
      assert.deepEqual(window.client, { width: 800, height: 600 });
      const [first] = engine.calls('Controller.put_Bounds');
      assert.deepEqual(first.bounds, [0, 0, 800, 600]);
    });

    it('applies every setting, and the light colour scheme of a light window', () => {
      assert.deepEqual(settingsApplied(engine), settings);
      assert.deepEqual(engine.calls('Profile.put_PreferredColorScheme').map(({ value }) => value), [1]);
    });

    it('takes every request for the local origin, of every kind of resource', () => {
      assert.deepEqual(engine.calls('WebView.AddWebResourceRequestedFilter').map(({ uri, context }) => ({ uri, context })),
                       [{ uri: `${origin}/*`, context: 0 }]);
      assert.equal(engine.calls('WebView.add').filter(({ event }) => event === 'WebResourceRequested').length, 1);
    });

    it('opens the start page once it serves it, then shows the web view and gives it the focus', () => {
      const calls = engine.allCalls().map((entry) => entry.call);
      assert.deepEqual(engine.calls('WebView.Navigate'), [{ call: 'WebView.Navigate', uri: `${origin}/index.html` }]);
      assert.ok(calls.indexOf('WebView.AddWebResourceRequestedFilter') < calls.indexOf('WebView.Navigate'));
      // The stand-in's page window then has the focus: 'page focused'.
      assert.deepEqual(calls.slice(calls.indexOf('WebView.Navigate') + 1, calls.indexOf('controller ready')),
                       ['Controller.put_IsVisible', 'Controller.MoveFocus', 'page focused']);
      assert.deepEqual(engine.calls('Controller.put_IsVisible').map(({ value }) => value), [1]);
    });

    for (const path of ['/', '/index.html', '/missing', '/a/b/?q=1#f']) {
      it(`answers ${path} with the editor page: 200, text/html, this origin allowed`, async () => {
        const logged = await engine.send('request', origin + path);
        const answered = logged.find(({ call }) => call === 'request answered');
        assert.deepEqual({ ...answered, bodyFile: undefined }, {
          call: 'request answered', uri: origin + path, readable: true, status: 200, reason: 'OK',
          headers: `Content-Type: text/html\r\nAccess-Control-Allow-Origin: ${origin}`, bodyFile: undefined,
        });
        assert.ok(engine.body(answered).equals(page), 'the body is web/index.html');
        // The engine's stream of the body is the program's no more.
        assert.deepEqual(logged.filter(({ call }) => call === 'response stream released').map(({ referencesLeft }) => referencesLeft), [0]);
      });
    }

    it('answers a request it cannot read with 400 "Bad Request"', async () => {
      const logged = await engine.send('unreadable-request', `${origin}/index.html`);
      const answered = logged.find(({ call }) => call === 'request answered');
      assert.deepEqual([answered.status, answered.reason, answered.headers], [400, 'Bad Request', 'Content-Type: text/plain']);
    });

    it('leaves requests for other origins to the engine', async () => {
      for (const uri of ['https://fonts.googleapis.com/css2?family=Noto+Sans+KR', 'http://tarion2.localhost.example/']) {
        const logged = await engine.send('request', uri);
        assert.deepEqual(logged.map(({ call }) => call), ['request not intercepted', 'command done'], uri);
      }
    });

    it('allows every navigation', async () => {
      for (const uri of [`${origin}/index.html`, 'https://example.com/']) {
        const [decided] = (await engine.send('navigate', uri)).filter(({ call }) => call === 'NavigationStarting decided');
        assert.deepEqual([decided.raised, decided.cancel], [true, false], uri);
      }
    });

    it('answers a new-window request as handled and opens nothing', async () => {
      const [decided] = (await engine.send('new-window', 'https://example.com/')).filter(({ call }) => call === 'NewWindowRequested decided');
      assert.deepEqual([decided.raised, decided.handledSet, decided.handled], [true, true, true]);
      assert.deepEqual((await bed.windows(image)).filter((w) => w.visible).map((w) => w.title), ['tarion2']);
    });

    it('keeps the title "tarion2" whatever the page\'s title', async () => {
      const [shown] = (await engine.send('title')).filter(({ call }) => call === 'window');
      assert.equal(shown.title, 'tarion2');
    });

    it('follows the page into full screen, without a frame, and back to where the window was', async () => {
      const [before] = (await engine.send('window')).filter(({ call }) => call === 'window');
      const [full] = (await engine.send('full-screen')).filter(({ call }) => call === 'window');
      assert.deepEqual({ window: full.window, client: full.client, caption: full.caption, thickFrame: full.thickFrame },
                       { window: full.monitor, client: [0, 0, full.monitor[2] - full.monitor[0], full.monitor[3] - full.monitor[1]],
                         caption: false, thickFrame: false });
      assert.deepEqual(engine.calls('Controller.put_Bounds').at(-1).bounds, full.client);
      const [back] = (await engine.send('leave-full-screen')).filter(({ call }) => call === 'window');
      assert.deepEqual(back, before);
      assert.deepEqual(engine.calls('Controller.put_Bounds').at(-1).bounds, before.client);
    });

    it('fits the web view to the client area after every resize, but not while minimised', async () => {
      await bed.probe('resize', window.handle, 1000, 700);
      assert.deepEqual(engine.calls('Controller.put_Bounds').at(-1), { call: 'Controller.put_Bounds', bounds: [0, 0, 1000, 700], parentClient: [0, 0, 1000, 700] });
      const fitted = engine.calls('Controller.put_Bounds').length;
      await bed.probe('show', window.handle, 'minimize');
      await bed.waitForWindow(image, 'tarion2'); // the window answers again: the minimise is done
      assert.equal(engine.calls('Controller.put_Bounds').length, fitted, 'nothing while minimised');
      const focused = engine.calls('Controller.MoveFocus').length;
      await bed.probe('show', window.handle, 'restore');
      assert.deepEqual(engine.calls('Controller.put_Bounds').at(-1).bounds, [0, 0, 1000, 700]);
      assert.ok(engine.calls('Controller.MoveFocus').length > focused, 'the focus goes back to the web view');
    });

    it('tells the engine when the window moves', async () => {
      const told = engine.calls('Controller.NotifyParentWindowPositionChanged').length;
      await bed.probe('move', window.handle, 40, 30);
      assert.ok(engine.calls('Controller.NotifyParentWindowPositionChanged').length > told);
    });

    it('ends with 0 when the page closes the window, having removed every handler with its token, closed the web view and let go of everything', async () => {
      await closeByPage(app);
      assert.equal(engine.calls('Controller.Close').length, 1);
      const added = [...engine.calls('WebView.add'), ...engine.calls('Controller.add')];
      const removed = [...engine.calls('WebView.remove'), ...engine.calls('Controller.remove')];
      const byToken = (entries) => entries.map(({ event, token }) => ({ event, token })).sort((a, b) => a.token - b.token);
      assert.deepEqual(byToken(removed), byToken(added));
      assert.deepEqual(added.map(({ event }) => event).sort(), [
        'ContainsFullScreenElementChanged', 'DownloadStarting', 'MoveFocusRequested', 'NavigationStarting', 'NewWindowRequested',
        'ProcessFailed', 'WebResourceRequested', 'WindowCloseRequested',
      ]);
      assert.deepEqual(engine.calls('handler removed').map(({ referencesLeft }) => referencesLeft), Array(8).fill(0),
                       'the engine held the last reference');
      assert.deepEqual(engine.calls('handler dropped'), [], 'none left for the closed web view to drop');
      assert.deepEqual(engine.calls('process detach').map(({ live }) => live), [{}], 'no object of the engine\'s left');
      assertSoundCalls();
    });
  });

  for (const [theme, appsUseLightTheme, scheme] of [['dark', 0, 2], ['light', 1, 1]]) {
    it(`asks for the ${theme} colour scheme in a ${theme} window`, async () => {
      await bed.setRegistry([registry.appsUseLightTheme(appsUseLightTheme)]);
      const app = start();
      try {
        await engine.waitFor('controller ready', { app });
        assert.deepEqual(engine.calls('Profile.put_PreferredColorScheme').map(({ value }) => value), [scheme]);
        await closeByPage(app);
      } finally {
        await app.stop();
        await bed.setRegistry([registry.appsUseLightTheme(1)]);
      }
    });
  }

  it('on an older runtime, applies the settings it has and logs the ones it has not', async () => {
    const app = start({ TARION2_STAND_IN_LACKS: olderRuntimeLacks });
    try {
      await engine.waitFor('controller ready', { app });
      const expected = Object.fromEntries(Object.entries(settings).filter(([name]) => !settingsOfOlderRuntimes.includes(name)));
      assert.deepEqual(settingsApplied(engine), expected);
      assert.deepEqual(engine.calls('Profile.put_PreferredColorScheme'), []);
      assert.equal(engine.calls('WebView.Navigate').length, 1, 'the page still opens');
      const log = debugLog(app);
      for (const setting of ['general autofill', 'pinch zoom', 'swipe navigation']) {
        assert.ok(log.includes(`this engine has no setting for ${setting}; left as it is`), log.join('\n'));
      }
      assert.ok(log.includes('this engine has no profile for the preferred colour scheme; left as it is'), log.join('\n'));
      await closeByPage(app);
      assertSoundCalls();
    } finally {
      await app.stop();
    }
  });

  // The page's saves are the engine's downloads, which it writes and names by itself: the
  // program only watches them, and closing the window while one runs waits for it, hidden.
  describe('saves and closing the window', () => {
    const SAVED = '파일을 저장했습니다: ';
    const NOT_SAVED = '파일을 저장하지 못했습니다: ';
    const NO_SPACE = '저장할 공간이 부족합니다';
    const fileNoSpace = 3; // COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE
    const name = 'SAVE01.sav';
    const downloadsFolder = `C:\\users\\${userInfo().username}\\Downloads`;

    const windowShown = async () => (await bed.windows(image)).some((w) => w.title === 'tarion2' && w.visible);
    const closeBox = async (app) => bed.probe('close', (await bed.waitForWindow(image, 'tarion2')).handle).then(() => app);

    // Starts a download as the page's save does, and checks the program left it to the engine.
    async function download() {
      const decided = (await engine.send('download', name)).find(({ call }) => call === 'DownloadStarting decided');
      assert.deepEqual(decided, { ...decided, raised: true, cancelSet: false, resultFilePathSet: false, handledSet: false,
                                  engineShowsItsDownloadUi: true, path: `${downloadsFolder}\\${name}` });
      return decided.download;
    }

    for (const [what, play] of [
      ['closed while a save is written: the window hides and the program runs on; once saved, it ends with 0', async (app) => {
        const id = await download();
        await engine.send('download-progress', id, 1024);
        await closeBox(app);
        await logged(app, 'the window is hidden until its saves end');
        assert.equal(await windowShown(), false);
        assert.equal(app.child.exitCode, null, 'still running');
        const written = (await engine.send('download-complete', id)).find(({ call }) => call === 'download written');
        assert.equal(written.written, true, 'the engine, not torn down, finished it');
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
      }],
      ['closed while a save is written, then the disk is full: the window comes back with why; closing again closes it', async (app) => {
        const id = await download();
        await closeBox(app);
        await logged(app, 'the window is hidden until its saves end');
        await engine.send('download-interrupt', id, fileNoSpace);
        await logged(app, 'the window is shown again');
        const shown = await shownNotice(bed);
        assert.deepEqual({ text: shown?.text, buttons: shown?.buttons }, { text: `${NOT_SAVED}${name} (${NO_SPACE})`, buttons: ['닫기'] });
        await closeBox(app);
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
      }],
      ['a save finished with the window open: told where it went; the window stays', async (app) => {
        const id = await download();
        await engine.send('download-complete', id);
        await logged(app, 'the engine saved ');
        const shown = await shownNotice(bed);
        assert.deepEqual({ text: shown?.text, buttons: shown?.buttons }, { text: `${SAVED}${downloadsFolder}\\${name}`, buttons: ['닫기'] });
        await bed.probe('click', shown.window.handle, '닫기');
        assert.equal(await shownNotice(bed), null, 'closed by its button');
        await closeByPage(app);
      }],
      ['no save: closing closes at once', async (app) => {
        await closeBox(app);
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
        assert.equal(debugLog(app).includes('the window is hidden until its saves end'), false);
      }],
    ]) {
      it(what, async () => {
        const app = start();
        try {
          await engine.waitFor('controller ready', { app });
          await play(app);
          assert.deepEqual(engine.calls('process detach').map(({ live }) => live), [{}], 'no object of the engine\'s left');
          assertSoundCalls();
        } finally {
          await app.stop();
        }
      });
    }

    it('on a runtime that does not tell its downloads (no ICoreWebView2_4): says so, and closing closes at once', async () => {
      const app = start({ TARION2_STAND_IN_LACKS: '20d02d59-6df2-42dc-bd06-f98a694b1302' });
      try {
        await engine.waitFor('controller ready', { app });
        const decided = (await engine.send('download', name)).find(({ call }) => call === 'DownloadStarting decided');
        assert.equal(decided.raised, false);
        await closeBox(app);
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
        assert.ok(debugLog(app).includes('this engine does not tell its downloads: closing the window does not wait for saves'));
        assertSoundCalls();
      } finally {
        await app.stop();
      }
    });
  });

  it('discards the window without asking the engine when the data folder cannot be made', async () => {
    const dataFolder = join(localAppData, appId);
    rmSync(dataFolder, { recursive: true, force: true });
    writeFileSync(dataFolder, 'a file where the folder belongs');
    const app = start();
    try {
      assert.deepEqual(await app.exitWithin(30000), { code: 0, signal: null });
      assert.deepEqual(engine.allCalls(), []);
      assert.ok(debugLog(app).some((line) => line.startsWith(`cannot create the data folder C:\\users\\${userInfo().username}\\AppData\\Local\\${appId}: `)),
                debugLog(app).join('\n'));
    } finally {
      await app.stop();
      rmSync(dataFolder, { force: true });
    }
  });

  it('makes the data folder with its parents when the local application-data folder is missing', async () => {
    const saved = `${localAppData}.saved`;
    renameSync(localAppData, saved);
    const app = start();
    try {
      await engine.waitFor('controller ready', { app });
      assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal')[0].dataFolderExists, true);
      assert.ok(existsSync(join(localAppData, appId)));
      await closeByPage(app);
    } finally {
      await app.stop();
      rmSync(localAppData, { recursive: true, force: true });
      renameSync(saved, localAppData);
    }
  });

  // Each registers the stand-in its way; the program must find it.
  const registeredFor = (root, view) => () => bed.setRegistry([...noRuntime, engine.registration({ root, view })]);
  for (const [what, register, check = () => {}] of [
    ['finds a runtime registered for the machine', registeredFor('HKEY_LOCAL_MACHINE', 'native')],
    ['finds a runtime registered for the machine by a 32-bit installer', registeredFor('HKEY_LOCAL_MACHINE', 'wow64')],
    ['finds a runtime whose registration was written without its terminating NUL', async () => {
      await bed.setRegistry(noRuntime);
      const { key, name } = engine.registration();
      await bed.probe('store-unterminated', key.replace(/^HKEY_CURRENT_USER\\/, ''), name, engine.folder);
    }],
    ['passes over registrations it cannot use (a number, a folder without a version) for the next one',
     () => bed.setRegistry([...noRuntime, { ...engine.registration(), type: 'dword', value: 1 },
                            engine.registration({ root: 'HKEY_LOCAL_MACHINE', view: 'wow64' }),
                            { ...engine.registration({ root: 'HKEY_LOCAL_MACHINE', view: 'native' }), value: 'C:\\' }]),
     (app) => assert.ok(debugLog(app).includes('passing over the engine at C:: not a usable version'), debugLog(app).join('\n'))],
  ]) {
    it(what, async () => {
      await register();
      const app = start();
      try {
        await engine.waitFor('controller ready', { app });
        check(app);
        await closeByPage(app);
      } finally {
        await app.stop();
        await bed.setRegistry([...noRuntime, engine.registration()]);
      }
    });
  }
});
