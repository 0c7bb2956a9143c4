// Installs the build with `cmake --install` and builds and unpacks the Debian package, and
// checks that both put the program, its engine module, the desktop files and every icon in place,
// that the packaged program and module carry the hardening Debian builds its own packages with,
// and that the unpacked program starts with its engine under the identifier docks look for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeHome, onPrivateBus, sessionEnvironment } from '../support/home.mjs';
import { pngHeader } from './png.mjs';

const env = process.env;
const buildDir = env.TARION2_BUILD_DIR;
const appId = env.TARION2_APP_ID;

const PROGRAM = join(env.TARION2_BINDIR, 'tarion2');
const MODULE = join(env.TARION2_LIBDIR, 'tarion2', env.TARION2_MODULE);
const DESKTOP_FILES = [`share/applications/${appId}.desktop`, `share/metainfo/${appId}.metainfo.xml`];
const PNG_ICONS = [
  { dir: '32x32', size: 32 },
  { dir: '48x48', size: 48 },
  { dir: '128x128', size: 128 },
  { dir: '256x256', size: 256 },
  { dir: '128x128@2', size: 256 },
];
const SCALABLE_ICON = `share/icons/hicolor/scalable/apps/${appId}.svg`;
const COPYRIGHT = 'share/doc/tarion2/copyright';
const DOCUMENTS = [COPYRIGHT, 'share/doc/tarion2/changelog.gz', 'share/man/man1/tarion2.1.gz'];

async function withTempDir(use) {
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-package-'));
  try {
    return await use(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Checks the installed tree below `prefix` (the install prefix inside a staging root).
function assertInstalled(prefix) {
  const executable = join(prefix, PROGRAM);
  accessSync(executable, constants.X_OK);
  assert.ok(statSync(join(prefix, MODULE)).isFile(), `${MODULE} is missing`);
  for (const file of DESKTOP_FILES) {
    assert.ok(readFileSync(join(prefix, file), 'utf8').includes(appId), `${file} must name ${appId}`);
  }
  for (const { dir, size } of PNG_ICONS) {
    const header = pngHeader(readFileSync(join(prefix, `share/icons/hicolor/${dir}/apps/${appId}.png`)));
    assert.deepEqual([header.width, header.height], [size, size], `hicolor ${dir} icon size`);
  }
  assert.match(readFileSync(join(prefix, SCALABLE_ICON), 'utf8'), /^<svg /);
  for (const file of DOCUMENTS) assert.ok(statSync(join(prefix, file)).size > 0, `${file} is missing`);
  assertCarriesTheLicence(readFileSync(join(prefix, COPYRIGHT), 'utf8'));
}

// The copyright file gives the holder and the text of LICENSE, in Debian's format.
function assertCarriesTheLicence(copyright) {
  const licence = readFileSync(join(env.TARION2_SOURCE_DIR, 'LICENSE'), 'utf8');
  const [, holder, text] = /^MIT License\n\nCopyright \(c\) (.*)\n\n([^]*?)\n*$/.exec(licence);
  assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m);
  const files = /^Files: \*\nCopyright: (.*)\nLicense: Expat\n((?: .*\n?)*)/m.exec(copyright);
  assert.ok(files, `no "Files: *" paragraph under the Expat licence:\n${copyright}`);
  assert.equal(files[1], holder);
  assert.equal(files[2].replace(/\n$/, '').split('\n').map((line) => (line === ' .' ? '' : line.slice(1))).join('\n'), text);
}

// The hardening flags Debian's own packages get on this release, every hardening feature on.
function debianHardeningFlags() {
  const flags = (name) => execFileSync('dpkg-buildflags', ['--get', name], {
    encoding: 'utf8', env: { ...env, DEB_BUILD_MAINT_OPTIONS: 'hardening=+all' },
  }).split(/\s+/).filter(Boolean);
  return new Set(['CPPFLAGS', 'CXXFLAGS', 'LDFLAGS'].flatMap(flags));
}

// The share of a binary's functions (those its unwind tables describe) that start with an IBT
// landing pad (endbr64), which -fcf-protection puts at every function that may be reached
// by an indirect call. Linked on Debian 13 a binary carries no IBT and SHSTK property however
// it was compiled (the C library's start-up objects have none), so the pads are what shows.
function landingPadShare(file, programHeaders) {
  const segments = [...programHeaders.matchAll(/^\s*LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)/gm)]
    .map((match) => match.slice(1).map((hex) => parseInt(hex, 16)));
  const bytes = readFileSync(file);
  const starts = [...run('readelf', ['-W', '--debug-dump=frames', file]).matchAll(/ FDE cie=\w+ pc=([0-9a-f]+)\.\./g)]
    .map((match) => parseInt(match[1], 16));
  const padded = starts.filter((address) => {
    const [offset, start] = segments.find(([, from, size]) => address >= from && address < from + size) ?? [];
    return offset !== undefined && bytes.readUInt32BE(offset + address - start) === 0xf30f1efa;
  });
  return padded.length / starts.length;
}

// What readelf finds in a binary: its program headers, dynamic section and imports.
function hardeningOf(file) {
  const elf = run('readelf', ['-W', '--file-header', '--program-headers', '--dynamic', '--dyn-syms', file]);
  const imports = new Set([...elf.matchAll(/^\s*\d+: 0+\s+\d+ \w+\s+\w+\s+\w+\s+UND (\w+)/gm)].map((match) => match[1]));
  return {
    pie: /^\s*Type:\s+DYN\b/m.test(elf) && /\(FLAGS_1\)\s+Flags:.*\bPIE\b/.test(elf),
    relro: /^\s*GNU_RELRO\s/m.test(elf),
    bindNow: /\(FLAGS\)\s+.*\bBIND_NOW\b/.test(elf) || /\(FLAGS_1\)\s+Flags:.*\bNOW\b/.test(elf),
    executableStack: /^\s*GNU_STACK\s.*\sRWE\s/m.test(elf),
    stackProtector: imports.has('__stack_chk_fail'),
    fortified: [...imports].filter((name) => /^__\w+_chk$|^__open(at)?(64)?_2$/.test(name)),
    landingPads: landingPadShare(file, elf),
  };
}

// The packaged program and engine module have what Debian's hardening flags ask for: PIE,
// full RELRO, no executable stack, the stack protector, and where the release's flags have
// them, fortified calls and CET's landing pads. The compiler fortifies only calls whose
// buffer sizes it knows, which the program itself has none of: one fortified call among the
// two shows it on.
function assertHardened(prefix) {
  const flags = debianHardeningFlags();
  const binaries = { [PROGRAM]: hardeningOf(join(prefix, PROGRAM)), [MODULE]: hardeningOf(join(prefix, MODULE)) };
  assert.ok(flags.has('-Wl,-z,now') && flags.has('-Wl,-z,relro'), `Debian's hardening: ${[...flags].join(' ')}`);
  for (const [file, found] of Object.entries(binaries)) {
    assert.deepEqual({ relro: found.relro, bindNow: found.bindNow, executableStack: found.executableStack },
                     { relro: true, bindNow: true, executableStack: false }, `${file}: full RELRO, no executable stack`);
    assert.equal(found.stackProtector, [...flags].some((flag) => flag.startsWith('-fstack-protector')), `${file}: the stack protector`);
    // Not every function gets a pad (one called only directly needs none), but many do.
    assert.equal(found.landingPads > 0.25, flags.has('-fcf-protection'),
                 `${file}: ${(found.landingPads * 100).toFixed(0)} % of its functions start with endbr64 (-fcf-protection: ${flags.has('-fcf-protection')})`);
  }
  assert.ok(binaries[PROGRAM].pie, `${PROGRAM} is position-independent`);
  const fortified = Object.values(binaries).flatMap((found) => found.fortified);
  assert.equal(fortified.length > 0, [...flags].some((flag) => flag.startsWith('-D_FORTIFY_SOURCE=')),
               `fortified calls (${fortified.join(', ') || 'none'}) as -D_FORTIFY_SOURCE asks`);
}

// lintian's findings other than information, one a line.
function lintianComplaints(deb) {
  const run = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
  assert.ifError(run.error);
  const complaints = run.stdout.split('\n').filter((line) => /^[EW]: /.test(line));
  return { status: run.status, complaints, output: run.stdout + run.stderr };
}

// Visible windows whose class is exactly the identifier (the match is a regular expression).
function windowsOfClass() {
  const pattern = `^${appId.replaceAll('.', '\\.')}$`;
  const search = spawnSync('xdotool', ['search', '--onlyvisible', '--class', pattern], { encoding: 'utf8' });
  return search.stdout.split('\n').filter(Boolean);
}

// Starts the program installed below `prefix`, in a home of its own on a private session bus,
// and waits for its window and its engine module, which it finds relative to its own location.
async function assertStartsWithEngine(prefix) {
  const home = makeHome();
  const [file, ...args] = onPrivateBus([join(prefix, PROGRAM)]);
  // Its own process group, so stopping it takes the session bus along.
  const session = spawn(file, args, { env: sessionEnvironment(home.env), stdio: 'ignore', detached: true });
  const exited = new Promise((resolve) => session.once('exit', resolve));
  try {
    const module = join(prefix, MODULE);
    let state = { window: false, engine: false };
    for (let waited = 0; waited < 30_000 && !(state.window && state.engine); waited += 250) {
      assert.deepEqual([session.exitCode, session.signalCode], [null, null], 'the installed program ended early');
      await sleep(250);
      const program = programOf(session.pid, join(prefix, PROGRAM));
      state = {
        window: windowsOfClass().length > 0,
        engine: program !== null && readFileSync(`/proc/${program}/maps`, 'utf8').includes(module),
      };
    }
    assert.deepEqual(state, { window: true, engine: true },
      `a visible window of class ${appId} and ${module} loaded`);
  } finally {
    process.kill(-session.pid, 'SIGTERM');
    await exited;
    home.remove();
  }
}

// The process running `executable` among `parent`'s children, or null while there is none.
function programOf(parent, executable) {
  const children = readFileSync(`/proc/${parent}/task/${parent}/children`, 'utf8').split(' ').filter(Boolean);
  for (const child of children) {
    try {
      if (readlinkSync(`/proc/${child}/exe`) === executable) return child;
    } catch { /* gone meanwhile */ }
  }
  return null;
}

test('cmake --install puts every file in its place under the prefix', () => withTempDir((dir) => {
  const prefix = join(dir, 'usr');
  run('cmake', ['--install', buildDir, '--prefix', prefix]);
  assertInstalled(prefix);
}));

test('the Debian package holds every file, depends on the engine, satisfies lintian, is hardened and its program starts', () => withTempDir(async (dir) => {
  run('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', dir]);
  const debs = readdirSync(dir).filter((name) => name.endsWith('.deb'));
  assert.equal(debs.length, 1, `one package expected, found ${debs.join(', ')}`);
  const deb = join(dir, debs[0]);

  const field = (name) => run('dpkg-deb', ['--field', deb, name]).trim();
  assert.equal(field('Package'), 'tarion2');
  assert.equal(field('Version'), env.TARION2_VERSION);
  const dependencies = field('Depends').split(/,\s*/);
  const depends = dependencies.map((dependency) => dependency.split(' ')[0]);
  // GTK's library is libgtk-3-0t64 from Debian 13 on (its 64-bit time ABI).
  for (const needed of [/^libwebkit2gtk-4\.1-0$/, /^libgtk-3-0(t64)?$/, /^libc6$/]) {
    assert.ok(depends.some((name) => needed.test(name)), `Depends lacks ${needed}: ${depends.join(', ')}`);
  }
  // Saves answer the engine's destination question later, which older engines never wait for;
  // one dependency on the engine carries that floor.
  const engineFloors = dependencies.map((dependency) => /^libwebkit2gtk-4\.1-0 \(>= ([^)]+)\)$/.exec(dependency)?.[1]);
  assert.equal(depends.filter((name) => name === 'libwebkit2gtk-4.1-0').length, 1,
               `one dependency on the engine expected: ${dependencies.join(', ')}`);
  assert.ok(engineFloors.some((version) => version && spawnSync('dpkg', ['--compare-versions', version, 'ge', '2.40']).status === 0),
            `Depends lets an engine older than 2.40 in: ${dependencies.join(', ')}`);
  // The page is Korean: a minimal system has no font with Hangul unless the package brings one.
  const hangulFonts = dependencies.find((dependency) => dependency.split(/\s*\|\s*/).includes('fonts-noto-cjk'));
  assert.ok(hangulFonts?.includes('fonts-nanum'), `no Hangul font (with alternatives) in Depends: ${dependencies.join(', ')}`);

  const lint = lintianComplaints(deb);
  assert.deepEqual([lint.status, lint.complaints], [0, []], `lintian:\n${lint.output}`);

  const root = join(dir, 'root');
  run('dpkg-deb', ['--extract', deb, root]);
  assertInstalled(join(root, 'usr'));
  assertHardened(join(root, 'usr'));
  await assertStartsWithEngine(join(root, 'usr'));
}));
