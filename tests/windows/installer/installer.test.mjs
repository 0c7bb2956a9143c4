// The per-user installer under Wine: what installing it leaves (the zip's files: the program,
// its read-me, its licence and the third-party notices, in the user's local programs folder;
// the Start-menu shortcut, the installed-programs entry), the installed program starting from
// its shortcut, an older version replaced and a newer one kept, and removal leaving nothing
// of it. The installers are made the way the package step makes them (CPackConfig.cmake):
// this version, with the zip beside it, and an older one from the same files.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { startBed, helpersDir } from '../wine.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
const sourceDir = process.env.TARION2_SOURCE_DIR;
const version = process.env.TARION2_VERSION;
const maker = process.env.TARION2_MAKER;
const upgradeCode = `{${process.env.TARION2_UPGRADE_CODE}}`;
const installerProbe = join(helpersDir, 'installer', 'tarion2-installer-probe.exe');
const icon = readFileSync(join(sourceDir, 'icons', 'icon.ico'));
const downgradeMessage = 'A newer version of tarion2 is already installed. To install this version, uninstall that one first.';
// Wine hands on only the low byte of an exit code: msiexec's 1603 (ERROR_INSTALL_FAILURE) arrives as 67.
const installFailure = 1603 & 0xff;
// Summary word count bit 3: the package needs no elevation (no administrator).
const noElevation = 8;

// A version below `current`: its last part that is not 0 one less, the parts after it 99.
function olderThan(current) {
  const parts = current.split('.').map(Number);
  const last = parts.findLastIndex((part) => part > 0);
  assert.ok(last >= 0, `no version is older than ${current}`);
  return parts.map((part, at) => (at < last ? part : at === last ? part - 1 : 99)).join('.');
}

// What the Windows Installer keeps for itself once it installed anything, and keeps, empty,
// when the last product goes: its cache folders and the registry keys that list products. And
// what Wine writes for itself meanwhile: Wine 10 records its display adapter under a new
// identifier whenever a session starts (Control\Video\{...}\0000, naming its driver).
const installerOwn = [
  /^\[HKEY_LOCAL_MACHINE\\System\\(CurrentControlSet|ControlSet001)\\Control\\Video\\\{[^}]+\}(\\0000)?\]( "GraphicsDriver")?$/,
  /^drive_c\/windows\/Installer$/,
  /^drive_c\/users\/[^/]+\/AppData\/Roaming\/Microsoft\/Installer$/,
  /^\[HKEY_CURRENT_USER\\Software\\Microsoft\\Installer(\\(Features|Products|UpgradeCodes))?\]$/,
  /^\[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\[^\\\]]+(\\(Components|Products))?)?)\]$/,
];

// Everything in the prefix an installer could leave: every file and folder below drive_c but
// the temporary folders, every registry key and every value name, one string each.
async function contents(bed) {
  const drive = join(bed.prefix, 'drive_c');
  const entries = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      const name = relative(bed.prefix, path);
      if (/^drive_c\/(windows\/temp|users\/[^/]+\/Temp)$/i.test(name)) continue;
      entries.push(name);
      if (entry.isDirectory()) walk(path);
    }
  };
  walk(drive);
  const exported = join(drive, 'registry.reg');
  for (const root of ['HKEY_CURRENT_USER', 'HKEY_LOCAL_MACHINE']) {
    await bed.run(['reg', 'export', root, 'C:\\registry.reg', '/y']);
    let key = '';
    for (const line of readFileSync(exported).toString('utf16le').split(/\r?\n/)) {
      if (line.startsWith('[')) entries.push(key = line);
      const value = /^(@|"(?:[^"\\]|\\.)*")=/.exec(line);
      if (value) entries.push(`${key} ${value[1]}`);
    }
  }
  rmSync(exported);
  return new Set(entries);
}

// What is in the prefix now and was not before, but the Windows Installer's own.
function leftSince(before, now) {
  return [...now].filter((entry) => !before.has(entry) && !installerOwn.some((own) => own.test(entry)));
}

describe('the per-user installer', { timeout: 560000 }, () => {
  let work;
  let current;
  let older;
  let zipped; // the zip's files, to compare the installed ones with
  before(() => {
    work = mkdtempSync(join(tmpdir(), 'tarion2-msi-'));
    const config = join(buildDir, 'CPackConfig.cmake');
    execFileSync('cpack', ['--config', config, '-B', join(work, 'current')], { stdio: 'pipe' });
    current = join(work, 'current', `tarion2-${version}-win64.msi`);
    const olderVersion = olderThan(version);
    execFileSync('cpack', ['-G', 'External', '-D', `CPACK_PACKAGE_VERSION=${olderVersion}`, '--config', config,
                           '-B', join(work, 'older')], { stdio: 'pipe' });
    older = join(work, 'older', `tarion2-${olderVersion}-win64.msi`);
    zipped = join(work, 'zipped');
    execFileSync('cmake', ['-E', 'make_directory', zipped]);
    execFileSync('cmake', ['-E', 'tar', 'xf', join(work, 'current', `tarion2-${version}-win64.zip`)], { cwd: zipped });
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  // A bed with what the tests ask of it: the probe's answers, msiexec, the installed list.
  async function installerBed() {
    const bed = await startBed();
    const probe = async (...args) => JSON.parse(await bed.run([installerProbe, ...args]));
    return {
      bed,
      probe,
      folders: await probe('folders'),
      msiexec: (...args) => bed.run(['msiexec', ...args], { timeout: 120000 }),
      // `wine uninstaller --list`: one "{product code}|||name" line per installed program.
      installedPrograms: async () => (await bed.said(['uninstaller', '--list'])).split(/\r?\n/)
        .filter((line) => /^\{[^}]+\}\|\|\|/.test(line)),
    };
  }

  it('installs for this user without elevation: the files, the shortcut, the entry; the program starts; removing it leaves nothing', async () => {
    const { bed, probe, folders, msiexec, installedPrograms } = await installerBed();
    try {
      const before = await contents(bed);
      const installing = await probe('package', bed.windowsPath(current));
      assert.equal(installing.wordCount & noElevation, noElevation, 'the package asks for no elevation');
      assert.equal(installing.properties.ALLUSERS, undefined, 'no ALLUSERS: installed for the current user');
      const productCode = installing.properties.ProductCode;

      await msiexec('/i', bed.windowsPath(current), '/qn');

      const installFolder = `${folders.localAppData}\\Programs\\tarion2`;
      const shipped = ['LICENSE.txt', 'README.txt', 'THIRD-PARTY-NOTICES.txt', 'tarion2.exe'];
      assert.deepEqual(readdirSync(bed.unixPath(installFolder)).sort(), shipped);
      for (const file of shipped) {
        assert.ok(readFileSync(join(bed.unixPath(installFolder), file)).equals(readFileSync(join(zipped, file))),
                  `the installed ${file} is the zip's`);
      }

      const shortcut = `${folders.startMenuPrograms}\\tarion2.lnk`;
      assert.ok(existsSync(bed.unixPath(shortcut)), 'the shortcut is in the user\'s Start menu');
      assert.deepEqual(readdirSync(bed.unixPath(folders.commonStartMenuPrograms)).filter((name) => /tarion2/i.test(name)), [],
                       'nothing in the Start menu of all users');
      const link = await probe('shortcut', shortcut);
      assert.equal(link.target.toLowerCase(), `${installFolder}\\tarion2.exe`.toLowerCase());
      assert.equal(link.workingDirectory.replace(/\\$/, '').toLowerCase(), installFolder.toLowerCase());
      assert.ok(readFileSync(bed.unixPath(link.icon)).equals(icon), `the shortcut's icon ${link.icon} is icon.ico`);

      assert.deepEqual(await installedPrograms(), [`${productCode}|||tarion2`]);
      assert.deepEqual(await probe('related', upgradeCode), [productCode]);
      const product = await probe('product', productCode);
      assert.deepEqual({ ...product, icon: undefined, packageCode: undefined, localPackage: undefined }, {
        state: 5, // INSTALLSTATE_DEFAULT
        name: 'tarion2',
        version,
        publisher: maker,
        icon: undefined,
        assignment: '0', // per user
        packageCode: undefined,
        localPackage: undefined,
      });
      assert.ok(readFileSync(bed.unixPath(product.icon)).equals(icon), `the entry's icon ${product.icon} is icon.ico`);

      // As a player starts it: from the shortcut, through the shell. There is no WebView2
      // runtime under Wine. The program's own exit code is read from its process: Wine 10's
      // shell gives `start` no handle of a program it starts from a shortcut (`start /wait`
      // then ends with 3, whatever the program's code), Wine 8's does.
      const launcher = bed.launch('start', { args: [shortcut] });
      try {
        const dialog = await bed.waitForWindow('tarion2.exe', 'Error');
        assert.deepEqual(await bed.probe('keys-to-end', dialog.handle, 'Return'), { exitCode: 0 });
        // Its output ends with the program, which holds the same pipes.
        assert.deepEqual(await launcher.exitWithin(20000), { code: 0, signal: null });
      } finally {
        await launcher.stop();
      }

      await msiexec('/x', bed.windowsPath(current), '/qn');
      assert.deepEqual(await installedPrograms(), []);
      assert.deepEqual(leftSince(before, await contents(bed)), []);
    } finally {
      bed.close();
    }
  });

  it('replaces an older version, keeps a newer one with a clear message, and leaves nothing once removed', async () => {
    const { bed, probe, msiexec, installedPrograms } = await installerBed();
    try {
      const before = await contents(bed);
      const olderCode = (await probe('package', bed.windowsPath(older))).properties.ProductCode;
      const currentCode = (await probe('package', bed.windowsPath(current))).properties.ProductCode;
      assert.notEqual(olderCode, currentCode);

      await msiexec('/i', bed.windowsPath(older), '/qn');
      assert.deepEqual(await installedPrograms(), [`${olderCode}|||tarion2`]);
      await msiexec('/i', bed.windowsPath(current), '/qn');
      assert.deepEqual(await installedPrograms(), [`${currentCode}|||tarion2`], 'one entry, the newer version');
      assert.deepEqual(await probe('related', upgradeCode), [currentCode]);
      assert.equal((await probe('product', olderCode)).state, -1, 'the older version is gone'); // INSTALLSTATE_UNKNOWN
      assert.equal((await probe('product', currentCode)).version, version);

      // As a player would start it, with the installer's own window.
      const refused = bed.launch('msiexec', { args: ['/i', bed.windowsPath(older)] });
      try {
        const message = await bed.waitForWindow('msiexec.exe', 'Install Failed');
        assert.ok(message.children.some((child) => child.visible && child.text === downgradeMessage),
                  JSON.stringify(message.children));
        await bed.probe('keys', message.handle, 'Return');
        assert.deepEqual(await refused.exitWithin(30000), { code: installFailure, signal: null });
      } finally {
        await refused.stop();
      }
      assert.deepEqual(await installedPrograms(), [`${currentCode}|||tarion2`], 'the newer version stays');
      assert.equal((await probe('product', currentCode)).version, version);

      await msiexec('/x', bed.windowsPath(current), '/qn');
      assert.deepEqual(await installedPrograms(), []);
      assert.deepEqual(leftSince(before, await contents(bed)), []);
    } finally {
      bed.close();
    }
  });
});
