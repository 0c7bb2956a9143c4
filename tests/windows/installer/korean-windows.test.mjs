// The per-user installer on a Korean Windows: Wine's msiexec in a Korean locale (compiled by
// the test from the system's locale sources). An older version is refused in Korean; the
// installed-programs entry says where the program is; a package of the same version rebuilt
// with other contents replaces the installed one. The installers are made the way the
// package step makes them (CPackConfig.cmake).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, appendFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startBed, helpersDir } from '../wine.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
const sourceDir = process.env.TARION2_SOURCE_DIR;
const version = process.env.TARION2_VERSION;
const upgradeCode = `{${process.env.TARION2_UPGRADE_CODE}}`;
const installerProbe = join(helpersDir, 'installer', 'tarion2-installer-probe.exe');
const koreanRefusal = 'tarion2의 더 새로운 버전이 이미 설치되어 있습니다. 이 버전을 설치하려면 먼저 설치된 버전을 제거해 주세요.';

// A version below `current`: its last part that is not 0 one less.
const olderThan = (current) => {
  const parts = current.split('.').map(Number);
  const last = parts.findLastIndex((part) => part > 0);
  return parts.map((part, at) => (at < last ? part : at === last ? part - 1 : 99)).join('.');
};

describe('the per-user installer on a Korean Windows', { timeout: 560000 }, () => {
  let work;
  let packages; // by name: current, older, rebuilt (this version, other contents)
  let korean; // the environment that puts Wine's programs in a Korean locale
  let bed;
  let probe;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'tarion2-msi-ko-'));
    const locales = join(work, 'locales');
    mkdirSync(locales);
    const compiled = spawnSync('localedef', ['-i', 'ko_KR', '-f', 'UTF-8', join(locales, 'ko_KR.UTF-8')], { encoding: 'utf8' });
    assert.equal(compiled.status, 0, `cannot compile the Korean locale (Debian's locales package): ${compiled.stderr}`);
    korean = { LOCPATH: locales, LC_ALL: 'ko_KR.UTF-8' };

    const config = join(buildDir, 'CPackConfig.cmake');
    const make = (name, ...settings) => {
      execFileSync('cpack', ['-G', 'External', ...settings.flatMap((setting) => ['-D', setting]), '--config', config,
                             '-B', join(work, name)], { stdio: 'pipe' });
    };
    const olderVersion = olderThan(version);
    const changedSource = join(work, 'tarion2.wxs');
    copyFileSync(join(sourceDir, 'packaging', 'windows', 'tarion2.wxs'), changedSource);
    appendFileSync(changedSource, '<!-- rebuilt -->\n');
    make('current');
    make('older', `CPACK_PACKAGE_VERSION=${olderVersion}`);
    make('rebuilt', `CPACK_TARION2_MSI_SOURCE=${changedSource}`);
    packages = {
      current: join(work, 'current', `tarion2-${version}-win64.msi`),
      older: join(work, 'older', `tarion2-${olderVersion}-win64.msi`),
      rebuilt: join(work, 'rebuilt', `tarion2-${version}-win64.msi`),
    };

    bed = await startBed();
    probe = async (...args) => JSON.parse(await bed.run([installerProbe, ...args]));
  });
  after(() => {
    bed?.close();
    rmSync(work, { recursive: true, force: true });
  });

  const msiexec = (...args) => bed.run(['msiexec', ...args], { env: korean, timeout: 120000 });
  const productCode = async (name) => (await probe('package', bed.windowsPath(packages[name]))).properties.ProductCode;

  it('refuses an older version in Korean, and keeps the newer one', async () => {
    await msiexec('/i', bed.windowsPath(packages.current), '/qn');
    const currentCode = await productCode('current');
    try {
      const refused = bed.launch('msiexec', { args: ['/i', bed.windowsPath(packages.older)], env: korean });
      try {
        let message;
        for (const end = Date.now() + 60000; !message && Date.now() < end; await sleep(500)) {
          message = (await bed.windows('msiexec.exe')).find((window) => window.visible &&
            window.children.some((child) => child.visible && child.text === koreanRefusal));
        }
        assert.ok(message, `no window says "${koreanRefusal}": ${JSON.stringify(await bed.windows('msiexec.exe'))}`);
        await bed.probe('keys', message.handle, 'Return');
        assert.notEqual((await refused.exitWithin(30000)).code, 0, 'the installer ends with a failure');
      } finally {
        await refused.stop();
      }
      assert.deepEqual(await probe('related', upgradeCode), [currentCode], 'the newer version stays');
    } finally {
      await msiexec('/x', bed.windowsPath(packages.current), '/qn');
    }
  });

  it('says where the program is installed in its installed-programs entry', async () => {
    await msiexec('/i', bed.windowsPath(packages.current), '/qn');
    try {
      const code = await productCode('current');
      const { localAppData } = await probe('folders');
      // Windows keeps a per-user entry under HKEY_CURRENT_USER; Wine's msi.dll writes it under
      // HKEY_LOCAL_MACHINE.
      const entries = ['HKEY_CURRENT_USER', 'HKEY_LOCAL_MACHINE']
        .map((root) => `${root}\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${code}`);
      const answers = await Promise.all(entries.map((entry) =>
        bed.run(['reg', 'query', entry, '/v', 'InstallLocation']).catch(() => '')));
      const answer = answers.join('');
      const [, location] = /InstallLocation\s+REG_SZ\s+(.*?)\r?$/m.exec(answer) ?? [];
      assert.equal(location?.toLowerCase(), `${localAppData}\\Programs\\tarion2\\`.toLowerCase(), answer);
    } finally {
      await msiexec('/x', bed.windowsPath(packages.current), '/qn');
    }
  });

  it('replaces the installed package with one of the same version rebuilt with other contents', async () => {
    const [currentCode, rebuiltCode] = [await productCode('current'), await productCode('rebuilt')];
    assert.notEqual(rebuiltCode, currentCode, 'other contents, another product');
    await msiexec('/i', bed.windowsPath(packages.current), '/qn');
    await msiexec('/i', bed.windowsPath(packages.rebuilt), '/qn');
    try {
      assert.deepEqual(await probe('related', upgradeCode), [rebuiltCode], 'one product, the rebuilt one');
      assert.equal((await probe('product', currentCode)).state, -1, 'the first one is gone'); // INSTALLSTATE_UNKNOWN
      assert.equal((await probe('product', rebuiltCode)).version, version);
    } finally {
      await msiexec('/x', bed.windowsPath(packages.rebuilt), '/qn');
    }
    assert.deepEqual(await probe('related', upgradeCode), []);
  });
});
