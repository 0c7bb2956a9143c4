// The Windows release archive: tarion2-<version>-win64.zip with tarion2.exe and a read-me.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const buildDir = process.env.TARION2_BUILD_DIR;
const version = process.env.TARION2_VERSION;

describe('the Windows archive', { timeout: 120000 }, () => {
  let work;
  let archive;
  before(() => {
    work = mkdtempSync(join(tmpdir(), 'tarion2-zip-'));
    execFileSync('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', work], { stdio: 'pipe' });
    archive = join(work, `tarion2-${version}-win64.zip`);
    execFileSync('cmake', ['-E', 'tar', 'xf', archive], { cwd: work });
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  it('holds tarion2.exe and the read-me, nothing else', () => {
    const names = execFileSync('cmake', ['-E', 'tar', 'tf', archive], { encoding: 'utf8' }).split('\n').filter(Boolean);
    assert.deepEqual(names.sort(), ['README.txt', 'tarion2.exe']);
    assert.equal(readFileSync(join(work, 'tarion2.exe')).subarray(0, 2).toString('latin1'), 'MZ');
  });

  it('tells what the program needs and where edited saves go, in Windows line endings', () => {
    const readme = readFileSync(join(work, 'README.txt'), 'utf8');
    assert.match(readme, /^tarion2 0\.1\.0/);
    assert.match(readme, /Windows 10 or 11, 64-bit/);
    assert.match(readme, /WebView2 Runtime/);
    assert.match(readme, /Downloads folder/);
    assert.doesNotMatch(readme, /[^\r]\n/, 'CRLF only');
  });
});
