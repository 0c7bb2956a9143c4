// Benchmark of the editor page in a real engine (TARION2_PAGE_ENGINE, default headless Chromium):
// for save images of 4 KB, 1 MB, 16 MB and 64 MB, the median time from a file chosen to the
// load status, and from pressing Save to the finished download; and, in the page, the time of
// locating the four records plus the read pass, first on the fresh page and then once more,
// and of the write pass.
// Usage: node bench/page-bench.mjs [runs]   (default 7)
// bench/startup.mjs runs it in the program's own WebKit view through pageWork().
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';
import { NAME_BYTES } from '../tests/page/fixture.mjs';

export const SIZES = [['4 KB', 4 << 10], ['1 MB', 1 << 20], ['16 MB', 16 << 20], ['64 MB', 64 << 20]];

// Random bytes, so every name's first byte turns up about every 256 bytes, with the four
// records in the last kilobyte and no earlier match: each search scans the whole image.
function benchImage(size) {
  const image = Buffer.alloc(size);
  let x = 0x2545F491;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    image[i] = x & 0xFF;
  }
  const names = Object.values(NAME_BYTES);
  for (const name of names) {
    for (let at = image.indexOf(Buffer.from(name)); at !== -1; at = image.indexOf(Buffer.from(name), at)) image[at] = 0;
  }
  names.forEach((name, i) => image.set(name, size - 1024 + i * 0x60));
  return image;
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// In the page: the time from the file input's change to the load status.
function armLoadTimer() {
  const input = document.getElementById('fileInput');
  const line = document.getElementById('status');
  window.benchLoad = new Promise(resolve => {
    let start;
    input.addEventListener('change', () => { start = performance.now(); }, { capture: true, once: true });
    const watch = new MutationObserver(() => {
      if (/^(✅|⚠️)/.test(line.textContent) && start !== undefined) {
        watch.disconnect();
        resolve(performance.now() - start);
      }
    });
    watch.observe(line, { childList: true, characterData: true, subtree: true });
  });
}

function locateAndRead() {
  const start = performance.now();
  locateRecords();
  readPass();
  return performance.now() - start;
}

// The write pass on a fresh copy of the image, with the form as Load left it.
function writeOnly() {
  const start = performance.now();
  writePass(fieldInteger('money', 0n));
  return performance.now() - start;
}

async function measure(engine, path) {
  const page = await engine.newPage();
  try {
    await page.evaluate(armLoadTimer);
    await page.chooseFile(path);
    const load = await page.evaluate(() => window.benchLoad);
    const locate = await page.evaluate(locateAndRead);
    const locateAgain = await page.evaluate(locateAndRead);
    await page.click('.btn-load');
    await page.fill('#money', '1000');   // random bytes hold money beyond its range
    const write = await page.evaluate(writeOnly);
    const start = performance.now();
    await page.click('#saveBtn');
    const download = await page.nextDownload(120000);
    const save = performance.now() - start;
    return { load, save, locate, locateAgain, write, bytes: download.bytes.length };
  } finally {
    await page.close();
  }
}

// Medians in ms per size: { size, load, save, locate, locateAgain, write }. The engine is the
// one TARION2_PAGE_ENGINE names; set it (and what its driver needs) before calling.
export async function pageWork({ runs = 7, report = () => {} } = {}) {
  const { openEngine } = await import('../tests/page/engine.mjs');
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-bench-'));
  const engine = await openEngine();
  const rows = [];
  try {
    for (const [label, size] of SIZES) {
      const path = join(dir, `bench-${size}.sav`);
      writeFileSync(path, benchImage(size));
      const results = [];
      for (let i = 0; i < runs; i++) {
        const result = await measure(engine, path);
        if (result.bytes !== size) throw new Error(`download of ${result.bytes} bytes, expected ${size}`);
        results.push(result);
      }
      const row = { size: label };
      for (const key of ['load', 'save', 'locate', 'locateAgain', 'write']) row[key] = median(results.map(r => r[key]));
      rows.push(row);
      report(row);
      rmSync(path);
    }
  } finally {
    await engine.close();
    rmSync(dir, { recursive: true, force: true });
  }
  return rows;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const runs = Number(process.argv[2] ?? 7);
  const { engineName } = await import('../tests/page/engine.mjs');
  console.log(`engine ${engineName}, ${runs} runs per size, medians in ms`);
  console.log('size    chosen->status  save->download  locate+read  again (in page, warm)  write pass');
  const fmt = value => value.toFixed(1).padStart(14);
  await pageWork({ runs, report: row => console.log(`${row.size.padEnd(6)}${fmt(row.load)}  ${fmt(row.save)}  `
    + `${fmt(row.locate)}${fmt(row.locateAgain)}${fmt(row.write)}`) });
}
