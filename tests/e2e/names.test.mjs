// File names through the real program: a legacy (EUC-KR) name chosen in the open dialog or
// dropped shows, and is saved, as the desktop shows it under G_FILENAME_ENCODING; several
// dropped files all reach the page's drop event, each with its name and size.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, waitFor, windowsTitled, xdotool } from '../gui/app.mjs';
import { buildSave, typicalSave } from '../page/fixture.mjs';
import { startEditor } from './road.mjs';

const LOADED = /^✅ 파일 로드 완료|^⚠️ /;
const VALUES_LOADED = /^✅ 값을 성공적으로 불러왔습니다!/;
const SAVED = /^✅ 파일 저장 완료!/;
const KOREAN_NAME = '키니 세이브.sav';

const eucKr = (text) => execFileSync('iconv', ['-f', 'UTF-8', '-t', 'EUC-KR'], { input: text });
// The address of the file `name` (raw bytes) in `folder`, as a file manager offers it.
const fileUri = (folder, name) => `file://${encodeURI(folder)}/${[...name].map((byte) => `%${byte.toString(16).padStart(2, '0')}`).join('')}`;

describe('a file name in the desktop\'s legacy encoding', { timeout: 300000 }, () => {
  let home;
  let editor;
  let saves;
  let downloads;

  before(async () => {
    home = makeHome({ downloads: true });
    downloads = home.downloads;
    saves = join(home.root, 'saves');
    mkdirSync(saves);
    // The name's bytes on the disk are EUC-KR, as on an older Korean disk.
    const path = Buffer.concat([Buffer.from(`${saves}/`), eucKr(KOREAN_NAME)]);
    writeFileSync(path, typicalSave());
    editor = await startEditor({ ...home.env, G_FILENAME_ENCODING: 'EUC-KR' });
  });

  after(async () => {
    await editor?.stop();
    home?.remove();
  });

  // Chooses the one file in `folder` in the open dialog (the test's keyboard cannot type
  // Hangul): Return on the typed folder opens it, and the dialog then completes the name of
  // its only file, in its own time; Return on the completed name chooses it.
  async function chooseOnlyFileIn(folder) {
    await editor.openDialog();
    xdotool('key', 'ctrl+l');
    xdotool('type', '--delay', '20', folder);
    for (let press = 0; windowsTitled('세이브 파일 열기').length > 0; press++) {
      if (press === 8) throw new Error('the open dialog did not take the completed name');
      xdotool('key', 'Return');
      await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the dialog closes', 2000).catch(() => {});
    }
  }

  // Loads the values and saves; resolves with the raw names in Downloads once there are `count`.
  async function saveAndList(count) {
    let mark = editor.mark();
    await editor.press('btn-load');
    await editor.statusSince(mark, VALUES_LOADED);
    mark = editor.mark();
    await editor.press('saveBtn');
    await editor.statusSince(mark, SAVED);
    let names = [];
    await waitFor(() => (names = readdirSync(downloads, { encoding: 'buffer' })).length === count, `${count} saves`);
    return names.map((name) => name.toString('hex')).sort();
  }

  for (const how of ['chosen', 'dropped']) {
    it(`shows and suggests the name as the desktop shows it when ${how}`, async () => {
      const mark = editor.mark();
      if (how === 'chosen') await chooseOnlyFileIn(saves);
      else await editor.dragFile(fileUri(saves, eucKr(KOREAN_NAME)), await editor.dropZone());
      await editor.statusSince(mark, LOADED);
      assert.equal(editor.pageLines('fileName').at(-1), `${KOREAN_NAME}  (1.0 KB)`);
      const expected = how === 'chosen' ? [eucKr(KOREAN_NAME)] : [eucKr(KOREAN_NAME), eucKr('키니 세이브 (1).sav')];
      assert.deepEqual(await saveAndList(expected.length), expected.map((name) => name.toString('hex')).sort(),
                       'saved under the same name in the same encoding');
    });
  }
});

describe('several files dropped together', { timeout: 120000 }, () => {
  it('reach the page\'s drop event, each with its name and size, and the first is loaded', async () => {
    const home = makeHome();
    const files = [['first.sav', typicalSave()], ['second.sav', buildSave({ size: 0x500, records: {}, fill: 1 })], ['셋째.bin', Buffer.alloc(3000)]]
      .map(([name, bytes]) => { writeFileSync(join(home.root, name), bytes); return [join(home.root, name), name, bytes.length]; });
    const editor = await startEditor(home.env);
    try {
      const mark = editor.mark();
      await editor.dragFile(files.map(([path]) => path), await editor.dropZone());
      await editor.statusSince(mark, LOADED);
      assert.equal(editor.pageLines('fileName').at(-1), 'first.sav  (1.0 KB)');
      const [dropped] = editor.pageLines('drop-files').slice(-1);
      assert.equal(dropped, files.map(([, name, size]) => `${name}:${size}`).join(','));
    } finally {
      await editor.stop();
      home.remove();
    }
  });
});
