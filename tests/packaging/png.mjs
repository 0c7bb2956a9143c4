// Reads the PNG files of the icon set: header fields and, for RGBA images, the pixels.
import { inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const COLOR_TYPE_RGBA = 6;

export function isPng(bytes) {
  return bytes.subarray(0, 8).equals(SIGNATURE);
}

function chunks(bytes) {
  if (!isPng(bytes)) throw new Error('not a PNG file');
  const list = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    list.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return list;
}

export function pngHeader(bytes) {
  const ihdr = chunks(bytes).find((chunk) => chunk.type === 'IHDR');
  if (!ihdr) throw new Error('PNG without IHDR');
  return {
    width: ihdr.data.readUInt32BE(0),
    height: ihdr.data.readUInt32BE(4),
    bitDepth: ihdr.data[8],
    colorType: ihdr.data[9],
    interlace: ihdr.data[12],
  };
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The pixels of a non-interlaced 8-bit RGBA PNG: { width, height, rgba } with four bytes a
// pixel, row by row.
export function pngPixels(bytes) {
  const header = pngHeader(bytes);
  if (header.colorType !== COLOR_TYPE_RGBA || header.bitDepth !== 8 || header.interlace !== 0) {
    throw new Error(`expected non-interlaced 8-bit RGBA, got ${JSON.stringify(header)}`);
  }
  const data = inflateSync(Buffer.concat(chunks(bytes).filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const bpp = 4;
  const stride = header.width * bpp;
  const rgba = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = data[y * (stride + 1)];
    const line = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= bpp ? rgba[y * stride + x - bpp] : 0;
      const up = y > 0 ? rgba[(y - 1) * stride + x] : 0;
      const upLeft = x >= bpp && y > 0 ? rgba[(y - 1) * stride + x - bpp] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predictor === undefined) throw new Error(`unknown PNG filter ${filter} in row ${y}`);
      rgba[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width: header.width, height: header.height, rgba };
}

// The alpha channel of a non-interlaced 8-bit RGBA PNG, row by row.
export function pngAlpha(bytes) {
  const { width, height, rgba } = pngPixels(bytes);
  return Array.from({ length: height }, (_, y) => Array.from({ length: width }, (_, x) => rgba[(y * width + x) * 4 + 3]));
}
