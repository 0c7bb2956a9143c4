// The Win32 shell under Wine, in a test build that hands the window to a recording stand-in
// for the web view (helpers/recording_web_view.cpp): the window, its icon, what the web view
// is told, and how the program ends.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pngPixels } from '../packaging/png.mjs';
import { startBed, registry, shellTest } from './wine.mjs';

const image = 'tarion2-shell-test.exe';
const appId = process.env.TARION2_APP_ID;

// The view's report when the shell hands it the window.
async function created(app) {
  const [line] = await app.waitForLines('view: created ');
  return JSON.parse(line);
}

// FNV-1a over the pixels as blue, green, red, alpha, rows from the top (as the stand-in reads
// the icon back).
function digest({ rgba }) {
  let hash = 14695981039346656037n;
  for (let at = 0; at < rgba.length; at += 4) {
    for (const byte of [rgba[at + 2], rgba[at + 1], rgba[at], rgba[at + 3]]) {
      hash = ((hash ^ BigInt(byte)) * 1099511628211n) & 0xffffffffffffffffn;
    }
  }
  return hash.toString(16).padStart(16, '0');
}

describe('the main window', { timeout: 240000 }, () => {
  let bed;
  before(async () => { bed = await startBed(); });
  after(() => bed?.close());

  for (const [dpi, client] of [[96, { width: 800, height: 600 }], [144, { width: 1200, height: 900 }]]) {
    it(`at ${dpi} DPI: "tarion2", a client area of ${client.width} × ${client.height}, shown before the web view comes`, async () => {
      await bed.setRegistry([registry.logPixels(dpi)]);
      bed.restart();
      const app = bed.launch(shellTest);
      try {
        const window = await bed.waitForWindow(image, 'tarion2');
        assert.equal(window.className, appId);
        assert.deepEqual(window.client, client);
        assert.equal(window.dpi, dpi);
        assert.equal(window.dpiAwareness, 2, 'per-monitor DPI aware');
        assert.equal(window.minimized, false);
        assert.equal(window.owner, 0);
        assert.deepEqual(await bed.windows(image).then((all) => all.filter((w) => w.visible).map((w) => w.title)), ['tarion2'],
                         'one window');
        const view = await created(app);
        assert.deepEqual({ title: view.title, label: view.label, startPage: view.startPage, visible: view.visible, client: view.client },
                         { title: 'tarion2', label: 'main', startPage: '/index.html', visible: true, client });
      } finally {
        await app.stop();
      }
    });
  }

  it('has the 32 × 32 icon of the icon set as its small icon, and no big or class icon', async () => {
    const app = bed.launch(shellTest);
    try {
      const view = await created(app);
      const png = pngPixels(readFileSync(join(process.env.TARION2_SOURCE_DIR, 'icons', '32x32.png')));
      assert.deepEqual(view.smallIcon, { width: 32, height: 32, bitsPerPixel: 32, digest: digest(png) });
      assert.equal(view.bigIcon, null);
      assert.equal(view.classIcon, null);
      assert.equal(view.classSmallIcon, null);
    } finally {
      await app.stop();
    }
  });

  it('tells the web view its size after every resize but a minimise, its moves and the focus', async () => {
    const app = bed.launch(shellTest);
    try {
      const { handle } = await bed.waitForWindow(image, 'tarion2');
      await created(app);
      // Resolves with the next report of that kind after `act`.
      const next = async (kind, act) => {
        const count = app.lines(`view: ${kind}`).length + 1;
        await act();
        return (await app.waitForLines(`view: ${kind}`, { count }))[count - 1];
      };
      assert.equal(await next('fit ', () => bed.probe('resize', handle, 640, 480)), '{"width":640,"height":480}');
      await next('moved', () => bed.probe('move', handle, 40, 50));
      const before = app.lines('view: ').length;
      assert.equal(await next('fit ', async () => {
        await bed.probe('show', handle, 'minimize');
        await bed.probe('show', handle, 'restore');
      }), '{"width":640,"height":480}');
      const reports = app.lines('view: ').slice(before);
      assert.deepEqual(reports.filter((line) => line.startsWith('fit ')), ['fit {"width":640,"height":480}'],
                       'one fit, after the restore: none for the minimise');
      assert.ok(reports.includes('focus'), `the focus goes back to the web view: ${reports}`);
    } finally {
      await app.stop();
    }
  });

  for (const [how, close] of [
    ['WM_CLOSE (as from the close box or the system menu)', (handle) => bed.probe('close', handle)],
    ['Alt+F4', (handle) => bed.probe('keys', handle, 'alt+F4')],
  ]) {
    it(`closed by ${how}, ends the program with 0 without asking`, async () => {
      const app = bed.launch(shellTest);
      try {
        const { handle } = await bed.waitForWindow(image, 'tarion2');
        await close(handle);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        assert.deepEqual(await bed.windows(image), []);
      } finally {
        await app.stop();
      }
    });
  }

  it('is discarded when the web view cannot come up, and the program ends with 0', async () => {
    const app = bed.launch(shellTest, { env: { TARION2_TEST_VIEW: 'missing' } });
    try {
      await created(app);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      assert.equal(app.stderr.replace(/^view: .*\r?\n/gm, ''), '', 'nothing on standard error');
    } finally {
      await app.stop();
    }
  });
});
