// The committed icon set is exactly what icons/make-icons.sh renders from icons/icon.svg,
// and each file has the form its consumers expect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isPng, pngAlpha, pngHeader } from './png.mjs';

const iconsDir = join(process.env.TARION2_SOURCE_DIR ?? process.cwd(), 'icons');
const read = (name) => readFileSync(join(iconsDir, name));

const PNGS = [
  { file: '32x32.png', size: 32 },
  { file: '48x48.png', size: 48 },
  { file: '128x128.png', size: 128 },
  { file: '128x128@2x.png', size: 256 },
];
const ICO_ORDER = [32, 16, 24, 48, 64, 256];
const ICNS_TYPES = ['is32', 's8mk', 'il32', 'l8mk', 'ih32', 'h8mk', 'it32', 't8mk', 'ic08', 'ic09'];

function assertTransparentIcon(bytes, size, what) {
  const header = pngHeader(bytes);
  assert.deepEqual([header.width, header.height], [size, size], `${what}: size`);
  const alpha = pngAlpha(bytes);
  const last = size - 1;
  const corners = [alpha[0][0], alpha[0][last], alpha[last][0], alpha[last][last]];
  assert.deepEqual(corners, [0, 0, 0, 0], `${what}: the background must be transparent`);
  assert.ok(alpha.flat().some((a) => a === 255), `${what}: the picture must have opaque pixels`);
}

test('the committed icons are what make-icons.sh renders from icon.svg', () => {
  const out = mkdtempSync(join(tmpdir(), 'tarion2-icons-'));
  try {
    execFileSync(join(iconsDir, 'make-icons.sh'), [out], { stdio: ['ignore', 'inherit', 'inherit'] });
    const made = readdirSync(out).sort();
    assert.deepEqual(made, ['128x128.png', '128x128@2x.png', '32x32.png', '48x48.png', 'icon.icns', 'icon.ico']);
    for (const name of made) {
      assert.ok(readFileSync(join(out, name)).equals(read(name)),
        `icons/${name} differs from a fresh render: run icons/make-icons.sh and commit the result`);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

test('the PNG icons are square 8-bit RGBA pictures on a transparent background', async (t) => {
  for (const { file, size } of PNGS) {
    await t.test(file, () => assertTransparentIcon(read(file), size, file));
  }
});

test('icon.ico holds PNG-compressed 32-bit images in the order 32, 16, 24, 48, 64, 256', () => {
  const ico = read('icon.ico');
  assert.equal(ico.readUInt16LE(0), 0, 'reserved');
  assert.equal(ico.readUInt16LE(2), 1, 'type: icon');
  const count = ico.readUInt16LE(4);
  const entries = Array.from({ length: count }, (_, i) => {
    const at = 6 + 16 * i;
    return {
      width: ico[at] || 256,
      height: ico[at + 1] || 256,
      planes: ico.readUInt16LE(at + 4),
      bitCount: ico.readUInt16LE(at + 6),
      image: ico.subarray(ico.readUInt32LE(at + 12), ico.readUInt32LE(at + 12) + ico.readUInt32LE(at + 8)),
    };
  });
  assert.deepEqual(entries.map((e) => e.width), ICO_ORDER);
  for (const entry of entries) {
    const what = `icon.ico ${entry.width} px`;
    assert.equal(entry.height, entry.width, `${what}: square`);
    assert.deepEqual([entry.planes, entry.bitCount], [1, 32], `${what}: 32-bit`);
    assert.ok(isPng(entry.image), `${what}: PNG-compressed`);
    assertTransparentIcon(entry.image, entry.width, what);
  }
});

test('icon.icns holds the 16 to 512 px images', () => {
  const icns = read('icon.icns');
  assert.equal(icns.toString('latin1', 0, 4), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length, 'the header gives the file length');
  const types = [];
  for (let at = 8; at < icns.length; at += icns.readUInt32BE(at + 4)) {
    types.push(icns.toString('latin1', at, at + 4));
  }
  assert.deepEqual(types, ICNS_TYPES);
});
