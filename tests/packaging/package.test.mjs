// Installs the build with `cmake --install` and builds and unpacks the Debian package, and
// checks that both put the program, its engine module, the desktop files and every icon in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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

function withTempDir(use) {
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-package-'));
  try {
    return use(dir);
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
}

test('cmake --install puts every file in its place under the prefix', () => withTempDir((dir) => {
  const prefix = join(dir, 'usr');
  run('cmake', ['--install', buildDir, '--prefix', prefix]);
  assertInstalled(prefix);
}));

test('the Debian package holds every file and depends on the engine', () => withTempDir((dir) => {
  run('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', dir]);
  const debs = readdirSync(dir).filter((name) => name.endsWith('.deb'));
  assert.equal(debs.length, 1, `one package expected, found ${debs.join(', ')}`);
  const deb = join(dir, debs[0]);

  const field = (name) => run('dpkg-deb', ['--field', deb, name]).trim();
  assert.equal(field('Package'), 'tarion2');
  assert.equal(field('Version'), env.TARION2_VERSION);
  const depends = field('Depends').split(/,\s*/).map((dependency) => dependency.split(' ')[0]);
  for (const needed of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libc6']) {
    assert.ok(depends.includes(needed), `Depends lacks ${needed}: ${depends.join(', ')}`);
  }

  const root = join(dir, 'root');
  run('dpkg-deb', ['--extract', deb, root]);
  assertInstalled(join(root, 'usr'));
}));
