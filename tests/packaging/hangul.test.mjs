// The installed program's Korean is readable with the fonts a minimal system has once the
// package is installed: those fontconfig itself brings (DejaVu) and the Hangul font the
// package depends on, no others and no network. The page is drawn twice, once with DejaVu
// alone, where every Hangul syllable is a box, and once with the package's font too: the two
// must differ, glyphs where the first has boxes.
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

// The user's fontconfig settings in `home` that leave the program only the fonts of
// `packages`, with the system's rules otherwise: the engine's sandboxed web process reads the
// user's settings too, where it would not see a file named by FONTCONFIG_FILE. Font files are
// refused by their names (a folder refused would not be looked into), those of `packages`
// accepted, which wins. Each glob starts with "/": fontconfig 2.15 (Debian 13) matches no
// path to one that does not.
function keepOnlyFontsOf(home, packages) {
  const globs = (patterns) => patterns.map((pattern) => `<glob>${pattern}</glob>`).join('');
  const accepted = globs(packages.flatMap(fontFolders).map((folder) => `${folder}/*`));
  const refused = globs(['ttf', 'otf', 'ttc', 'otb', 'pfa', 'pfb', 'pcf.gz', 'woff', 'woff2'].map((type) => `/*.${type}`));
  const folder = join(home.env.XDG_CONFIG_HOME, 'fontconfig');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'fonts.conf'), '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
    + `<fontconfig><selectfont><acceptfont>${accepted}</acceptfont><rejectfont>${refused}</rejectfont></selectfont></fontconfig>\n`);
}

// The installed program's page as it draws it with the fonts of `packages`.
async function drawnPage(files, packages) {
  const home = makeHome();
  keepOnlyFontsOf(home, packages);
  const app = launch({ env: home.env, files });
  try {
    const page = await capturePainted(await app.waitForWindow('tarion2'));
    return page;
  } finally {
    await app.stop();
    home.remove();
  }
}

// Share of the pixels that clearly differ between two pictures of one size.
function shareDiffering(a, b) {
  let differing = 0;
  for (let at = 0; at < a.rgb.length; at += 3) {
    if ([0, 1, 2].some((c) => Math.abs(a.rgb[at + c] - b.rgb[at + c]) > 48)) differing++;
  }
  return differing / (a.width * a.height);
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
    const boxes = await drawnPage(files, [systemFonts]);
    const readable = await drawnPage(files, [systemFonts, hangulFont]);
    assert.deepEqual([readable.width, readable.height], [boxes.width, boxes.height], 'one window size');
    const share = shareDiffering(boxes, readable);
    assert.ok(share > 0.01, `the page with ${hangulFont} is drawn as with boxes (${(share * 100).toFixed(2)} % of its pixels differ)`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
