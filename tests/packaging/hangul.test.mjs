// The installed program's Korean is readable with the fonts a minimal system has once the
// package is installed: those fontconfig itself brings (DejaVu) and the Hangul font the
// package depends on, no others and no network. The page's title is drawn twice, once with
// DejaVu alone, where every Hangul syllable is a box, and once with the package's font too:
// the two must differ, glyphs where the first has boxes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { capturePainted, launch, makeHome, probeModule } from '../gui/app.mjs';
import { sessionBusConfig } from '../support/home.mjs';

const buildDir = process.env.TARION2_BUILD_DIR;
// The faces fontconfig depends on (fontconfig-config: fonts-dejavu-core first).
const systemFonts = 'fonts-dejavu-core';

const installed = (name) => spawnSync('dpkg-query', ['-W', '-f', '${db:Status-Abbrev}', name], { encoding: 'utf8' }).stdout.startsWith('ii');

// The folders holding a Debian package's font files.
function fontFolders(name) {
  const files = execFileSync('dpkg', ['-L', name], { encoding: 'utf8' }).split('\n');
  return [...new Set(files.filter((file) => /\.(ttf|otf|ttc)$/i.test(file)).map((file) => dirname(file)))];
}

// A fontconfig set-up that sees only the fonts of `packages`, with the system's rules.
function fontConfig(dir, packages) {
  const file = join(dir, `fonts-${packages.length}.conf`);
  const folders = packages.flatMap(fontFolders).map((folder) => `  <dir>${folder}</dir>\n`).join('');
  writeFileSync(file, `<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n${folders}`
    + `  <include ignore_missing="yes">/etc/fonts/conf.d</include>\n  <cachedir>${join(dir, 'font-cache')}</cachedir>\n</fontconfig>\n`);
  return file;
}

// The installed program's page as it draws it with the fonts of `packages`: the window's
// pixels and the box of the page's title, [x, y, width, height].
async function drawnPage(files, dir, packages) {
  const home = makeHome();
  const app = launch({
    env: { ...home.env, FONTCONFIG_FILE: fontConfig(dir, packages) },
    script: "const box = document.querySelector('h1').getBoundingClientRect();"
      + ' return JSON.stringify([box.x, box.y, box.width, box.height].map(Math.round))',
    files,
  });
  try {
    const [title] = await app.waitForProbe('result');
    return { page: await capturePainted(await app.waitForWindow('tarion2')), title: JSON.parse(title) };
  } finally {
    await app.stop();
    home.remove();
  }
}

// Share of the pixels in the box [x, y, width, height] that clearly differ between two pictures.
function shareDiffering(a, b, [x, y, width, height]) {
  let differing = 0;
  for (let row = y; row < y + height; row++) {
    for (let column = x; column < x + width; column++) {
      const at = (row * a.width + column) * 3;
      if ([0, 1, 2].some((c) => Math.abs(a.rgb[at + c] - b.rgb[at + c]) > 48)) differing++;
    }
  }
  return differing / (width * height);
}

test('the installed program draws its Korean title in the Hangul font the package depends on', { timeout: 240000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-hangul-'));
  try {
    execFileSync('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', dir], { stdio: 'pipe' });
    const deb = join(dir, readdirSync(dir).find((name) => name.endsWith('.deb')));
    const root = join(dir, 'root');
    mkdirSync(root);
    execFileSync('dpkg-deb', ['--extract', deb, root]);

    const depends = execFileSync('dpkg-deb', ['--field', deb, 'Depends'], { encoding: 'utf8' }).split(/,\s*/);
    const alternatives = depends.map((dependency) => dependency.split(/\s*\|\s*/).map((name) => name.split(' ')[0]))
      .find((names) => names.includes('fonts-noto-cjk'));
    assert.ok(alternatives, `no Hangul font in Depends: ${depends.join(', ')}`);
    const hangulFont = alternatives.find(installed);
    assert.ok(hangulFont, `none of ${alternatives.join(' | ')} is installed (scripts/setup.sh installs fonts-noto-cjk)`);
    assert.ok(installed(systemFonts), `${systemFonts} is not installed`);

    const files = { program: join(root, 'usr', process.env.TARION2_BINDIR, 'tarion2'), probeModule, busConfig: sessionBusConfig };
    const boxes = await drawnPage(files, dir, [systemFonts]);
    const readable = await drawnPage(files, dir, [systemFonts, hangulFont]);
    assert.deepEqual([readable.page.width, readable.page.height], [boxes.page.width, boxes.page.height], 'one window size');
    const [x, y, width] = boxes.title;
    const height = Math.min(Math.max(boxes.title[3], readable.title[3]), boxes.page.height - y);
    const share = shareDiffering(boxes.page, readable.page, [x, y, width, height]);
    assert.ok(share > 0.03, `the title with ${hangulFont} is drawn as with boxes (${(share * 100).toFixed(2)} % of its pixels differ)`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
