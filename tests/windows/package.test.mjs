// The Windows release the package step makes: tarion2-<version>-win64.zip with tarion2.exe, a
// read-me, the program's licence and the notices of what tarion2.exe contains, and beside it
// the installer tarion2-<version>-win64.msi (installer/ tests it under Wine).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const buildDir = process.env.TARION2_BUILD_DIR;
const sourceDir = process.env.TARION2_SOURCE_DIR;
const version = process.env.TARION2_VERSION;
const noticesScript = join(sourceDir, 'packaging', 'windows', 'third-party-notices.cmake');
const linkMap = join(buildDir, 'packaging', 'windows', 'tarion2.map');

// A text file as every Notepad reads it: UTF-8 with its byte order mark, Windows line endings.
function notepadText(file) {
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], `${file}: UTF-8 with its byte order mark`);
  const text = bytes.subarray(3).toString('utf8');
  assert.doesNotMatch(text, /[^\r]\n/, `${file}: CRLF only`);
  return text;
}

const debianVersion = (name) => execFileSync('dpkg-query', ['--show', '--showformat=${Version}', name], { encoding: 'utf8' });

// Writes the notices from a linker map, as the build does: the run's exit status and output.
function writeNotices(map, output) {
  return spawnSync('cmake', ['-D', `MAP=${map}`, '-D', `BUILD_DIR=${buildDir}`, '-D', `OUTPUT=${output}`, '-D', `BROTLI_SOURCE_DIR=${join(sourceDir, 'third_party', 'brotli')}`,
                             '-D', 'PROGRAM=tarion2', '-D', `VERSION=${version}`, '-P', noticesScript], { encoding: 'utf8' });
}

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

  it('zips tarion2.exe, the read-me, the licence and the third-party notices, nothing else', () => {
    const names = execFileSync('cmake', ['-E', 'tar', 'tf', archive], { encoding: 'utf8' }).split('\n').filter(Boolean);
    assert.deepEqual(names.sort(), ['LICENSE.txt', 'README.txt', 'THIRD-PARTY-NOTICES.txt', 'tarion2.exe']);
    assert.equal(readFileSync(join(work, 'tarion2.exe')).subarray(0, 2).toString('latin1'), 'MZ');
  });

  it('carries the program\'s licence, LICENSE with Windows line endings', () => {
    const licence = readFileSync(join(sourceDir, 'LICENSE'), 'utf8');
    assert.equal(readFileSync(join(work, 'LICENSE.txt'), 'utf8'), licence.replace(/\n/g, '\r\n'));
  });

  it('carries the notices of what tarion2.exe contains: each component with its version, the files linked and its licence', () => {
    const notices = notepadText(join(work, 'THIRD-PARTY-NOTICES.txt')).replace(/\r\n/g, '\n');
    const sections = notices.split(/^={76}\n/m).slice(1);
    const section = (title) => {
      const found = sections.filter((text) => text.startsWith(title));
      assert.equal(found.length, 1, `one section "${title}" in:\n${sections.map((text) => text.split('\n')[0]).join('\n')}`);
      return found[0];
    };
    const linked = (text) => text.match(/^Linked into tarion2\.exe: (.*)$/m)[1].split(', ');
    const includesAll = (list, names) => assert.deepEqual(names.filter((name) => !list.includes(name)), [], `linked: ${list.join(', ')}`);

    const brotliVersion = readFileSync(join(sourceDir, 'third_party', 'brotli', '.debian-version'), 'utf8').trim();
    const brotli = section(`Brotli ${brotliVersion.replace(/-[^-]*$/, '')} (Debian's source package brotli ${brotliVersion})`);
    assert.deepEqual(linked(brotli), ['libbrotli-common.a', 'libbrotli-decoder.a'], 'the decoder, not the encoder');
    assert.ok(brotli.includes(readFileSync(join(sourceDir, 'third_party', 'brotli', 'LICENSE'), 'utf8')), 'Brotli\'s LICENSE');

    const mingw = section(`The mingw-w64 runtime (from Debian: mingw-w64-x86-64-dev ${debianVersion('mingw-w64-x86-64-dev')})`);
    includesAll(linked(mingw), ['crt2.o', 'libmingw32.a', 'libmingwex.a', 'libmsvcrt.a', 'libpthread.a', 'libkernel32.a']);
    assert.ok(mingw.includes(readFileSync('/usr/share/doc/mingw-w64-x86-64-dev/copyright', 'utf8')), 'mingw-w64\'s copyright file');

    const gcc = section(`GCC's runtime libraries (from Debian: gcc-mingw-w64-x86-64-posix ${debianVersion('gcc-mingw-w64-x86-64-posix')}, `
                        + `g++-mingw-w64-x86-64-posix ${debianVersion('g++-mingw-w64-x86-64-posix')})`);
    includesAll(linked(gcc), ['crtbegin.o', 'crtend.o', 'libgcc.a', 'libstdc++.a', 'libssp.a']);
    assert.ok(gcc.includes(readFileSync('/usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright', 'utf8')), 'GCC\'s copyright file');
    assert.equal(sections.length, 3, 'no other component');
  });

  it('stops the build, naming it, at a linked library without a notice', () => {
    const map = readFileSync(linkMap, 'utf8');
    const stray = join(work, 'libstray.a');
    writeFileSync(stray, '!<arch>\n');
    const cases = [
      { file: '/usr/lib/x86_64-linux-gnu/libc_nonshared.a', says: 'of the Debian package libc6-dev' },
      { file: stray, says: 'of no Debian package' },
      { file: 'src/libextra.a', says: 'a library of this build' },
    ];
    for (const { file, says } of cases) {
      const doctored = join(work, 'doctored.map');
      // The archive gave the program a member, as the map's first part lists it.
      writeFileSync(doctored, map.replace(/^(Archive member included[^\n]*\n\n)/m, `$1${file}(member.o)\n${' '.repeat(30)}src/x.obj (symbol)\n`));
      const run = writeNotices(doctored, join(work, 'notices.txt'));
      assert.notEqual(run.status, 0, `${file}: the build goes on`);
      const said = run.stderr.replace(/\s+/g, ' ');
      assert.ok(said.includes(`tarion2.exe links ${file}`) && said.includes(says), `${file}: ${run.stderr}`);
    }
    assert.equal(writeNotices(linkMap, join(work, 'notices.txt')).status, 0, 'the map as linked');
  });

  it('has a read-me in Korean first, then English, with the same facts, as Notepad reads it', () => {
    const readme = notepadText(join(work, 'README.txt'));
    assert.match(readme, new RegExp(`^tarion2 ${version.replace(/\./g, '\\.')} - `));
    const korean = readme.indexOf('[한국어]');
    const english = readme.indexOf('[English]');
    assert.ok(korean > 0 && english > korean, 'the Korean part comes first');
    // What it needs, how to run it from the installer and from the zip, where saves go; the
    // lines joined, wherever they happen to break.
    const facts = {
      korean: [/Windows 10 또는 11, 64비트/, /WebView2 런타임/, /시작 메뉴/, /%LOCALAPPDATA%\\Programs\\tarion2/,
               /"tarion2"를 실행/, /관리자 권한 없이/, /tarion2\.exe를 실행/, /"다운로드" 폴더/, /바뀌지 않습니다/,
               /MIT 라이선스/,
               /LICENSE\.txt에/, /THIRD-PARTY-NOTICES\.txt에/],
      english: [/Windows 10 or 11, 64-bit/, /WebView2 Runtime/, /Start menu/, /%LOCALAPPDATA%\\Programs\\tarion2/,
                /without administrator rights/, /start tarion2\.exe/, /Downloads folder/, /never changed/, /MIT licence/,
                /LICENSE\.txt/, /THIRD-PARTY-NOTICES\.txt/],
    };
    for (const [part, text] of [['korean', readme.slice(korean, english)], ['english', readme.slice(english)]]) {
      for (const fact of facts[part]) assert.match(text.replace(/\s+/g, ' '), fact, `the ${part} part`);
    }
  });
});
