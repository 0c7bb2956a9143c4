// Opening, loading, editing and saving a save file the way a user does it.
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import {
  COOK_AT, FAME_AT, MONEY_AT, RECORDS, STORED, buildSave, fieldId, statAt, statEdits, typicalSave, u32, withBytes,
} from './fixture.mjs';
import {
  chooseSave, fillForm, formValues, load, pageTest, saveAndDownload, status, waitForRead,
} from './harness.mjs';

const CHARACTERS = ['kini', 'ron', 'prea', 'sharin'];
const STATS = ['level', 'exp', 'str', 'mag', 'def', 'acc'];
const ALL_FOUND = { text: '✅ 파일 로드 완료! (키니 + 론 + 프레아 + 샤린 모두 감지)', kind: 'ok' };
const LOADED_ALL = { text: '✅ 값을 성공적으로 불러왔습니다! / 캐릭터: 키니, 론, 프레아, 샤린', kind: 'ok' };
const SAVED = { text: '✅ 파일 저장 완료! 다운로드를 확인하세요.', kind: 'ok' };

// Form texts showing STORED, as Load should fill them.
function storedTexts() {
  const texts = { money: String(STORED.money), fame: String(STORED.fame), cookScore: String(STORED.cookScore) };
  for (const character of CHARACTERS) {
    for (const stat of STATS) texts[fieldId(character, stat)] = String(STORED[character][stat]);
  }
  return texts;
}

pageTest('choose, load, edit and save: the download is the loaded file with the edits only', async page => {
  const original = typicalSave();
  const path = await chooseSave(page, original, 'slot1.sav');
  const modified = statSync(path).mtimeMs;
  assert.equal((await page.element('#fileName')).text, 'slot1.sav  (1.0 KB)');
  assert.deepEqual(await status(page), ALL_FOUND);
  assert.equal((await page.element('#saveBtn')).disabled, false);

  assert.deepEqual(await load(page), LOADED_ALL);
  assert.deepEqual(await formValues(page, Object.keys(storedTexts())), storedTexts());

  await fillForm(page, { money: '300', fame: '1000', 'ron-level': '50', 'prea-exp': '123456789', 'sharin-acc': '99' });
  const saved = await saveAndDownload(page);
  assert.deepEqual(saved.status, SAVED);
  assert.equal(saved.name, 'slot1.sav');
  assert.deepEqual(saved.bytes, withBytes(original, [
    [MONEY_AT, [0x2C, 0x01, 0x00, 0x00]],
    [FAME_AT[0], u32(1000)], [FAME_AT[1], u32(1000)],
    [COOK_AT[1], u32(STORED.cookScore)],
    [statAt('ron', RECORDS.ron, 'level'), [50]],
    [statAt('prea', RECORDS.prea, 'exp'), u32(123456789)],
    [statAt('sharin', RECORDS.sharin, 'acc'), [99]],
  ]));

  assert.deepEqual(readFileSync(path), original, 'the chosen file is never written');
  assert.equal(statSync(path).mtimeMs, modified);
});

pageTest('a file dropped on the drop zone loads; drops are not filtered by extension', async page => {
  const cancelled = await page.dropFile('backup.dat', typicalSave());
  assert.equal(cancelled.dragover, true, 'the drop zone accepts the drag');
  assert.equal(cancelled.drop, true);
  assert.deepEqual(await waitForRead(page), ALL_FOUND);
  assert.equal((await page.element('#fileName')).text, 'backup.dat  (1.0 KB)');
  assert.deepEqual(await load(page), LOADED_ALL);
  assert.equal((await saveAndDownload(page)).name, 'backup.dat');
});

pageTest('the file-name line shows the size in KB to one decimal, halves rounded up', async page => {
  const cases = [[256, '0.3'], [1024, '1.0'], [1075, '1.0'], [1076, '1.1'], [0, '0.0'], [1536, '1.5']];
  for (const [size, kb] of cases) {
    await page.dropFile('s.sav', buildSave({ size }));
    await waitForRead(page);
    assert.equal((await page.element('#fileName')).text, `s.sav  (${kb} KB)`, `${size} bytes`);
  }
});

pageTest('the load status names the missing characters in character order', async page => {
  const cases = [
    { records: RECORDS, want: ALL_FOUND, loaded: LOADED_ALL.text },
    { records: { kini: 0x200, ron: 0x240 },
      want: { text: '⚠️ 프레아 블록 없음, 샤린 블록 없음 — 나머지는 편집 가능', kind: 'info' },
      loaded: '✅ 값을 성공적으로 불러왔습니다! / 캐릭터: 키니, 론' },
    { records: { prea: 0x280 },
      want: { text: '⚠️ 키니 블록 없음, 론 블록 없음, 샤린 블록 없음 — 나머지는 편집 가능', kind: 'info' },
      loaded: '✅ 값을 성공적으로 불러왔습니다! / 캐릭터: 프레아' },
    { records: {},
      want: { text: '⚠️ 캐릭터 블록을 찾을 수 없습니다. 돈/명성치/요리점수만 편집 가능합니다.', kind: 'info' },
      loaded: '✅ 값을 성공적으로 불러왔습니다!' },
  ];
  for (const { records, want, loaded } of cases) {
    await page.dropFile('s.sav', buildSave({ records }));
    assert.deepEqual(await waitForRead(page), want, `records ${Object.keys(records)}`);
    assert.deepEqual(await load(page), { text: loaded, kind: 'ok' });
  }
});

pageTest('with no character found, Load fills the globals only and Save writes only the five global positions', async page => {
  const original = withBytes(buildSave(), [[MONEY_AT, u32(55)], [FAME_AT[0], u32(66)], [COOK_AT[0], u32(77)]]);
  await chooseSave(page, original);
  await load(page);
  assert.deepEqual(await formValues(page, ['money', 'fame', 'cookScore', 'level', 'ron-exp']),
    { money: '55', fame: '66', cookScore: '77', level: '1', 'ron-exp': '0' });
  await fillForm(page, { level: '9', 'ron-exp': '9' });
  const saved = await saveAndDownload(page);
  assert.deepEqual(saved.bytes, withBytes(original, [[FAME_AT[1], u32(66)], [COOK_AT[1], u32(77)]]));
});

pageTest('론 found at 0x300: stats at 0x30B..0x32E; 프레아 two bytes further than 키니 and 샤린', async page => {
  const records = { kini: 0x100, ron: 0x300, prea: 0x340, sharin: 0x380 };
  const original = buildSave({ size: 0x400, records });
  await chooseSave(page, original);
  await load(page);
  await fillForm(page, {
    money: 5, level: 1, str: 2, def: 3, mag: 4, acc: 5, exp: 0x01020304,
    'ron-level': 11, 'ron-str': 12, 'ron-def': 13, 'ron-mag': 14, 'ron-acc': 15, 'ron-exp': 0x0A0B0C0D,
    'prea-level': 21, 'prea-str': 22, 'prea-def': 23, 'prea-mag': 24, 'prea-acc': 25, 'prea-exp': 0x15161718,
    'sharin-level': 31, 'sharin-str': 32, 'sharin-def': 33, 'sharin-mag': 34, 'sharin-acc': 35, 'sharin-exp': 0x1F202122,
  });
  const saved = await saveAndDownload(page);
  const at = (position, bytes) => [position, bytes];
  assert.deepEqual(saved.bytes, withBytes(original, [
    at(MONEY_AT, u32(5)), at(FAME_AT[1], u32(0x11111111)), at(COOK_AT[1], u32(0x11111111)),
    at(0x10D, [1]), at(0x11B, [2]), at(0x11F, [3]), at(0x123, [4]), at(0x127, [5]), at(0x12D, [4, 3, 2, 1]),
    at(0x30B, [11]), at(0x319, [12]), at(0x31D, [13]), at(0x321, [14]), at(0x325, [15]), at(0x32B, [0x0D, 0x0C, 0x0B, 0x0A]),
    at(0x34F, [21]), at(0x35D, [22]), at(0x361, [23]), at(0x365, [24]), at(0x369, [25]), at(0x36F, [0x18, 0x17, 0x16, 0x15]),
    at(0x38D, [31]), at(0x39B, [32]), at(0x39F, [33]), at(0x3A3, [34]), at(0x3A7, [35]), at(0x3AD, [0x22, 0x21, 0x20, 0x1F]),
  ]));
});

pageTest('the first occurrence of a name wins, even inside other data', async page => {
  // B7 D0 (론) inside the money value comes before the real record.
  const original = withBytes(buildSave({ records: { ron: 0x300 } }), [[MONEY_AT, [0x00, 0xB7, 0xD0, 0x00]]]);
  await chooseSave(page, original);
  await load(page);
  assert.equal((await formValues(page, ['ron-level']))['ron-level'], String(original[MONEY_AT + 1 - 2 + 0x0D]));
  await fillForm(page, { money: '1', 'ron-level': '77' });
  const saved = await saveAndDownload(page);
  const expected = withBytes(original, [
    [FAME_AT[1], u32(0x11111111)], [COOK_AT[1], u32(0x11111111)],
    ...statEdits({ ron: MONEY_AT + 1 }, { ron: { level: 77 } }),
  ]);
  // The false record's other fields get the values Load put in the form.
  for (const stat of ['str', 'def', 'mag', 'acc']) expected[statAt('ron', MONEY_AT + 1, stat)] = original[statAt('ron', MONEY_AT + 1, stat)];
  expected.set(u32(1), MONEY_AT);
  assert.deepEqual(saved.bytes, expected);
});

pageTest('a loaded file whose name holds control characters is saved with each one as "_", and lands', async page => {
  for (const [name, saved] of [['slot\n1.sav', 'slot_1.sav'], ['slot\r\n2.sav', 'slot__2.sav'], ['\tslot\u007f3.sav', '_slot_3.sav']]) {
    await page.dropFile(name, typicalSave());
    await waitForRead(page);
    await load(page);
    const download = await saveAndDownload(page);
    assert.deepEqual(download.status, SAVED, JSON.stringify(name));
    assert.equal(download.name, saved, JSON.stringify(name));
    assert.equal(download.bytes.length, typicalSave().length);
  }
});
