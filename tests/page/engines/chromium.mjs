// Page driver for Debian's Chromium, headless, through playwright-core.
// Implements the interface described in ../engine.mjs.
import { readFile } from 'node:fs/promises';
import { chromium } from 'playwright-core';
import { describeElement, dropFileInPage } from './in-page.mjs';
import { editorPageUrl } from './page-url.mjs';

const LAUNCH_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function openEngine() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_ARGS });
  return {
    name: 'chromium',
    newPage: options => newPage(browser, options),
    close: () => browser.close(),
  };
}

async function newPage(browser, { width = 800, height = 600 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  // No network here: fail requests to other origins (the web font) at once.
  await context.route(/^https?:\/\//, route => route.abort());
  const page = await context.newPage();

  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  page.on('dialog', dialog => {
    errors.push(`dialog: ${dialog.message()}`);
    dialog.dismiss();
  });

  const downloads = [];
  const waiters = [];
  page.on('download', download => {
    const done = (async () => ({ name: download.suggestedFilename(), bytes: await readFile(await download.path()) }))();
    if (waiters.length) waiters.shift()(done);
    else downloads.push(done);
  });

  const url = editorPageUrl();
  await page.goto(url);

  const evaluate = (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`);

  return {
    url: () => page.url(),
    editorUrl: url,
    async chooseFile(path) {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#dropZone')]);
      await chooser.setFiles(path);
    },
    dropFile: (name, bytes, selector = '#dropZone') =>
      evaluate(dropFileInPage, selector, name, Buffer.from(bytes).toString('base64')),
    // A real file from disk through the engine's own drag and drop (CDP), so what the engine
    // does with an unhandled drop (navigating to the file) can be observed.
    async dropFileNatively(path, selector) {
      const box = await page.locator(selector).boundingBox();
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const data = { items: [], files: [path], dragOperationsMask: 1 | 2 | 16 };
      const cdp = await context.newCDPSession(page);
      for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
      }
      await cdp.detach();
    },
    click: selector => page.click(selector),
    fill: (selector, text) => page.fill(selector, text),
    press: (selector, key) => page.press(selector, key),
    element: selector => evaluate(describeElement, selector),
    evaluate,
    nextDownload(timeoutMs = 10000) {
      if (downloads.length) return downloads.shift();
      return new Promise((resolve, reject) => {
        const waiter = done => {
          clearTimeout(timer);
          resolve(done);
        };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(`no download within ${timeoutMs} ms`));
        }, timeoutMs);
        waiters.push(waiter);
      });
    },
    pageErrors: () => [...errors],
    screenshot: path => page.screenshot({ path }),
    close: () => context.close(),
  };
}
