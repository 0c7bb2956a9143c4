// The save image operations, called in the page on small images.
import assert from 'node:assert/strict';
import { pageTest } from './harness.mjs';

// Calls the page's function `name` on image (a plain array) and the other arguments; returns
// its result, the image afterwards and the error it threw, if any.
function callOnImage(name, image, ...args) {
  const bytes = Uint8Array.from(image);
  try {
    const result = window[name](bytes, ...args);
    return { result: result === undefined ? 'undefined' : result, image: Array.from(bytes) };
  } catch (error) {
    return { error: error.name, message: error.message, image: Array.from(bytes) };
  }
}

pageTest('findBytes finds the first full match, scanning forward', async page => {
  const cases = [
    { image: [1, 2, 3], pattern: [1, 2, 3, 4], want: -1, why: 'pattern longer than the image' },
    { image: [7, 8], pattern: [7, 8], want: 0, why: 'image is exactly the pattern' },
    { image: [0, 0, 0xB7, 0xD0], pattern: [0xB7, 0xD0], want: 2, why: 'match ending at the last byte' },
    { image: [0, 0, 0, 0xB7], pattern: [0xB7, 0xD0], want: -1, why: 'partial match cut off by the end' },
    { image: [5, 9, 5, 9, 5, 9], pattern: [5, 9], want: 0, why: 'first occurrence wins' },
    { image: [1, 1, 1, 2], pattern: [1, 1, 2], want: 1, why: 'restart after a near miss' },
    { image: [0xC5, 0xB0, 0xB4, 0x00, 0xC5, 0xB0, 0xB4, 0xCF], pattern: [0xC5, 0xB0, 0xB4, 0xCF], want: 4,
      why: 'prefix match skipped' },
    { image: [3, 4, 5], pattern: [9], want: -1, why: 'absent' },
    { image: [], pattern: [1], want: -1, why: 'empty image' },
  ];
  for (const { image, pattern, want, why } of cases) {
    const { result } = await page.evaluate(callOnImage, 'findBytes', image, pattern);
    assert.equal(result, want, why);
  }
});

pageTest('readU32LE reads unsigned little-endian values and fails past the end', async page => {
  const image = [0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF];
  const cases = [
    { position: 0, want: 300 },
    { position: 4, want: 4294967295 },
    { position: 1, want: 0xFF000001 },
  ];
  for (const { position, want } of cases) {
    assert.equal((await page.evaluate(callOnImage, 'readU32LE', image, position)).result, want, `at ${position}`);
  }
  for (const position of [5, 8, 100]) {
    const outcome = await page.evaluate(callOnImage, 'readU32LE', image, position);
    assert.equal(outcome.error, 'RangeError', `at ${position}`);
    assert.ok(outcome.message.length > 0, 'the error describes the failed access');
  }
});

pageTest('writeU32LE stores the value modulo 2^32 and writes nothing when it does not fit', async page => {
  const cases = [
    { value: 300, want: [0x2C, 0x01, 0x00, 0x00] },
    { value: -1, want: [0xFF, 0xFF, 0xFF, 0xFF] },
    { value: -5, want: [0xFB, 0xFF, 0xFF, 0xFF] },
    { value: 4294967295, want: [0xFF, 0xFF, 0xFF, 0xFF] },
    { value: 4294967296, want: [0x00, 0x00, 0x00, 0x00] },
    { value: 4294967296 + 7, want: [0x07, 0x00, 0x00, 0x00] },
  ];
  for (const { value, want } of cases) {
    const { image } = await page.evaluate(callOnImage, 'writeU32LE', [9, 9, 9, 9, 9, 9], 1, value);
    assert.deepEqual(image, [9, ...want, 9], `value ${value}`);
  }
  const outcome = await page.evaluate(callOnImage, 'writeU32LE', [9, 9, 9, 9, 9], 2, 0x01020304);
  assert.equal(outcome.error, 'RangeError');
  assert.deepEqual(outcome.image, [9, 9, 9, 9, 9], 'a failed write changes no byte');
});

pageTest('readU8 and writeU8 wrap modulo 256 and never fail past the end', async page => {
  assert.equal((await page.evaluate(callOnImage, 'readU8', [4, 0xFE], 1)).result, 0xFE);
  for (const position of [2, 50]) {
    assert.equal((await page.evaluate(callOnImage, 'readU8', [4, 0xFE], position)).result, 'undefined');
  }
  const writes = [
    { value: -1, want: 0xFF },
    { value: 300, want: 0x2C },
    { value: 255, want: 0xFF },
    { value: 256, want: 0x00 },
  ];
  for (const { value, want } of writes) {
    assert.deepEqual((await page.evaluate(callOnImage, 'writeU8', [0, 0], 1, value)).image, [0, want], `value ${value}`);
  }
  const past = await page.evaluate(callOnImage, 'writeU8', [0, 0], 2, 7);
  assert.equal(past.error, undefined);
  assert.deepEqual(past.image, [0, 0]);
});
