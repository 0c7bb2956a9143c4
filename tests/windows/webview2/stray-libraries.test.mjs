// tarion2.exe run from a downloaded, unpacked folder that also holds a stray version.dll,
// uxtheme.dll and dwmapi.dll (tests/windows/helpers/planted_library.cpp, which leaves NAME.ran
// beside itself when it runs): none of them runs in the editor, with the engine (whose client
// library, as a real one does, loads such system libraries by name) and without it, while the
// engine still finds the library it needs from its own folder.
//
// Windows looks for a library that is not one of its known ones in the program's folder
// first. Wine does so for dwmapi.dll when told to look for a native one first (dwmapi=n,b):
// there a program that leaves the library search alone loads the stray one, and the editor
// must not. Told the same of version.dll and uxtheme.dll, Wine's own libraries load the stray
// ones whatever the program does (its user32 imports version.dll before the program starts;
// its delay-loading of uxtheme.dll for Common Controls ignores the search the program set),
// which Windows' do not; those two are tried with Wine's own order only (docs/windows.md).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startBed, program, probeProgram, helpersDir } from '../wine.mjs';
import { installStandIn, noRuntime, withDebugLog } from './engine.mjs';

const strays = ['version.dll', 'uxtheme.dll', 'dwmapi.dll'];
const orders = [['Wine\'s own library order', ''], ['the program\'s folder searched first for dwmapi.dll', 'dwmapi=n,b']];

describe('stray libraries beside the program', { timeout: 280000 }, () => {
  let bed;
  let engine;
  let folder;
  const ran = () => readdirSync(folder).filter((name) => name.endsWith('.ran'));
  const forgetRuns = () => { for (const marker of ran()) rmSync(join(folder, marker)); };

  before(async () => {
    bed = await startBed();
    // An unpacked archive; not the user's Downloads, which Wine links to the home folder.
    folder = join(bed.prefix, 'drive_c', '내려받은 파일', '타리온 편집기');
    mkdirSync(folder, { recursive: true });
    for (const name of strays) copyFileSync(join(helpersDir, 'planted', name), join(folder, name));
    copyFileSync(program, join(folder, 'tarion2.exe'));
    copyFileSync(probeProgram, join(folder, 'tarion2-win-probe.exe'));
    engine = installStandIn(bed);
  });
  after(() => bed?.close());

  it('are real: a program that leaves the library search alone loads dwmapi.dll from there', async () => {
    try {
      const app = bed.launch(join(folder, 'tarion2-win-probe.exe'), { args: ['load', 'dwmapi.dll'], dllOverrides: 'dwmapi=n,b' });
      assert.deepEqual(await app.exitWithin(30000), { code: 0, signal: null }, app.stderr);
      assert.match(JSON.parse(app.stdout).path, /타리온 편집기\\dwmapi\.dll$/);
      assert.deepEqual(ran(), ['dwmapi.dll.ran']);
    } finally {
      forgetRuns();
    }
  });

  for (const [order, dllOverrides] of orders) {
    it(`never run in tarion2.exe with the engine, ${order}: the window, its web view and its notice`, async () => {
      await bed.setRegistry([...noRuntime, engine.registration()]);
      engine.forgetCalls();
      const app = bed.launch(join(folder, 'tarion2.exe'), { env: withDebugLog, dllOverrides });
      try {
        await engine.waitFor('controller ready', { app });
        assert.equal(engine.calls('CreateWebViewEnvironmentWithOptionsInternal')[0].partLoaded, 'stand_in_part.dll',
                     'the engine\'s own library came from its folder');
        // The engine loads system libraries by name, as a real one does: from the system folder.
        // (Not said of version.dll: Wine's user32 imports it before the program starts, and
        // Wine puts its own under the stray one's path; the stray one does not run.)
        const [loaded] = engine.calls('system libraries loaded');
        assert.deepEqual([loaded['uxtheme.dll'], loaded['dwmapi.dll']],
                         ['C:\\windows\\system32\\uxtheme.dll', 'C:\\windows\\system32\\dwmapi.dll']);
        await bed.waitForWindow('tarion2.exe', 'tarion2');
        await engine.send('process-failed', 'render');
        await engine.waitForCalls('WebView.Navigate', 2, { app });
        await engine.send('close');
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
        assert.deepEqual(ran(), []);
      } finally {
        await app.stop();
        forgetRuns();
      }
    });

    it(`never run in tarion2.exe without the engine, ${order}: the missing-engine dialog`, async () => {
      await bed.setRegistry(noRuntime);
      const app = bed.launch(join(folder, 'tarion2.exe'), { dllOverrides });
      try {
        const dialog = await bed.waitForWindow('tarion2.exe', 'Error');
        await bed.probe('keys', dialog.handle, 'Return');
        assert.deepEqual(await app.exitWithin(20000), { code: 0, signal: null });
        assert.deepEqual(ran(), []);
        assert.ok(existsSync(join(folder, 'uxtheme.dll')), 'the strays are still there');
      } finally {
        await app.stop();
        forgetRuns();
      }
    });
  }
});
