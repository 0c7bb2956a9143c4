// How the form's texts become the saved bytes: wrap-around, defaults, the money range, and
// files too short for the fields.
import assert from 'node:assert/strict';
import { COOK_AT, FAME_AT, MONEY_AT, buildSave, statAt, u32, withBytes } from './fixture.mjs';
import { chooseSave, fillForm, formValues, load, pageTest, saveAndDownload, saveRefused, status } from './harness.mjs';

const KINI_AT = 0x200;
const LEVEL = statAt('kini', KINI_AT, 'level');
const STR = statAt('kini', KINI_AT, 'str');
const EXP = statAt('kini', KINI_AT, 'exp');
const MONEY_RANGE = { text: '돈은 0~9,999,999 범위여야 합니다!', kind: 'err' };

// A save with only 키니, every field of which Load fills with a non-default value.
function kiniSave() {
  return withBytes(buildSave({ records: { kini: KINI_AT } }), [[MONEY_AT, u32(10)], [FAME_AT[0], u32(20)], [COOK_AT[0], u32(30)]]);
}

// Saves texts typed into the form and returns the bytes written at the given positions.
async function savedBytes(page, texts, positions) {
  await fillForm(page, texts);
  const { bytes } = await saveAndDownload(page);
  return Object.fromEntries(Object.entries(positions).map(([what, [at, width]]) => [what, [...bytes.subarray(at, at + width)]]));
}

pageTest('typed texts are written modulo the field width, with defaults for empty and 0', async page => {
  await chooseSave(page, kiniSave());
  await load(page);
  const where = { money: [MONEY_AT, 4], fame: [FAME_AT[0], 4], fameMirror: [FAME_AT[1], 4], cook: [COOK_AT[0], 4],
    cookMirror: [COOK_AT[1], 4], level: [LEVEL, 1], str: [STR, 1], exp: [EXP, 4] };
  const cases = [
    { why: 'experience -1 and 2^32; level 300; fame -5 in both copies',
      texts: { exp: '-1', level: '300', fame: '-5', cookScore: '4294967296' },
      want: { exp: [0xFF, 0xFF, 0xFF, 0xFF], level: [0x2C], fame: [0xFB, 0xFF, 0xFF, 0xFF],
        fameMirror: [0xFB, 0xFF, 0xFF, 0xFF], cook: [0, 0, 0, 0], cookMirror: [0, 0, 0, 0] } },
    { why: 'experience one above the maximum wraps to 0', texts: { exp: '4294967296' }, want: { exp: [0, 0, 0, 0] } },
    { why: 'experience at the maximum', texts: { exp: '4294967295' }, want: { exp: [0xFF, 0xFF, 0xFF, 0xFF] } },
    { why: 'a huge experience wraps exactly', texts: { exp: '18446744073709551621' }, want: { exp: [5, 0, 0, 0] } },
    { why: 'level 0 and empty stat give 1; empty experience and money give 0',
      texts: { level: '0', str: '', exp: '', money: '' },
      want: { level: [1], str: [1], exp: [0, 0, 0, 0], money: [0, 0, 0, 0] } },
    { why: 'digits after a point or an exponent are ignored', texts: { level: '12.9', str: '1e3', exp: '-7' },
      want: { level: [12], str: [1], exp: [0xF9, 0xFF, 0xFF, 0xFF] } },
    { why: 'no leading digit gives the default', texts: { level: '.5', fame: '.5' }, want: { level: [1], fame: [0, 0, 0, 0] } },
    { why: 'money at the top of its range', texts: { money: '9999999' }, want: { money: [0x7F, 0x96, 0x98, 0x00] } },
    { why: 'money 300', texts: { money: '300' }, want: { money: [0x2C, 0x01, 0x00, 0x00] } },
  ];
  for (const { why, texts, want } of cases) {
    const got = await savedBytes(page, texts, Object.fromEntries(Object.keys(want).map(k => [k, where[k]])));
    assert.deepEqual(got, want, why);
  }
});

pageTest('money outside 0..9,999,999 stops the save and hands nothing out', async page => {
  await chooseSave(page, kiniSave());
  await load(page);
  for (const money of ['10000000', '-1', '99999999999999999999']) {
    await fillForm(page, { money });
    assert.deepEqual(await saveRefused(page), MONEY_RANGE, `money ${money}`);
  }
  await fillForm(page, { money: '7' });
  const { bytes } = await saveAndDownload(page);
  assert.deepEqual([...bytes.subarray(MONEY_AT, MONEY_AT + 4)], [7, 0, 0, 0]);
});

pageTest('saving twice gives two copies of the loaded bytes, each with only its own edits', async page => {
  const original = kiniSave();
  await chooseSave(page, original);
  await load(page);
  const loaded = { exp: 0x11111111 };
  await fillForm(page, { level: '5' });
  const first = (await saveAndDownload(page)).bytes;
  await fillForm(page, { level: '17' });
  const second = (await saveAndDownload(page)).bytes;
  const common = [[FAME_AT[1], u32(20)], [COOK_AT[1], u32(30)], [EXP, u32(loaded.exp)]];
  assert.deepEqual(first, withBytes(original, [...common, [LEVEL, [5]]]));
  assert.deepEqual(second, withBytes(original, [...common, [LEVEL, [17]]]));
  assert.equal(second.length, original.length);
});

pageTest('a file shorter than the money field loads, but Load and Save fail with the reason', async page => {
  const short = buildSave({ size: 0x1F4, records: { kini: 0x10 } });
  await chooseSave(page, short);
  assert.deepEqual(await status(page), { text: '⚠️ 론 블록 없음, 프레아 블록 없음, 샤린 블록 없음 — 나머지는 편집 가능', kind: 'info' },
    'the record search still runs');
  const before = await formValues(page, ['money', 'fame']);
  const loaded = await load(page);
  assert.equal(loaded.kind, 'err');
  assert.match(loaded.text, /^오프셋 읽기 실패: \S/);
  assert.deepEqual(await formValues(page, ['money', 'fame']), before, 'the first read failed: nothing filled');
  const saved = await saveRefused(page);
  assert.equal(saved.kind, 'err');
  assert.match(saved.text, /^쓰기 실패: \S/);
});

pageTest('a record near the end: Load fills what fits, then fails; Save hands nothing out', async page => {
  // 샤린's stat base 0x20 bytes before the end: level, str, def fit; mag, acc and exp do not.
  const size = 0x300;
  const record = size - 0x20;
  const original = withBytes(buildSave({ size, records: { kini: 0x200, sharin: record } }),
    [[statAt('sharin', record, 'level'), [8]], [statAt('sharin', record, 'str'), [9]]]);
  await chooseSave(page, original);
  await fillForm(page, { 'sharin-mag': '44', 'sharin-exp': '45' });
  const loaded = await load(page);
  assert.equal(loaded.kind, 'err');
  assert.match(loaded.text, /^오프셋 읽기 실패: \S/);
  assert.deepEqual(await formValues(page, ['money', 'level', 'sharin-level', 'sharin-str', 'sharin-def', 'sharin-mag', 'sharin-acc', 'sharin-exp']),
    { money: String(0x11111111), level: '17', 'sharin-level': '8', 'sharin-str': '9', 'sharin-def': '17',
      'sharin-mag': '', 'sharin-acc': '', 'sharin-exp': '45' });
  await fillForm(page, { money: '1', 'sharin-mag': '3' });
  const saved = await saveRefused(page);
  assert.match(saved.text, /^쓰기 실패: \S/);
  assert.equal(saved.kind, 'err');
});
