// The road of one edit through the real program: a save chosen in the open dialog or dragged
// in from another program, loaded, edited in several character tabs and saved into Downloads,
// where the test checks every byte against what it computes itself. Each case starts its own
// program in its own home.
import { describe, it, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeHome, sleep, waitFor, windowsTitled, xdotool } from '../gui/app.mjs';
import {
  COOK_AT, FAME_AT, MONEY_AT, RECORDS, STORED, buildSave, statEdits, typicalSave, u32, withBytes,
} from '../page/fixture.mjs';
import { sizeOf, startEditor } from './road.mjs';

const LOADED = /^✅ 파일 로드 완료|^⚠️ /;
const CHOOSE_FIRST = /^먼저 파일을 선택하세요!$/;
const VALUES_LOADED = /^✅ 값을 성공적으로 불러왔습니다!/;
const SAVED = /^✅ 파일 저장 완료!/;

// 64 MiB: a typical save followed by bytes that vary everywhere, so a lost, doubled or moved
// block shows.
function bigSave() {
  const image = Buffer.alloc(64 << 20);
  typicalSave().copy(image);
  let state = 0x2545F491;
  for (let i = 1024; i < image.length; i += 4) {
    state ^= state << 13; state ^= state >>> 17; state ^= state << 5;
    image.writeInt32LE(state | 0, i);
  }
  return image;
}

// What the page writes when saving after Load: every global value to all of its positions.
function globalsWritten(money, fame, cookScore) {
  return [[MONEY_AT, u32(money)], ...FAME_AT.map((at) => [at, u32(fame)]), ...COOK_AT.map((at) => [at, u32(cookScore)])];
}

function writeSaves(folder) {
  mkdirSync(folder, { recursive: true });
  const saves = {
    chosen: { path: join(folder, 'game.sav'), bytes: typicalSave() },
    dropped: { path: join(folder, '드롭 save.sav'), bytes: buildSave({ size: 0x500, records: { kini: 0x300, prea: 0x380 }, fill: 0x22 }) },
    big: { path: join(folder, 'big.sav'), bytes: bigSave() },
  };
  for (const save of Object.values(saves)) writeFileSync(save.path, save.bytes);
  return saves;
}

// The home's user-dirs file, read by the desktop's folder lookup.
function setDownloadsFolder(env, folder) {
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${folder}"\n`);
}

// A desktop default for folders that notes each folder it is asked to open in `opened`.
function installFolderOpener(env, folder) {
  const opener = join(folder, 'open-folder.sh');
  writeFileSync(opener, '#!/bin/sh\nprintf "%s\\n" "$1" >> "$(dirname "$0")/opened"\n', { mode: 0o755 });
  const applications = join(env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'test-folder-opener.desktop'),
                `[Desktop Entry]\nType=Application\nName=Folder opener\nExec=${opener} %u\nMimeType=inode/directory;\nNoDisplay=true\n`);
  writeFileSync(join(env.XDG_CONFIG_HOME, 'mimeapps.list'), '[Default Applications]\ninode/directory=test-folder-opener.desktop\n');
  return join(folder, 'opened');
}

async function waitForFile(path, size, timeout = 60000) {
  for (const end = Date.now() + timeout; Date.now() < end; await sleep(200)) {
    if (sizeOf(path) === size) return readFileSync(path);
  }
  throw new Error(`${path} did not reach ${size} bytes within ${timeout} ms (now ${sizeOf(path)})`);
}

describe('one edit through the program', { timeout: 400000 }, () => {
  let saves; // the save files the cases open; never written
  let savesHome;
  let home;
  let editor;
  let downloads;
  let openedFolders;

  before(() => {
    savesHome = makeHome();
    saves = writeSaves(join(savesHome.root, 'saves'));
  });

  after(() => savesHome?.remove());

  beforeEach(async () => {
    home = makeHome();
    openedFolders = installFolderOpener(home.env, home.root);
    downloads = join(home.env.HOME, 'Downloads'); // does not exist yet
    setDownloadsFolder(home.env, '$HOME/Downloads');
    editor = await startEditor(home.env);
  });

  afterEach(async () => {
    await editor?.stop();
    home?.remove();
  });

  async function loadValues() {
    const mark = editor.mark();
    await editor.press('btn-load');
    await editor.statusSince(mark, VALUES_LOADED);
  }

  // Drags `save` onto the drop zone and waits for the page to have read it.
  async function dropOnZone(save, timeout) {
    const mark = editor.mark();
    await editor.dragFile(save.path, await editor.dropZone());
    await editor.statusSince(mark, LOADED, timeout);
    return mark;
  }

  // Saves with the Save button; resolves with the bytes stored under `name`, the `notices`th notice.
  async function save(name, size, notices) {
    const mark = editor.mark();
    await editor.press('saveBtn');
    await editor.statusSince(mark, SAVED);
    const notice = (await editor.noticeCount(notices)).at(-1);
    assert.equal(notice, `파일을 저장했습니다: ${join(downloads, name)}`, 'the notice says where the file went');
    return waitForFile(join(downloads, name), size);
  }

  // Switches the character tabs `steps` to the right with the arrow key.
  async function nextCharacter(steps, to) {
    await editor.focusTo(/^tab-/);
    for (let step = 0; step < steps; step++) await editor.keyTo('Right', step === steps - 1 ? `tab-${to}` : undefined);
  }

  // The status and file-name lines the page showed since `mark`.
  const linesSince = (mark) => editor.messagesSince(mark).filter((line) => /^(status|fileName) /.test(line));

  it('opens a modal dialog for one save file and changes nothing when it is cancelled', async () => {
    const mark = editor.mark();
    await editor.openDialog();
    const [chooser] = await editor.app.waitForProbe('chooser');
    assert.equal(chooser, '세이브 파일 열기|modal|single|세이브 파일 (*.sav)|세이브 파일 (*.sav)|모든 파일');
    xdotool('key', 'Escape');
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the dialog closes');
    // Load now says that no file is chosen, and nothing changed before it.
    await editor.press('btn-load');
    await editor.statusSince(mark, CHOOSE_FIRST);
    assert.deepEqual(linesSince(mark), ['status 먼저 파일을 선택하세요!']);
  });

  it('loads a save chosen in the open dialog, saves the edits, then a second copy beside the first', async () => {
    const chosenMtime = statSync(saves.chosen.path).mtimeMs;
    const mark = editor.mark();
    await editor.choose(saves.chosen.path);
    await editor.statusSince(mark, LOADED);
    assert.ok(editor.pageLines('fileName').includes('game.sav  (1.0 KB)'));
    await loadValues();

    await editor.typeInto('money', 654321);
    await editor.typeInto('fame', 1234);
    await editor.typeInto('cookScore', 99);
    await nextCharacter(1, 'ron');
    await editor.typeInto('ron-level', 55);
    await editor.typeInto('ron-exp', 777777);
    await editor.typeInto('ron-str', 200);
    await nextCharacter(2, 'sharin');
    await editor.typeInto('sharin-level', 77);
    await editor.typeInto('sharin-exp', 31337);
    await editor.typeInto('sharin-mag', 9);

    const expected = withBytes(saves.chosen.bytes, [
      ...globalsWritten(654321, 1234, 99),
      ...statEdits({ ron: RECORDS.ron, sharin: RECORDS.sharin },
                   { ron: { level: 55, exp: 777777, str: 200 }, sharin: { level: 77, exp: 31337, mag: 9 } }),
    ]);
    const first = await save('game.sav', expected.length, 1);
    assert.ok(first.equals(expected), 'the saved copy holds exactly the edits');

    await editor.typeInto('money', 42);
    const second = await save('game (1).sav', expected.length, 2);
    assert.ok(second.equals(withBytes(expected, [[MONEY_AT, u32(42)]])), 'the second copy holds the new money');
    assert.ok(readFileSync(join(downloads, 'game.sav')).equals(expected), 'the first copy is unchanged');

    assert.ok(readFileSync(saves.chosen.path).equals(saves.chosen.bytes), 'the chosen file is untouched');
    assert.equal(statSync(saves.chosen.path).mtimeMs, chosenMtime);
  });

  it('offers to open the folder in its notice, which can be closed and goes away by itself', async () => {
    await dropOnZone(saves.chosen);
    await loadValues();
    const size = saves.chosen.bytes.length;
    const hidden = () => editor.app.probeLines('notice-gone').length;
    // Each save shows the notice afresh, with its full time ahead.
    let buttons = editor.app.probeLines('notice-button').length;
    await save('game.sav', size, 1);
    let before = hidden();
    await editor.clickNoticeButton('폴더 열기', buttons);
    await waitFor(() => existsSync(openedFolders), 'the folder opener runs');
    const opened = readFileSync(openedFolders, 'utf8').trim(); // a path or an address
    assert.equal(opened.startsWith('file:') ? fileURLToPath(opened) : opened, downloads);
    await waitFor(() => hidden() > before, 'the notice goes once the folder opens');

    buttons = editor.app.probeLines('notice-button').length;
    await save('game (1).sav', size, 2);
    before = hidden();
    await editor.clickNoticeButton('닫기', buttons);
    await waitFor(() => hidden() > before, 'the notice closes');

    await save('game (2).sav', size, 3);
    const shown = Date.now();
    before = hidden();
    await waitFor(() => hidden() > before, 'the notice goes by itself', 30000);
    assert.ok(Date.now() - shown > 5000, 'it stays a while first');
  });

  it('ignores a file dropped beside the drop zone, and loads it dropped on the zone exactly as a chosen one', async () => {
    let mark = editor.mark();
    await editor.dragFile(saves.dropped.path, editor.margin);
    await editor.messageSince(mark, (line) => line === 'dropped', 'the page handling the drop');
    assert.deepEqual(linesSince(mark), [], 'the drop beside the zone changed nothing');
    assert.deepEqual(editor.app.probeLines('loaded'), ['app://localhost/index.html'], 'no other page was opened');

    mark = await dropOnZone(saves.dropped);
    assert.ok(editor.pageLines('fileName').includes('드롭 save.sav  (1.3 KB)'), 'the file keeps its name and size');
    const backgrounds = editor.messagesSince(mark)
      .filter((line) => line.startsWith('zoneBackground ')).map((line) => line.slice('zoneBackground '.length));
    assert.ok(backgrounds.includes('rgb(255, 228, 239)'), `the zone lights up under the drag (${backgrounds})`);
    assert.equal(backgrounds.at(-1), '', 'and goes back once the file is dropped');
    await loadValues();
    await editor.typeInto('money', 7);
    const fill = 0x22222222; // what the globals read from the filler
    const expected = withBytes(saves.dropped.bytes, globalsWritten(7, fill, fill));
    const saved = await save('드롭 save.sav', expected.length, 1);
    assert.ok(saved.equals(expected));
    assert.deepEqual(editor.app.probeLines('loaded'), ['app://localhost/index.html'], 'the editor stayed');
  });

  it('loads a save dropped on a "saved" notice over the drop zone exactly as one dropped on the zone', async () => {
    await dropOnZone(saves.chosen);
    await loadValues();
    const shown = editor.app.probeLines('notice-at').length;
    await save('game.sav', saves.chosen.bytes.length, 1);
    // The notice hangs over the top of the page for a while; the page is scrolled so that the
    // drop zone lies under it, and the file dropped on the notice.
    const [, top, , height] = (await editor.app.waitForProbe('notice-at', shown + 1)).at(-1).split(' ').map(Number);
    const at = await editor.zoneAcross(top + Math.round(height / 2));
    const mark = editor.mark();
    await editor.dragFile(saves.dropped.path, at);
    await editor.statusSince(mark, LOADED);
    assert.ok(editor.pageLines('fileName').includes('드롭 save.sav  (1.3 KB)'), 'the dropped file, with its name and size');
    assert.ok(!editor.app.probeLines('notice-gone').some((text) => text.startsWith('파일을 저장했습니다')),
              'the drop reached the page while the notice showed');
    assert.deepEqual(editor.app.probeLines('loaded'), ['app://localhost/index.html'], 'the editor stayed');
  });

  it('refuses a drop while the open dialog is shown; a click on the drop zone still opens the dialog after it', async () => {
    const zone = await editor.dropZone();
    const mark = editor.mark();
    const dialog = await editor.openDialog();
    // The dialog moves aside, below the drag's path, so the drag meets the window behind it.
    xdotool('windowmove', '--sync', dialog, '820', '420');
    await editor.dragFile(saves.dropped.path, zone, { refused: true });
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', 'Escape');
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the dialog closes');

    const chooserShown = editor.app.probeLines('chooser').length;
    await editor.openDialog();
    assert.equal(editor.app.probeLines('chooser').length, chooserShown + 1, 'the click opened the dialog again');
    xdotool('key', 'Escape');
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the dialog closes');
    await editor.press('btn-load');
    await editor.statusSince(mark, CHOOSE_FIRST);
    assert.deepEqual(linesSince(mark), ['status 먼저 파일을 선택하세요!'], 'no file was loaded');
    assert.deepEqual(editor.pageLines('drop-files'), [], 'the page saw no drop');
  });

  it('takes a 64 MiB save by drop intact', { timeout: 180000 }, async () => {
    await dropOnZone(saves.big, 120000);
    assert.ok(editor.pageLines('fileName').includes('big.sav  (65536.0 KB)'));
    await loadValues();
    await editor.typeInto('money', 3);
    const expected = withBytes(saves.big.bytes, globalsWritten(3, STORED.fame, STORED.cookScore));
    const saved = await save('big.sav', expected.length, 1);
    assert.ok(saved.equals(expected), 'every byte arrived and came back');
  });
});

describe('a download that cannot be stored', { timeout: 120000 }, () => {
  let home;
  let editor;

  before(async () => {
    home = makeHome();
    const blocker = join(home.root, 'blocker'); // a file where a folder would have to be
    writeFileSync(blocker, '');
    setDownloadsFolder(home.env, join(blocker, 'Downloads'));
    // No home folder to fall back on either.
    editor = await startEditor({ ...home.env, HOME: join(home.root, 'no-home') });
  });

  after(async () => {
    await editor?.stop();
    home?.remove();
  });

  it('shows that saving failed and writes nothing', async () => {
    const save = join(home.root, 'game.sav');
    writeFileSync(save, typicalSave());
    let mark = editor.mark();
    await editor.dragFile(save, await editor.dropZone());
    await editor.statusSince(mark, LOADED);
    mark = editor.mark();
    await editor.press('btn-load');
    await editor.statusSince(mark, VALUES_LOADED);
    await editor.press('saveBtn');
    const [notice] = await editor.noticeCount(1);
    // The player reads why in words; the folders tried and the system's errors go to the log.
    assert.equal(notice, '파일을 저장하지 못했습니다: game.sav (파일을 디스크에 쓰지 못했습니다)');
    await editor.app.until(() => /no part file: .*blocker\/Downloads.*no-home/.test(editor.app.stderr), 'the reason in the log');
    assert.ok(statSync(join(home.root, 'blocker')).isFile());
    assert.ok(!existsSync(join(home.root, 'no-home')));
  });
});
