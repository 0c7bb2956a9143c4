// Shared set-up of the page tests: one engine per test file, a fresh editor page per test,
// and the steps a user takes on the editor.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { engineName, notInThisEngine, openEngine } from './engine.mjs';

const TEST_TIMEOUT_MS = 60000;
let enginePromise;
const scratch = mkdtempSync(join(tmpdir(), 'tarion2-page-'));

after(async () => {
  if (enginePromise) await (await enginePromise).close();
  rmSync(scratch, { recursive: true, force: true });
});

// test() on a fresh editor page; fails if the page threw or opened a dialog.
// options.needs: a capability the engine must have. An engine without it names the suite that
// covers the case instead (see engine.mjs), and the case is not part of this engine's run.
export function pageTest(name, body, { viewport, needs } = {}) {
  const coveredBy = needs && notInThisEngine[needs];
  if (coveredBy) {
    console.log(`"${name}" is not run in ${engineName}: ${coveredBy}`);
    return;
  }
  test(name, { timeout: TEST_TIMEOUT_MS }, async t => {
    enginePromise ??= openEngine();
    const engine = await enginePromise;
    const page = await engine.newPage(viewport);
    try {
      await body(page, t);
      assert.deepEqual(await page.pageErrors(), [], 'the page threw or opened a dialog');
    } finally {
      await page.close();
    }
  });
}

let fileCount = 0;
// Writes bytes to a new file, in a folder of its own so any name can be used; returns its path.
export function writeSaveFile(bytes, name = 'slot1.sav') {
  const dir = join(scratch, String(++fileCount));
  mkdirSync(dir);
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

export const READING = '파일을 읽는 중...';

export async function status(page) {
  const { text, className } = await page.element('#status');
  return { text, kind: className.replace(/^status\s*/, '') };
}

// Waits until the page has finished reading the file it was given.
export async function waitForRead(page, timeoutMs = 20000) {
  const start = Date.now();
  while ((await page.element('#status')).text === READING) {
    if (Date.now() - start > timeoutMs) throw new Error('the page is still reading the file');
    await new Promise(resolve => setTimeout(resolve, 10));
  }
  return status(page);
}

// Chooses bytes as a file through the chooser and waits for the read; returns the file's path.
export async function chooseSave(page, bytes, name = 'slot1.sav') {
  const path = writeSaveFile(bytes, name);
  await page.chooseFile(path);
  await waitForRead(page);
  return path;
}

// The character a form field belongs to: 키니's fields carry the bare stat key.
function characterOf(id) {
  const match = /^(ron|prea|sharin)-/.exec(id);
  if (match) return match[1];
  return ['level', 'exp', 'str', 'mag', 'def', 'acc'].includes(id) ? 'kini' : null;
}

// Types values into the form as a user would, switching to a character's tab first.
export async function fillForm(page, values) {
  for (const [id, text] of Object.entries(values)) {
    const character = characterOf(id);
    if (character) await page.click(`#tab-${character}`);
    await page.fill(`#${id}`, String(text));
  }
}

export function formValues(page, ids) {
  return page.evaluate(list => Object.fromEntries(list.map(id => [id, document.getElementById(id).value])), ids);
}

export async function load(page) {
  await page.click('.btn-load');
  return status(page);
}

// Presses Save and returns the download it hands out.
export async function saveAndDownload(page) {
  await page.click('#saveBtn');
  const after = await status(page);
  assert.equal(after.kind, 'ok', `Save failed: ${after.text}`);
  return { ...await page.nextDownload(), status: after };
}

let markerCount = 0;
// Starts a download of a small marker file from the page, as the page itself offers files.
function offerMarker(name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([name]));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

// Presses Save and checks that nothing is handed out: a marker download started afterwards
// is the next download to arrive. Returns the status.
export async function saveRefused(page) {
  await page.click('#saveBtn');
  const refused = await status(page);
  const marker = `nothing-before-this-${++markerCount}.txt`;
  await page.evaluate(offerMarker, marker);
  const next = await page.nextDownload();
  assert.equal(next.name, marker, `Save handed out ${next.name} (${next.bytes.length} bytes)`);
  return refused;
}
