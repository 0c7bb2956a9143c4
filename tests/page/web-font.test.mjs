// The web font never holds up the editor: while the font service keeps its style sheet back the
// form is built and shown in the fallback font, and once the sheet and its faces arrive the
// text takes Noto Sans KR with the style otherwise as it was. Needs to hold requests back, which
// only the Chromium driver can; bench/ measures the same in the program's WebKit view.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { chromium } from 'playwright-core';
import { engineName } from './engine.mjs';
import { editorPageUrl } from './engines/page-url.mjs';

const FONT_FILE = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
const FACE_URL = 'https://fonts.gstatic.com/s/notosanskr/test.ttf';
const SHEET = ['400', '700', '900'].map(weight => `@font-face { font-family: 'Noto Sans KR'; font-weight: ${weight}; `
  + `font-display: swap; src: url(${FACE_URL}) format('truetype'); }`).join('\n');

const NAME = 'the editor shows at once while the web font\'s style sheet is held back, and takes the font when it comes';

if (engineName !== 'chromium') {
  console.log(`"${NAME}" is not run in ${engineName}: its driver cannot hold a request back; `
    + 'bench/run.sh measures the page without the font service in the program\'s own view');
} else {
  test(NAME, { timeout: 60000 }, async () => {
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    try {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
      let releaseSheet;
      const sheetRequested = new Promise(resolve => {
        page.route(/^https:\/\/fonts\.googleapis\.com\//, route => {
          releaseSheet = () => route.fulfill({ contentType: 'text/css', body: SHEET });
          resolve();
        });
      });
      await page.route(FACE_URL, route => route.fulfill({ contentType: 'font/ttf', body: readFileSync(FONT_FILE) }));
      await page.goto(editorPageUrl(), { waitUntil: 'commit' });
      await sheetRequested;

      // The script ran (it builds the tabs) and a frame was painted, with the sheet still away.
      await page.waitForFunction(() => document.querySelectorAll('.char-tab').length === 4, null, { timeout: 10000 });
      await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const before = await page.evaluate(() => ({
        font: getComputedStyle(document.body).fontFamily,
        heading: getComputedStyle(document.querySelector('h1')).fontWeight,
        faces: document.fonts.size,
      }));
      assert.equal(before.faces, 0, 'no web font face before the sheet came');

      releaseSheet();
      await page.waitForFunction(async () => {
        await document.fonts.ready;
        return [...document.fonts].some(face => face.family.replace(/"/g, '') === 'Noto Sans KR' && face.status === 'loaded');
      }, null, { timeout: 10000 });
      const after = await page.evaluate(() => ({
        font: getComputedStyle(document.body).fontFamily,
        heading: getComputedStyle(document.querySelector('h1')).fontWeight,
        faces: document.fonts.size,
      }));
      assert.deepEqual(after, { ...before, faces: 3 }, 'the style is the same with the font');
      assert.match(after.font, /^"?Noto Sans KR"?, sans-serif$/);
    } finally {
      await browser.close();
    }
  });
}
