// Page driver for WebKitGTK: the program's own test build (tests/automation), driven through
// WebKitWebDriver, so the page runs in the engine, window and page store the program ships.
// Implements the interface described in ../engine.mjs. One program serves a test file, in a
// home of its own; each page is a fresh load of the editor in it, with the Downloads folder
// emptied and the window sized anew. A program whose page process ended (WebKitGTK 2.50's has
// been seen to abort under a long run of automated loads) fails the test it happened in, and
// the next page comes from a fresh program.
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Keys, startDriven } from '../../support/webdriver.mjs';
import { describeElement, dropFileInPage } from './in-page.mjs';

export const notInThisEngine = {
  nativeFileDrop: 'WebDriver cannot drag a file from the desktop into the view; the e2e suite ' +
    '(tests/e2e) drops real files beside and on the drop zone with an X11 drag',
};

export async function openEngine() {
  let driven = null;
  let editorUrl = null;
  const stop = async () => {
    await driven?.stop();
    driven = null;
  };
  return {
    name: 'webkit',
    async newPage(options) {
      if (driven && /the web process ended/.test(driven.output())) await stop();
      if (driven) {
        await driven.session.navigate(editorUrl);
      } else {
        driven = await startDriven();
        // The page the program opens by itself is the editor.
        editorUrl = await driven.session.url();
      }
      return newPage(driven, editorUrl, options);
    },
    close: stop,
  };
}

// Runs in the page once it has loaded: uncaught errors and dialogs are recorded, dialogs
// answered as dismissed ones are.
function recordPageErrors() {
  const errors = [];
  window.pageTestErrors = errors;
  addEventListener('error', event => errors.push(event.message));
  addEventListener('unhandledrejection', event => errors.push(`unhandled rejection: ${event.reason}`));
  window.alert = message => { errors.push(`dialog: ${message}`); };
  window.confirm = message => { errors.push(`dialog: ${message}`); return false; };
  window.prompt = message => { errors.push(`dialog: ${message}`); return null; };
}

// Runs fn's source in the page with the arguments; its result or error, awaited.
function evaluateScript(fn) {
  return `const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => (${fn})(...arguments[0]))
      .then(value => done(value === undefined ? { undefined: true } : { value }),
            error => done({ error: String(error && error.stack || error) }));`;
}

async function newPage(driven, editorUrl, { width = 800, height = 600 } = {}) {
  const { session, home } = driven;
  const downloads = new Downloads(home.downloads);
  downloads.clear();
  await session.setWindowRect({ width, height });

  const evaluate = async (fn, ...args) => {
    const outcome = await session.executeAsync(evaluateScript(fn), args);
    if (outcome.error !== undefined) throw new Error(`in the page: ${outcome.error}`);
    return outcome.undefined ? undefined : outcome.value;
  };
  await evaluate(recordPageErrors);
  // Transitions and animation frames only run once the window shows the page.
  await evaluate(() => new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const viewport = await evaluate(() => [innerWidth, innerHeight]);
  if (viewport[0] !== width || viewport[1] !== height) {
    throw new Error(`the window shows ${viewport.join(' × ')} of page, not ${width} × ${height}`);
  }

  const find = selector => session.find(selector);
  return {
    url: () => session.url(),
    editorUrl,
    async chooseFile(path) {
      // The page reads the file in its own change listener, which runs before this one.
      await evaluate(() => {
        window.pageTestChosen = false;
        document.getElementById('fileInput').addEventListener('change', () => { window.pageTestChosen = true; },
                                                              { once: true });
      });
      await session.sendKeys(await find('#fileInput'), path);
      for (const end = Date.now() + 10000; !(await evaluate(() => window.pageTestChosen)); await sleep(10)) {
        if (Date.now() > end) throw new Error(`the page did not take the chosen file ${path}`);
      }
    },
    dropFile: (name, bytes, selector = '#dropZone') =>
      evaluate(dropFileInPage, selector, name, Buffer.from(bytes).toString('base64')),
    click: async selector => session.click(await find(selector)),
    async fill(selector, text) {
      const field = await find(selector);
      await session.clear(field);
      if (text !== '') await session.sendKeys(field, text);
    },
    press: async (selector, key) => session.sendKeys(await find(selector), Keys[key] ?? key),
    element: selector => evaluate(describeElement, selector),
    evaluate,
    nextDownload: (timeoutMs = 10000) => downloads.next(timeoutMs),
    pageErrors: () => evaluate(() => window.pageTestErrors ?? ['the page lost its error recorder']),
    screenshot: async path => writeFileSync(path, await session.screenshot()),
    close: async () => {},
  };
}

// What the program writes to the page's own Downloads folder, taken in the order it arrives.
// A taken file is removed, so the next download of that name is a file of its own.
class Downloads {
  constructor(folder) {
    this.folder = folder;
    this.seen = new Set();
    this.lastLook = '';
  }

  // Empties the folder: what an earlier page left there is not this page's.
  clear() {
    for (const name of readdirSync(this.folder)) rmSync(join(this.folder, name), { recursive: true, force: true });
  }

  // The files, oldest first, once nothing is being written: the engine writes into a
  // temporary file beside the final one, and a file must look the same on two looks running.
  finished() {
    const files = readdirSync(this.folder).filter(name => !name.startsWith('.')).map(name => {
      const { mtimeMs, size } = statSync(join(this.folder, name));
      return { name, mtimeMs, size };
    }).sort((a, b) => a.mtimeMs - b.mtimeMs || a.name.localeCompare(b.name));
    const look = JSON.stringify(files);
    const still = look === this.lastLook;
    this.lastLook = look;
    if (!still || files.some(file => file.name.endsWith('.wkdownload'))) return [];
    return files.map(file => file.name);
  }

  async next(timeoutMs) {
    for (const end = Date.now() + timeoutMs; Date.now() <= end; await sleep(25)) {
      const [name] = this.finished();
      if (name === undefined) continue;
      const path = join(this.folder, name);
      const bytes = readFileSync(path);
      rmSync(path);
      return { name: this.suggested(name), bytes };
    }
    throw new Error(`no download within ${timeoutMs} ms`);
  }

  // The program names a download "name (1).sav" when "name.sav" is taken; the page asked for
  // the plain name.
  suggested(name) {
    const numbered = /^(.*) \(\d+\)(\.[^.]*)?$/.exec(name);
    const plain = numbered && numbered[1] + (numbered[2] ?? '');
    const suggested = plain && this.seen.has(plain) ? plain : name;
    this.seen.add(suggested);
    return suggested;
  }
}
