// The real program under Xvfb: its window, the page it serves, its keys and how it closes.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import {
  appId, engineProcesses, fakePortal, makeHome, launch, waitForWindow, windowsTitled, windowSize, property, xdotool,
  closeWindow, capture, capturePainted, waitForCapture, waitFor, sameImage, shareOfColour,
} from './app.mjs';

const pagePath = join(process.env.TARION2_SOURCE_DIR, 'web', 'index.html');

// Runs in the page after every load; `fresh` tells whether the page's script state is new.
const pageReport = `
  const fresh = window.tarion2ProbeMark === undefined;
  window.tarion2ProbeMark = true;
  const response = await fetch('/no/such/page?q=1#f');
  return JSON.stringify({ fresh, url: location.href, title: document.title, status: response.status,
                          headers: [...response.headers], body: await response.text() });`;

describe('the main window', { timeout: 240000 }, () => {
  let home;
  let app;
  let window;

  before(async () => {
    home = makeHome();
    app = launch({ env: home.env, script: pageReport });
    window = await app.waitForWindow('tarion2');
    await app.waitForProbe('result');
    restPointer();
  });

  // Keys go to the focused window; the pointer rests on the page's plain margin, away from
  // anything that changes under it.
  function restPointer() {
    xdotool('windowfocus', '--sync', window);
    xdotool('mousemove', '--window', window, '30', '500');
  }

  after(async () => {
    await app?.stop();
    home?.remove();
  });

  it('is titled tarion2, 800 × 600, with the identifier as class and the 32 × 32 icon', () => {
    assert.deepEqual(windowsTitled('tarion2'), [window], 'exactly one visible window');
    assert.match(property(window, 'WM_NAME'), /= "tarion2"$/m);
    assert.match(property(window, '_NET_WM_NAME'), /= "tarion2"$/m, 'the page title never replaces it');
    assert.match(property(window, 'WM_CLASS'), new RegExp(`= "${appId}", "${appId}"$`, 'm'));
    assert.deepEqual(windowSize(window), { width: 800, height: 600 });
    const icons = property(window, '_NET_WM_ICON').match(/Icon \((\d+) x (\d+)\)/g);
    assert.deepEqual(icons, ['Icon (32 x 32)']);
  });

  it('keeps its profile in the data folder named after the identifier', () => {
    assert.ok(existsSync(join(home.env.XDG_DATA_HOME, appId)));
  });

  it('serves every path of app://localhost from the store with only the two headers', () => {
    const report = JSON.parse(app.probeLines('result')[0]);
    assert.equal(report.url, 'app://localhost/index.html');
    assert.equal(report.status, 200);
    assert.deepEqual(report.headers, [['access-control-allow-origin', 'app://localhost'],
                                      ['content-type', 'text/html']]);
    assert.equal(report.body, readFileSync(pagePath, 'utf8'), 'an unknown path gets the editor page');
    assert.notEqual(report.title, 'tarion2', 'the page has a title of its own, which the window ignores');
  });

  it('shows the pink page with its heading', async () => {
    const image = await capturePainted(window);
    capture(window, join(process.env.TARION2_BUILD_DIR, 'tests', 'gui', 'main-window.png'));
    assert.ok(shareOfColour(image, '#FFB6C1') > 0.2, 'the pink background fills the page');
    const headingBand = { x: 100, y: 20, width: 600, height: 70 };
    assert.ok(shareOfColour(image, '#E8829A', headingBand) > 0.03, 'the heading is painted at the top');
  });

  it('has the standard context menu without developer tools', async () => {
    const menusBefore = app.probeLines('menu').length;
    xdotool('mousemove', '--window', window, '400', '300');
    xdotool('click', '3');
    const [menu] = (await app.waitForProbe('menu', menusBefore + 1)).slice(menusBefore);
    xdotool('key', 'Escape');
    restPointer();
    assert.match(menu, /Reload/, `the engine's own menu: ${menu}`);
    assert.doesNotMatch(menu, /Inspect/i);
  });

  for (const key of ['F5', 'ctrl+r']) {
    it(`${key} reloads the page from the store, back to its initial state`, async () => {
      const initial = await capturePainted(window);
      const loads = app.probeLines('loaded').length;
      xdotool('key', 'ctrl+a'); // select everything: a change any page shows
      await waitForCapture(window, (image) => !sameImage(image, initial), 'the selection');

      xdotool('key', key);
      const [url] = (await app.waitForProbe('loaded', loads + 1)).slice(loads);
      const results = await app.waitForProbe('result', loads + 1);
      assert.equal(url, 'app://localhost/index.html');
      assert.equal(JSON.parse(results[loads]).fresh, true, 'the script state starts over');
      await waitForCapture(window, (image) => sameImage(image, initial), 'the page as before, without the selection');
    });
  }

  it('Ctrl+F opens a find bar that Escape closes', async () => {
    const initial = await capturePainted(window);
    xdotool('key', 'ctrl+f');
    xdotool('type', 'no such text');
    await waitForCapture(window, (image) => !sameImage(image, initial), 'the find bar');
    xdotool('key', 'Escape');
    await waitForCapture(window, (image) => sameImage(image, initial), 'the page without the find bar');
  });

  it('Ctrl+P opens the print dialog', async () => {
    xdotool('key', 'ctrl+p');
    const dialog = await waitForWindow('Print');
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', 'Escape');
    await waitFor(() => windowsTitled('Print').length === 0, 'the print dialog closing');
    restPointer();
  });

  it('ends the program with exit code 0 when closed', async () => {
    closeWindow(window);
    assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    assert.deepEqual(windowsTitled('tarion2'), []);
  });
});

describe('on a scaled desktop', { timeout: 60000 }, () => {
  it('the 800 × 600 logical pixels take twice as many physical pixels at scale 2', async () => {
    const home = makeHome();
    const app = launch({ env: { ...home.env, GDK_SCALE: '2' } });
    try {
      assert.deepEqual(windowSize(await app.waitForWindow('tarion2')), { width: 1600, height: 1200 });
    } finally {
      await app.stop();
      home.remove();
    }
  });
});

describe('each start', { timeout: 120000 }, () => {
  // Every start opens a window of its own: the application takes no name on the session bus
  // and needs none, so it runs with no session bus too.
  for (const [how, windows, command, env] of [
    ['twice on one session bus', 2, (argv) => [...argv.slice(0, -1), 'sh', '-c', '"$0" & "$0"; wait', argv.at(-1)],
     () => ({})],
    ['with no session bus at all', 1, (argv) => argv.slice(argv.indexOf('--') + 1),
     (home) => ({ DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home.root, 'no-bus')}` })],
  ]) {
    it(`opens a window of its own, started ${how}, and ends when it is closed`, async () => {
      const home = makeHome();
      const app = launch({ env: { ...home.env, ...env(home) }, command });
      try {
        await waitFor(() => windowsTitled('tarion2').length === windows, `${windows} window(s)`, 60000);
        assert.equal(engineProcesses(app.child.pid, 'tarion2').length, windows, 'each in a program of its own');
        for (const window of windowsTitled('tarion2')) closeWindow(window);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});

describe('closing from the page', { timeout: 60000 }, () => {
  it("window.close() ends the program with exit code 0", async () => {
    const home = makeHome();
    const app = launch({ env: home.env, script: 'window.close(); return "closing";' });
    try {
      await app.waitForWindow('tarion2');
      assert.deepEqual(await app.exitWithin(30000), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });
});

describe('the colour scheme', { timeout: 300000 }, () => {
  // The preference as GSettings keeps it (its key file here) and as the settings portal gives
  // it (1 dark, 2 light, 0 none; contrast 1 high; "-" a portal that lacks the key).
  function writeSettings(home, { scheme, highContrast }) {
    const file = join(home.env.XDG_CONFIG_HOME, 'glib-2.0', 'settings', 'keyfile');
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n\n` +
                        `[org/gnome/desktop/a11y/interface]\nhigh-contrast=${highContrast}\n`);
  }
  // The page's view; with `waitForChange` it says when it listens for a change and answers
  // only once the preference changes.
  const pageScheme = (waitForChange) => `
    const query = matchMedia('(prefers-color-scheme: dark)');
    if (${waitForChange}) {
      const changed = new Promise((done) => query.addEventListener('change', done, { once: true }));
      window.webkit.messageHandlers.tarion2Probe.postMessage('listening');
      await changed;
    }
    return query.matches ? 'dark' : 'light';`;

  async function schemeSeen({ settings, portal, change }) {
    const home = makeHome();
    writeSettings(home, settings);
    const command = portal ? (argv) => [...argv.slice(0, -1), fakePortal, portal.scheme, portal.contrast, '--', argv.at(-1)]
                           : undefined;
    const app = launch({ env: { ...home.env, GSETTINGS_BACKEND: 'keyfile' }, script: pageScheme(Boolean(change)), command });
    try {
      if (change) assert.deepEqual(await app.waitForProbe('message'), ['listening']);
      if (change?.settings) writeSettings(home, change.settings);
      if (change?.portal) app.tell(change.portal);
      return (await app.waitForProbe('result'))[0];
    } finally {
      await app.stop();
      home.remove();
    }
  }

  const light = { scheme: 'default', highContrast: false };
  const dark = { scheme: 'prefer-dark', highContrast: false };
  for (const [name, setup, expected] of [
    ['GSettings prefers dark', { settings: dark }, 'dark'],
    ['GSettings prefers dark under high contrast', { settings: { ...dark, highContrast: true } }, 'light'],
    ['GSettings prefers light', { settings: { ...dark, scheme: 'prefer-light' } }, 'light'],
    ['GSettings has no preference', { settings: light }, 'light'],
    ['the portal prefers dark over GSettings', { settings: light, portal: { scheme: '1', contrast: '0' } }, 'dark'],
    ['the portal prefers light over GSettings', { settings: dark, portal: { scheme: '2', contrast: '0' } }, 'light'],
    ['the portal prefers dark under high contrast', { settings: light, portal: { scheme: '1', contrast: '1' } }, 'light'],
    ['the portal prefers dark and lacks the contrast key', { settings: light, portal: { scheme: '1', contrast: '-' } }, 'dark'],
    ['GSettings changes to dark while running', { settings: light, change: { settings: dark } }, 'dark'],
    ['the portal changes to dark while running',
     { settings: light, portal: { scheme: '0', contrast: '0' }, change: { portal: 'color-scheme 1' } }, 'dark'],
    ['the portal turns high contrast on while running',
     { settings: light, portal: { scheme: '1', contrast: '0' }, change: { portal: 'contrast 1' } }, 'light'],
  ]) {
    it(`is ${expected} when ${name}`, async () => {
      assert.equal(await schemeSeen(setup), expected);
    });
  }
});
