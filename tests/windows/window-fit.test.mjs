// The window on screens too small for 800 × 600 at their scale (the Win32 shell's test build,
// as in window.test.mjs): it keeps that size where it fits the work area, the screen less the
// taskbar, and is shrunk into it where it does not. The taskbar is played by the work area
// the X root window announces (_NET_WORKAREA), which Wine takes as the monitor's work area.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startBed, registry, shellTest } from './wine.mjs';

const image = 'tarion2-shell-test.exe';
const taskbar = 40;

// Screens and scales players have; each with the taskbar at the bottom unless said otherwise.
const screens = [
  { screen: '1366x768', runs: [{ dpi: 120 }, { dpi: 144 }, { dpi: 120, taskbarAtTop: true }] },
  { screen: '1920x1200', runs: [{ dpi: 192 }, { dpi: 96 }] },
];

for (const { screen, runs } of screens) {
  describe(`on a ${screen} screen`, { timeout: 240000 }, () => {
    const [width, height] = screen.split('x').map(Number);
    let bed;
    before(async () => { bed = await startBed({ screen }); });
    after(() => bed?.close());

    for (const { dpi, taskbarAtTop = false } of runs) {
      const scale = `${(dpi / 96) * 100} %`;
      it(`at ${scale}${taskbarAtTop ? ', the taskbar at the top' : ''}: 800 × 600 where it fits, else shrunk into the work area`, async () => {
        const workArea = { x: 0, y: taskbarAtTop ? taskbar : 0, width, height: height - taskbar };
        execFileSync('xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
                               [workArea.x, workArea.y, workArea.width, workArea.height].join(', ')],
                     { env: { ...process.env, DISPLAY: bed.display } });
        await bed.setRegistry([registry.logPixels(dpi)]);
        bed.restart(); // the scale and the work area are read once a session
        const app = bed.launch(shellTest);
        try {
          const window = await bed.waitForWindow(image, 'tarion2');
          assert.deepEqual(window.workArea, workArea);
          const wanted = { width: Math.round((800 * dpi) / 96), height: Math.round((600 * dpi) / 96) };
          const frame = { width: window.rect.width - window.client.width, height: window.rect.height - window.client.height };
          assert.deepEqual({ width: window.rect.width, height: window.rect.height }, {
            width: Math.min(wanted.width + frame.width, workArea.width),
            height: Math.min(wanted.height + frame.height, workArea.height),
          }, `the logical size is kept where it fits: ${wanted.width} × ${wanted.height} and the frame`);
          assert.ok(window.rect.x >= workArea.x && window.rect.x + window.rect.width <= workArea.x + workArea.width &&
                    window.rect.y >= workArea.y && window.rect.y + window.rect.height <= workArea.y + workArea.height,
                    `inside the work area: ${JSON.stringify(window.rect)}`);
        } finally {
          await app.stop();
        }
      });
    }
  });
}
