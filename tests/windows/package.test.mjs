// The Windows release the package step makes: tarion2-<version>-win64.zip with tarion2.exe and
// a read-me, and beside it the installer tarion2-<version>-win64.msi (installer/ tests it
// under Wine).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const buildDir = process.env.TARION2_BUILD_DIR;
const version = process.env.TARION2_VERSION;

describe('the Windows release', { timeout: 120000 }, () => {
  let work;
  let archive;
  before(() => {
    work = mkdtempSync(join(tmpdir(), 'tarion2-zip-'));
    execFileSync('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', work], { stdio: 'pipe' });
    archive = join(work, `tarion2-${version}-win64.zip`);
    execFileSync('cmake', ['-E', 'tar', 'xf', archive], { cwd: work });
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  it('is the zip and the installer, named by the version', () => {
    for (const name of [`tarion2-${version}-win64.zip`, `tarion2-${version}-win64.msi`]) {
      assert.ok(existsSync(join(work, name)), `${name} is made`);
    }
  });

  it('zips tarion2.exe and the read-me, nothing else', () => {
    const names = execFileSync('cmake', ['-E', 'tar', 'tf', archive], { encoding: 'utf8' }).split('\n').filter(Boolean);
    assert.deepEqual(names.sort(), ['README.txt', 'tarion2.exe']);
    assert.equal(readFileSync(join(work, 'tarion2.exe')).subarray(0, 2).toString('latin1'), 'MZ');
  });

  it('has a read-me in Korean first, then English, with the same facts, as Notepad reads it', () => {
    const bytes = readFileSync(join(work, 'README.txt'));
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'UTF-8 with its byte order mark');
    const readme = bytes.subarray(3).toString('utf8');
    assert.match(readme, new RegExp(`^tarion2 ${version.replace(/\./g, '\\.')} - `));
    assert.doesNotMatch(readme, /[^\r]\n/, 'CRLF only');
    const korean = readme.indexOf('[한국어]');
    const english = readme.indexOf('[English]');
    assert.ok(korean > 0 && english > korean, 'the Korean part comes first');
    // What it needs, how to run it from the installer and from the zip, where saves go; the
    // lines joined, wherever they happen to break.
    const facts = {
      korean: [/Windows 10 또는 11, 64비트/, /WebView2 런타임/, /시작 메뉴/, /%LOCALAPPDATA%\\Programs\\tarion2/,
               /관리자 권한 없이/, /tarion2\.exe를 실행/, /"다운로드" 폴더/, /바뀌지 않습니다/],
      english: [/Windows 10 or 11, 64-bit/, /WebView2 Runtime/, /Start menu/, /%LOCALAPPDATA%\\Programs\\tarion2/,
                /without administrator rights/, /start tarion2\.exe/, /Downloads folder/, /never changed/],
    };
    for (const [part, text] of [['korean', readme.slice(korean, english)], ['english', readme.slice(english)]]) {
      for (const fact of facts[part]) assert.match(text.replace(/\s+/g, ' '), fact, `the ${part} part`);
    }
  });
});
