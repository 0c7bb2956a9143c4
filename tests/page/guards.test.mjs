// What keeps the loaded save and the user's edits safe: messages for steps taken too early,
// failed and overlapping reads, drops beside the drop zone, and outside text shown as text.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { buildSave, fieldId, typicalSave } from './fixture.mjs';
import {
  chooseSave, fillForm, formValues, load, pageTest, saveAndDownload, saveRefused, status, waitForRead, writeSaveFile,
} from './harness.mjs';

const INITIAL_STATUS = { text: "파일을 선택한 후 '값 불러오기'를 클릭하세요.", kind: 'info' };
const CHOOSE_FIRST = { text: '먼저 파일을 선택하세요!', kind: 'err' };
const LOAD_FIRST = { text: "먼저 '값 불러오기'를 클릭하세요!", kind: 'err' };
const READ_FAILED = { text: '파일 읽기 실패!', kind: 'err' };
const NO_FILE = '선택된 파일 없음';

// Hands the page a file whose read the test finishes later with finishRead: the only way to
// make a read fail, or two reads overlap, in any engine.
function startRead(name, size) {
  window.testReads ??= {};
  const read = {};
  const file = { name, size, arrayBuffer: () => new Promise((resolve, reject) => Object.assign(read, { resolve, reject })) };
  window.testReads[name] = read;
  handleFile(file);
}

// Completes the read started for name with bytes (a plain array), or fails it when bytes is null.
async function finishRead(name, bytes) {
  const read = window.testReads[name];
  if (bytes) read.resolve(Uint8Array.from(bytes).buffer);
  else read.reject(new DOMException('cannot read', 'NotReadableError'));
  await new Promise(resolve => setTimeout(resolve, 0));
}

pageTest('Load and Save before any file say to choose one first', async page => {
  assert.deepEqual(await status(page), INITIAL_STATUS);
  assert.equal((await page.element('#saveBtn')).disabled, true);
  assert.deepEqual(await load(page), CHOOSE_FIRST);
  await page.evaluate(() => saveFile());
  assert.deepEqual(await status(page), CHOOSE_FIRST);
});

pageTest('Save refuses to write until Load has run on the loaded image', async page => {
  const path = await chooseSave(page, typicalSave());
  assert.deepEqual(await saveRefused(page), LOAD_FIRST, 'saving now would reset every character');

  await load(page);
  await fillForm(page, { money: '300' });
  await saveAndDownload(page);

  await page.chooseFile(path);
  await waitForRead(page);
  assert.deepEqual(await saveRefused(page), LOAD_FIRST, 'a newly loaded image needs Load again');

  await load(page);
  await page.evaluate(startRead, 'broken.sav', 10);
  await page.evaluate(finishRead, 'broken.sav', null);
  assert.deepEqual(await status(page), READ_FAILED);
  const saved = await saveAndDownload(page);
  assert.equal(saved.name, 'slot1.sav', 'a failed read keeps the loaded image and its Load');
  assert.deepEqual(saved.bytes.length, typicalSave().length);
});

pageTest('a failed read with nothing loaded leaves the page without a file', async page => {
  await page.evaluate(startRead, 'broken.sav', 2048);
  assert.equal((await page.element('#fileName')).text, 'broken.sav  (2.0 KB)', 'the line names the file being read');
  assert.deepEqual(await status(page), { text: '파일을 읽는 중...', kind: 'info' });
  await page.evaluate(finishRead, 'broken.sav', null);
  assert.deepEqual(await status(page), READ_FAILED);
  assert.equal((await page.element('#fileName')).text, NO_FILE);
  assert.equal((await page.element('#saveBtn')).disabled, true);
  assert.deepEqual(await load(page), CHOOSE_FIRST);
});

pageTest('after a failed read the file-name line names the file still loaded', async page => {
  const original = typicalSave();
  await chooseSave(page, original, 'good.sav');
  await load(page);
  await page.evaluate(startRead, 'broken.sav', 10);
  await page.evaluate(finishRead, 'broken.sav', null);
  assert.deepEqual(await status(page), READ_FAILED);
  assert.equal((await page.element('#fileName')).text, 'good.sav  (1.0 KB)');
  assert.equal((await page.element('#saveBtn')).disabled, false);
  const saved = await saveAndDownload(page);
  assert.equal(saved.name, 'good.sav');
});

pageTest('overlapping reads: the image and the name come from the read that completes last', async page => {
  const onlyRon = [...buildSave({ size: 0x300, records: { ron: 0x250 } })];
  const onlyPrea = [...buildSave({ size: 0x400, records: { prea: 0x250 } })];
  const fileName = async () => (await page.element('#fileName')).text;

  await page.evaluate(startRead, 'a.sav', onlyRon.length);
  await page.evaluate(startRead, 'b.sav', onlyPrea.length);
  await page.evaluate(finishRead, 'b.sav', onlyPrea);
  await page.evaluate(finishRead, 'a.sav', onlyRon);
  assert.equal(await fileName(), 'a.sav  (0.8 KB)');
  assert.deepEqual(await page.evaluate(() => [fileBuffer.length, ronOffset, preaOffset]), [onlyRon.length, 0x250, -1]);

  await page.evaluate(startRead, 'c.sav', onlyPrea.length);
  await page.evaluate(startRead, 'd.sav', 10);
  await page.evaluate(finishRead, 'c.sav', onlyPrea);
  await page.evaluate(finishRead, 'd.sav', null);
  assert.equal(await fileName(), 'c.sav  (1.0 KB)', 'the failed read completed last; c is loaded');
  assert.deepEqual(await page.evaluate(() => [fileBuffer.length, ronOffset, preaOffset]), [onlyPrea.length, -1, 0x250]);
});

pageTest('choosing another file replaces the image and records but leaves the form as it was', async page => {
  await chooseSave(page, typicalSave());
  await load(page);
  const ids = ['money', 'level', 'ron-level', 'prea-exp'];
  const filled = await formValues(page, ids);
  const other = buildSave({ size: 0x500, records: { ron: 0x420 } });
  await chooseSave(page, other, 'other.sav');
  assert.deepEqual(await formValues(page, ids), filled);
  assert.deepEqual(await load(page), { text: '✅ 값을 성공적으로 불러왔습니다! / 캐릭터: 론', kind: 'ok' });
  await fillForm(page, { money: '1', [fieldId('ron', 'level')]: '3' });
  const saved = await saveAndDownload(page);
  assert.equal(saved.name, 'other.sav');
  assert.equal(saved.bytes.length, 0x500);
  assert.equal(saved.bytes[0x420 - 2 + 0x0D], 3);
});

pageTest('a file dropped beside the drop zone is refused by the page and loads nothing', async page => {
  for (const selector of ['h1', '.warning-box', '#money', '#status']) {
    const cancelled = await page.dropFile('stray.sav', typicalSave(), selector);
    assert.equal(cancelled.dragover, true, `dragover on ${selector} is handled by the page`);
    assert.equal(cancelled.drop, true, `drop on ${selector} is handled by the page`);
  }
  assert.equal((await page.element('#fileName')).text, NO_FILE);
  assert.deepEqual(await status(page), INITIAL_STATUS);
});

pageTest('a real drop loads on the drop zone and nowhere else', async page => {
  await chooseSave(page, typicalSave(), 'kept.sav');
  await page.evaluate(() => {
    window.fileLines = [];
    const line = document.getElementById('fileName');
    new MutationObserver(() => window.fileLines.push(line.textContent)).observe(line, { childList: true, subtree: true });
  });
  const stray = writeSaveFile(buildSave({ records: { ron: 0x300 } }), 'stray.sav');
  for (const selector of ['h1', '.warning-box', '.btn-row']) {
    await page.dropFileNatively(stray, selector);
  }
  // The drop on the drop zone comes last: once it has loaded, the others have had their turn.
  await page.dropFileNatively(writeSaveFile(buildSave({ records: { ron: 0x300 } }), 'zone.sav'), '#dropZone');
  assert.deepEqual(await waitForRead(page), {
    text: '⚠️ 키니 블록 없음, 프레아 블록 없음, 샤린 블록 없음 — 나머지는 편집 가능', kind: 'info' });
  // Headless Chromium never navigates on a drop the page leaves alone; engines that do are
  // caught here.
  assert.equal(page.url(), page.editorUrl, 'the engine did not navigate to the dropped file');
  assert.deepEqual([...new Set(await page.evaluate(() => window.fileLines))], ['zone.sav  (1.0 KB)'],
                   'only the drop on the drop zone loaded a file');
}, { needs: 'nativeFileDrop' });

pageTest('file names are shown as text, never run as markup', async page => {
  const name = '<img src=x onerror=alert(1)>.sav';
  const path = await chooseSave(page, typicalSave(), name);
  assert.equal((await page.element('#fileName')).text, `${name}  (1.0 KB)`);
  await page.dropFile('<b onmouseover=alert(2)>x</b>.sav', typicalSave());
  await waitForRead(page);
  assert.equal((await page.element('#fileName')).text, '<b onmouseover=alert(2)>x</b>.sav  (1.0 KB)');
  assert.equal(await page.evaluate(() => document.querySelectorAll('img, b').length), 0);
  assert.deepEqual(readFileSync(path), typicalSave());
});
