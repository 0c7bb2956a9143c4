// The committed icon set shows icons/icon.svg at each size, in the forms its consumers expect.
// Each picture is compared with a fresh render of the SVG within a small tolerance: a newer
// renderer or packer that rounds an edge differently passes, a stale or wrong picture fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isPng, pngPixels } from './png.mjs';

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
const ICNS_SIZES = [16, 32, 48, 128, 256, 512];

// Mean difference per channel (of 255, colours weighted by their alpha), and the share of
// pixels where some channel is further off than FAR.
const MAX_MEAN_DIFFERENCE = 2;
const MAX_FAR_SHARE = 0.01;
const FAR = 64;

const renders = new Map();
function renderSvg(size) {
  if (!renders.has(size)) {
    renders.set(size, pngPixels(execFileSync('rsvg-convert', ['--format=png', `--width=${size}`, `--height=${size}`,
                                                              join(iconsDir, 'icon.svg')], { maxBuffer: 16 << 20 })));
  }
  return renders.get(size);
}

function difference(a, b) {
  let total = 0;
  let far = 0;
  for (let at = 0; at < a.rgba.length; at += 4) {
    const [alphaA, alphaB] = [a.rgba[at + 3], b.rgba[at + 3]];
    const channels = [0, 1, 2].map((c) => Math.abs(a.rgba[at + c] * alphaA - b.rgba[at + c] * alphaB) / 255);
    channels.push(Math.abs(alphaA - alphaB));
    total += channels.reduce((sum, value) => sum + value, 0);
    if (channels.some((value) => value > FAR)) far++;
  }
  const pixels = a.rgba.length / 4;
  return { mean: total / (pixels * 4), farShare: far / pixels };
}

function assertShowsTheSvg(image, size, what) {
  assert.deepEqual([image.width, image.height], [size, size], `${what}: size`);
  const alpha = (x, y) => image.rgba[(y * size + x) * 4 + 3];
  const last = size - 1;
  assert.deepEqual([alpha(0, 0), alpha(last, 0), alpha(0, last), alpha(last, last)], [0, 0, 0, 0],
                   `${what}: the background must be transparent`);
  const { mean, farShare } = difference(image, renderSvg(size));
  assert.ok(mean <= MAX_MEAN_DIFFERENCE && farShare <= MAX_FAR_SHARE,
            `${what} is not icon.svg at ${size} px (mean difference ${mean.toFixed(2)}, ` +
            `${(farShare * 100).toFixed(1)} % of pixels far off): run icons/make-icons.sh and commit the result`);
}

test('the comparison tells another picture from the SVG', () => {
  const render = renderSvg(32);
  const mirrored = Buffer.alloc(render.rgba.length);
  for (let y = 0; y < 32; y++) {
    for (let x = 0; x < 32; x++) render.rgba.copy(mirrored, (y * 32 + 31 - x) * 4, (y * 32 + x) * 4, (y * 32 + x + 1) * 4);
  }
  assert.throws(() => assertShowsTheSvg({ width: 32, height: 32, rgba: mirrored }, 32, 'the mirrored render'),
                /is not icon\.svg at 32 px/);
});

test('the PNG icons show icon.svg at their sizes on a transparent background', async (t) => {
  for (const { file, size } of PNGS) {
    await t.test(file, () => assertShowsTheSvg(pngPixels(read(file)), size, file));
  }
});

test('icon.ico holds PNG-compressed 32-bit images of icon.svg in the order 32, 16, 24, 48, 64, 256', () => {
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
    assertShowsTheSvg(pngPixels(entry.image), entry.width, what);
  }
});

test('icon.icns holds icon.svg at 16 to 512 px', () => {
  const icns = read('icon.icns');
  assert.equal(icns.toString('latin1', 0, 4), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length, 'the header gives the file length');
  const types = [];
  for (let at = 8; at < icns.length; at += icns.readUInt32BE(at + 4)) {
    types.push(icns.toString('latin1', at, at + 4));
  }
  assert.deepEqual(types, ICNS_TYPES);

  const out = mkdtempSync(join(tmpdir(), 'tarion2-icns-'));
  try {
    execFileSync('icns2png', ['--extract', '--output', out, join(iconsDir, 'icon.icns')], { stdio: 'ignore' });
    for (const size of ICNS_SIZES) {
      const image = pngPixels(readFileSync(join(out, `icon_${size}x${size}x32.png`)));
      assertShowsTheSvg(image, size, `icon.icns ${size} px`);
    }
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
