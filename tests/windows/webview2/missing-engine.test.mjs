// The real tarion2.exe under Wine, with nothing beside it and no usable WebView2 runtime: the
// missing-engine dialog, its link, its dismissal and the end of the program.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startBed, program, registry } from '../wine.mjs';
import { pixelShare } from '../screen.mjs';
import { debugLog, installStandIn, noRuntime, withDebugLog } from './engine.mjs';

const image = 'tarion2.exe';
const downloadPage = 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/';
const content =
  'Could not find the WebView2 Runtime.\n' +
  '\n' +
  `Make sure it is installed or download it from <a href="${downloadPage}">${downloadPage}</a>\n` +
  '\n' +
  'You may have it installed on another user account, but it is not available for this one.\n';

// Share of the dialog's pixels that are the error icon's red (Wine draws it as a red disc;
// the warning icon is yellow, the information icon blue).
const redShare = (bed, rect) => pixelShare(bed, rect, ([red, green, blue]) => red > 150 && green < 90 && blue < 90);

describe('without a usable WebView2 runtime', { timeout: 280000 }, () => {
  let bed;
  before(async () => {
    bed = await startBed();
    await bed.setRegistry(noRuntime);
  });
  after(() => bed?.close());

  // Starts the program, waits for its dialog and returns both.
  async function startWithoutEngine() {
    const app = bed.launch(program, { env: withDebugLog });
    try {
      return { app, dialog: await bed.waitForWindow(image, 'Error') };
    } catch (error) {
      await app.stop();
      throw new Error(`${error.message}; the program's stderr:\n${app.stderr.slice(-2000)}`);
    }
  }

  // After the dialog the program has no window left and ends as a closed window does.
  async function assertEndsAfterDialog(app) {
    assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
    assert.deepEqual((await bed.windows(image)).filter((window) => window.visible), []);
  }

  it('shows the error dialog: no owner, title "Error", the error icon, the text with its link, one OK button', async () => {
    const { app, dialog } = await startWithoutEngine();
    try {
      assert.equal(dialog.title, 'Error');
      assert.equal(dialog.owner, 0, 'no owner window');
      assert.deepEqual(dialog.children.filter((child) => child.visible).map(({ className, text }) => ({ className, text })), [
        { className: 'Static', text: '' }, // the icon, no main instruction
        { className: 'SysLink', text: content },
        { className: 'Button', text: 'OK' },
      ]);
      assert.ok(redShare(bed, dialog.rect) > 0.005, 'the red error icon is drawn');
      assert.ok(debugLog(app).includes('no usable WebView2 runtime is installed for this user'), debugLog(app).join('\n'));
      await bed.probe('keys', dialog.handle, 'Return');
      await assertEndsAfterDialog(app);
    } finally {
      await app.stop();
    }
  });

  it('opens the download page with the default browser when the link is activated, and stays open', async () => {
    const opened = join(bed.prefix, 'opened-address');
    const browser = join(bed.prefix, 'stand-in-browser.sh');
    writeFileSync(browser, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
    chmodSync(browser, 0o755);
    await bed.setRegistry([registry.browsers(browser)]);
    const { app, dialog } = await startWithoutEngine();
    try {
      // OK has the focus; the link is the next control.
      await bed.probe('keys', dialog.handle, 'Tab', 'Return');
      for (const end = Date.now() + 20000; !existsSync(opened) && Date.now() < end;) await sleep(100);
      assert.equal(existsSync(opened) && readFileSync(opened, 'utf8'), downloadPage);
      const still = (await bed.windows(image)).find((window) => window.handle === dialog.handle);
      assert.equal(still?.visible, true, 'the dialog is still open');
      assert.equal(app.child.exitCode, null);
      await bed.probe('keys', dialog.handle, 'alt+F4');
      await assertEndsAfterDialog(app);
    } finally {
      await app.stop();
      rmSync(opened, { force: true });
    }
  });

  // Escape is not among them: Wine 8's task dialog ignores it even with cancellation allowed
  // (TDF_ALLOW_DIALOG_CANCELLATION, which the program sets); on Windows it closes the dialog.
  for (const [how, keys] of [['OK (Return)', ['Return']], ['OK (space)', ['space']], ['Alt+F4', ['alt+F4']]]) {
    it(`closes by ${how}, and then the program ends with 0`, async () => {
      const { app, dialog } = await startWithoutEngine();
      try {
        await bed.probe('keys', dialog.handle, ...keys);
        await assertEndsAfterDialog(app);
      } finally {
        await app.stop();
      }
    });
  }

  for (const [what, install, reason] of [
    ['a runtime older than 86.0.616.0', { version: '85.0.564.70' }, /passing over the engine at .*85\.0\.564\.70: not a usable version/],
    ['a registered runtime without its library', { version: '120.0.2210.91', withLibrary: false },
     /passing over the engine at .*120\.0\.2210\.91: .*EmbeddedBrowserWebView\.dll is missing/],
  ]) {
    it(`shows the dialog for ${what}, and never calls into it`, async () => {
      const engine = installStandIn(bed, install);
      await bed.setRegistry([...noRuntime, engine.registration()]);
      const { app, dialog } = await startWithoutEngine();
      try {
        assert.match(debugLog(app).join('\n'), reason);
        await bed.probe('keys', dialog.handle, 'Return');
        await assertEndsAfterDialog(app);
        assert.deepEqual(engine.allCalls(), []);
      } finally {
        await app.stop();
        await bed.setRegistry(noRuntime);
      }
    });
  }
});
