// File names through the real program: a legacy (EUC-KR) name chosen in the open dialog or
// dropped shows, and is saved, as the desktop shows it under G_FILENAME_ENCODING; several
// dropped files all reach the page's drop event, each with its name and size.
import { describe, it, beforeEach, afterEach } from 'node:test';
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

  // Each case starts from its own home and program.
  beforeEach(async () => {
    home = makeHome({ downloads: true });
    downloads = home.downloads;
    saves = join(home.root, 'saves');
    mkdirSync(saves);
    // The name's bytes on the disk are EUC-KR, as on an older Korean disk.
    const path = Buffer.concat([Buffer.from(`${saves}/`), eucKr(KOREAN_NAME)]);
    writeFileSync(path, typicalSave());
    editor = await startEditor({ ...home.env, G_FILENAME_ENCODING: 'EUC-KR' });
  });

  afterEach(async () => {
    await editor?.stop();
    home?.remove();
  });

  // Chooses the one file in `folder` in the open dialog (the test's keyboard cannot type
  // Hangul): the dialog completes the typed folder with the name of its only file and takes
  // that file as its choice; End accepts the completion, and Return then opens the file.
  async function chooseOnlyFileIn(folder) {
    const entryState = () => editor.app.stderr.split('\n').filter((line) => line.startsWith('tarion2-probe: chooser-location-')).at(-1);
    const completed = `${folder}/${KOREAN_NAME}`;
    const locations = editor.app.probeLines('chooser-location').length;
    await editor.openDialog();
    xdotool('key', 'ctrl+l');
    await editor.app.waitForProbe('chooser-location', locations + 1);
    const choices = editor.app.probeLines('chooser-selection').length;
    xdotool('type', '--delay', '20', `${folder}/`);
    await editor.app.until(() => entryState() === `tarion2-probe: chooser-location-completing ${completed}` &&
                                 editor.app.probeLines('chooser-selection').slice(choices).at(-1)?.startsWith(`${folder}/`),
                           `the open dialog completing ${completed}`);
    xdotool('key', 'End');
    await editor.app.until(() => entryState() === `tarion2-probe: chooser-location-text ${completed}`,
                           'the open dialog taking the completion');
    xdotool('key', 'Return');
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the open dialog closes');
  }

  // Loads the values and saves `count` times; resolves with the raw names of the saves in
  // Downloads once there are `count` and no part file is left.
  async function saveAndList(count) {
    let mark = editor.mark();
    await editor.press('btn-load');
    await editor.statusSince(mark, VALUES_LOADED);
    for (let save = 0; save < count; save++) {
      mark = editor.mark();
      await editor.press('saveBtn');
      await editor.statusSince(mark, SAVED);
    }
    let names = [];
    await waitFor(() => (names = readdirSync(downloads, { encoding: 'buffer' })).length === count &&
                        names.every((name) => !name.toString('latin1').endsWith('.part')), `${count} saves`);
    return names.map((name) => name.toString('hex')).sort();
  }

  for (const how of ['chosen', 'dropped']) {
    it(`shows and suggests the name as the desktop shows it when ${how}`, async () => {
      const mark = editor.mark();
      if (how === 'chosen') await chooseOnlyFileIn(saves);
      else await editor.dragFile(fileUri(saves, eucKr(KOREAN_NAME)), await editor.dropZone());
      await editor.statusSince(mark, LOADED);
      assert.equal(editor.pageLines('fileName').at(-1), `${KOREAN_NAME}  (1.0 KB)`);
      const expected = [eucKr(KOREAN_NAME), eucKr('키니 세이브 (1).sav')];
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
