// The real program when it cannot start: no display, no engine (or no engine module).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  program, engineModule, makeHome, launch, windowsTitled, property, xdotool, closeWindow, capture,
  waitForCapture, waitFor, shareOfColour,
} from './app.mjs';

describe('without a display', () => {
  it('exits with 101 and says that running the application failed, and why', async () => {
    const home = makeHome();
    const app = launch({ env: { ...home.env, DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    try {
      assert.deepEqual(await app.exitWithin(), { code: 101, signal: null });
      assert.match(app.stderr, /^running the application failed: cannot open a display\b.*DISPLAY/m);
    } finally {
      home.remove();
    }
  });
});

describe('without WebKitGTK', { timeout: 120000 }, () => {
  const webkit = /libwebkit2gtk-4\.1\.so\.0 => (\S+)/.exec(execFileSync('ldd', [engineModule], { encoding: 'utf8' }))?.[1];
  // A private mount namespace in which the engine library is an empty file.
  const canHideEngine = spawnSync('unshare', ['-m', 'true']).status === 0;
  const skip = canHideEngine ? false : 'no private mount namespace here (needs root), so the engine cannot be hidden';
  const hiding = (library) => (argv) =>
    ['unshare', '-m', '--', 'sh', '-c', 'mount --bind /dev/null "$0" && exec "$@"', library, ...argv];
  const withoutEngine = hiding(webkit);

  it('the program itself does not need the engine to start', () => {
    const needed = execFileSync('readelf', ['-d', program], { encoding: 'utf8' });
    assert.doesNotMatch(needed, /webkit|javascriptcore|soup/i);
  });

  // Keys go to the focused dialog as real key presses: sent to the dialog's window, the key's
  // release would be addressed to a window the press has already destroyed.
  for (const [how, dismiss] of [
    ['its close box', (dialog) => closeWindow(dialog)],
    ['Escape', () => xdotool('key', 'Escape')],
    ['its OK button', () => xdotool('key', 'Return')],
  ]) {
    it(`shows the error dialog, closed by ${how}, and then the program ends`, { skip }, async () => {
      const home = makeHome();
      const app = launch({ env: home.env, command: withoutEngine });
      try {
        const dialog = await app.waitForWindow('Error');
        assert.match(property(dialog, '_NET_WM_NAME'), /= "Error"$/m);
        if (how === 'Escape') capture(dialog, join(process.env.TARION2_BUILD_DIR, 'tests', 'gui', 'missing-engine.png'));
        xdotool('windowfocus', '--sync', dialog);
        dismiss(dialog);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
        assert.deepEqual(windowsTitled('Error'), []);
        assert.deepEqual(windowsTitled('tarion2'), []);
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }

  // The engine module is the program's own: a missing or broken one is no reason to install WebKitGTK.
  for (const [missing, command, text] of [
    ['the WebKitGTK runtime', withoutEngine,
     /^Error\|Could not find the WebKitGTK runtime\.\|\|Make sure it is installed or download it from https:\/\/webkitgtk\.org\/\|/],
    ['the program\'s engine module', hiding(engineModule),
     new RegExp(`^Error\\|Could not load the program's engine module\\.\\|\\|It was looked for at ${engineModule}: .+\\|`)],
  ]) {
    it(`says in the dialog that ${missing} is what is missing`, { skip }, async () => {
      const home = makeHome();
      const app = launch({ env: home.env, command });
      try {
        const [dialog] = await app.waitForProbe('dialog');
        assert.match(dialog, text);
        closeWindow(await app.waitForWindow('Error'));
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }

  it('opens the download page with the default handler and stays open', { skip }, async () => {
    const home = makeHome();
    // A stand-in browser registered as the desktop's handler for https links.
    const opened = join(home.root, 'opened-address');
    const applications = join(home.env.XDG_DATA_HOME, 'applications');
    mkdirSync(applications, { recursive: true });
    writeFileSync(join(applications, 'stand-in-browser.desktop'),
                  `[Desktop Entry]\nType=Application\nName=Stand-in browser\n` +
                  `Exec=sh -c 'printf %s "$1" > ${opened}' sh %u\nMimeType=x-scheme-handler/https;\n`);
    writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
                  '[Default Applications]\nx-scheme-handler/https=stand-in-browser.desktop\n');
    const app = launch({ env: home.env, command: withoutEngine });
    try {
      const dialog = await app.waitForWindow('Error');
      const link = await findLink(dialog);
      xdotool('mousemove', '--window', dialog, String(link.x), String(link.y));
      xdotool('click', '1');
      await waitFor(() => existsSync(opened) && readFileSync(opened, 'utf8'), 'the stand-in browser');
      assert.equal(readFileSync(opened, 'utf8'), 'https://webkitgtk.org/');
      assert.deepEqual(windowsTitled('Error'), [dialog], 'the dialog is still open');
      closeWindow(dialog);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });
});

// The middle of the link: the widest run of link-blue pixels in the dialog.
async function findLink(dialog) {
  const image = await waitForCapture(dialog, (picture) => shareOfColour(picture, linkBlue, { tolerance: 40 }) > 0, 'the link');
  let sumX = 0;
  let sumY = 0;
  let count = 0;
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      if (shareOfColour(image, linkBlue, { x, y, width: 1, height: 1, tolerance: 40 }) === 1) {
        sumX += x;
        sumY += y;
        count++;
      }
    }
  }
  return { x: Math.round(sumX / count), y: Math.round(sumY / count) };
}

const linkBlue = '#1B6ACB'; // GTK's default link colour
