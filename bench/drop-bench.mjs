// Benchmark of files coming into the real program: the time from a save chosen in the open
// dialog, or dropped from another program, to the page's load status, and the peak memory of
// the engine's page and network processes, for one 300 MiB save and for ten 64 MiB saves
// dropped together (the page reads only the first).
// Usage: xvfb-run -a -s '-screen 0 1280x1024x24' node bench/drop-bench.mjs [runs]   (default 3)
// after a dev build (TARION2_BUILD_DIR, default build/dev).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

const { useBuild } = await import('../tests/support/build-environment.mjs');
useBuild(process.env.TARION2_BUILD_DIR ?? resolve('build/dev'));
const { engineProcesses, makeHome } = await import('../tests/gui/app.mjs');
const { startEditor } = await import('../tests/e2e/road.mjs');
const { typicalSave } = await import('../tests/page/fixture.mjs');

const MiB = 1 << 20;
const CASES = [['one 300 MiB save', 1, 300 * MiB], ['ten 64 MiB saves', 10, 64 * MiB]];
const LOADED = /^✅ 파일 로드 완료|^⚠️ /;
const runs = Number(process.argv[2] ?? 3);

function writeSaves(folder, count, size) {
  return Array.from({ length: count }, (_, i) => {
    const path = join(folder, `save-${i + 1}.sav`);
    const image = Buffer.alloc(size, i + 1);
    typicalSave().copy(image);
    writeFileSync(path, image);
    return path;
  });
}

// Peak resident memory (MiB) of the program's engine processes called `name`.
function peakMemory(app, name) {
  return engineProcesses(app.child.pid, name).reduce((peak, pid) => {
    const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return Math.max(peak, hwm ? Number(hwm[1]) / 1024 : 0);
  }, 0);
}

async function measure(saves, how) {
  const home = makeHome();
  const editor = await startEditor(home.env);
  try {
    const mark = editor.mark();
    const started = how === 'chosen' ? await editor.choose(saves[0]) : await editor.dragFile(saves, await editor.dropZone());
    await editor.statusSince(mark, LOADED, 300000);
    const seconds = (performance.now() - started) / 1000;
    return { seconds, page: peakMemory(editor.app, 'WebKitWebProcess'), network: peakMemory(editor.app, 'WebKitNetworkProcess') };
  } finally {
    await editor.stop();
    home.remove();
  }
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const folder = mkdtempSync(join(tmpdir(), 'tarion2-drop-bench-'));
try {
  console.log(`median of ${runs} runs: seconds from choice or drop to the load status; peak MiB of the page and network processes`);
  for (const [label, count, size] of CASES) {
    const saves = writeSaves(folder, count, size);
    for (const how of ['chosen', 'dropped']) {
      const results = [];
      for (let run = 0; run < runs; run++) results.push(await measure(saves, how));
      const [seconds, page, network] = ['seconds', 'page', 'network'].map((key) => median(results.map((r) => r[key])));
      console.log(`${label.padEnd(18)} ${how.padEnd(8)} ${seconds.toFixed(2).padStart(6)} s  page ${page.toFixed(0).padStart(5)} MiB  network ${network.toFixed(0).padStart(5)} MiB`);
    }
    for (const save of saves) rmSync(save);
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
