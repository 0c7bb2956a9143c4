// Start-up benchmark: cold start to the first paint and to the settled window, and the memory
// of the whole process tree once settled, for tarion2 beside a bare WebKitGTK window serving
// the same page the same way and Chromium --app on the page file, under three network
// conditions; then where tarion2's start-up goes, sizes, and the page's own work in WebKit.
// Writes bench/results.md and bench/startup.png.
// Usage: node bench/startup.mjs [--runs N] [--build DIR] [--before DIR] [--out DIR]
//   --build   the build to measure (default build/bench: the release build with the benchmark's tools)
//   --before  another build of tarion2 to show beside it (bench/run.sh --before REF makes one)
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { conditions, openSession } from './session.mjs';
import { phases, sizes } from './measures.mjs';
import { useBuild } from '../tests/support/build-environment.mjs';
import { pageWork } from './page-bench.mjs';
import { writeReport } from './report.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    build: { type: 'string', default: join(root, 'build', 'bench') },
    before: { type: 'string' },
    out: { type: 'string', default: join(root, 'bench') },
    'page-runs': { type: 'string', default: '3' },
  },
});
const runs = Number(options.runs);
const build = resolve(options.build);
const probe = join(build, 'bench', 'tarion2-paint-probe');
const bareView = join(build, 'bench', 'tarion2-bare-view');
const PAGE_COLOUR = 'FFB6C1';   // the page's background
const TIMEOUT_MS = 20000;   // a window still blank by then counts as never painted

// What runs, in each condition: the candidates that show the engine's paths run on this
// machine's own network only.
function candidates(session) {
  const chromiumArgs = home => ['chromium', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
    `--user-data-dir=${join(home.root, 'chromium')}`, '--window-position=0,0', '--window-size=800,600',
    `--app=${pathToFileURL(join(root, 'web', 'index.html')).href}`];
  const list = [
    { key: 'bare', label: 'bare WebKitGTK view (engine defaults)', argv: () => [bareView], all: true },
    { key: 'bare-never', label: 'bare view, acceleration never', argv: () => [bareView, 'never'], all: true },
    { key: 'bare-always', label: 'bare view, acceleration always', argv: () => [bareView, 'always'] },
    { key: 'bare-env', label: 'bare view, WEBKIT_DISABLE_COMPOSITING_MODE=1', argv: () => [bareView],
      env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
    ...(options.before ? [{ key: 'before', label: 'tarion2 before', argv: () => [join(resolve(options.before), 'bin', 'tarion2')], all: true }] : []),
    { key: 'tarion2', label: 'tarion2', argv: () => [join(build, 'bin', 'tarion2')], all: true },
    { key: 'tarion2-forced', label: 'tarion2, WEBKIT_FORCE_COMPOSITING_MODE=1', argv: () => [join(build, 'bin', 'tarion2')],
      env: { WEBKIT_FORCE_COMPOSITING_MODE: '1' } },
    // What the web process's sandbox costs: the bare view runs without one, as the engine does by default.
    { key: 'tarion2-unsandboxed', label: 'tarion2, sandbox off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)',
      argv: () => [join(build, 'bin', 'tarion2')], env: { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1' } },
    { key: 'chromium', label: 'Chromium --app', argv: chromiumArgs, all: true },
  ];
  for (const candidate of list) candidate.home = session.newHome();
  return list;
}

function measureOnce(session, condition, candidate, extraEnv = {}) {
  const log = join(candidate.home.root, 'output.log');
  const argv = condition.wrap(candidate.argv(candidate.home));
  const result = spawnSync(probe, ['--page-colour', PAGE_COLOUR, '--timeout-ms', String(TIMEOUT_MS), '--output', log, '--', ...argv],
    { env: session.env(candidate.home, { ...candidate.env, ...extraEnv }), encoding: 'utf8', timeout: TIMEOUT_MS + 20000 });
  if (result.status !== 0) throw new Error(`${candidate.label}: probe failed: ${result.stderr}${result.error ?? ''}`);
  const measured = JSON.parse(result.stdout);
  if (measured.exited) throw new Error(`${candidate.label} ended early: ${readFileSync(log, 'utf8')}`);
  return { ...measured, log: readFileSync(log, 'utf8') };
}

function machineState() {
  const [one, five] = loadavg();
  return { load1: one, load5: five, cores: cpus().length,
    webkit: execFileSync('dpkg-query', ['-W', '-f=${Version}', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' }),
    chromium: execFileSync('chromium', ['--version'], { encoding: 'utf8' }).trim() };
}

const session = await openSession();
try {
  const state = { started: machineState(), runs };
  console.log(`load ${state.started.load1.toFixed(2)}; ${runs} runs after a warm-up`);
  const list = candidates(session);
  const startup = [];
  for (const condition of conditions(session.dir)) {
    const chosen = list.filter(c => c.all || condition.key === 'machine');
    const samples = new Map(chosen.map(c => [c.key, []]));
    // Round robin, so a change of machine load falls on every candidate alike.
    for (let run = -1; run < runs; run++) {
      for (const candidate of chosen) {
        const measured = measureOnce(session, condition, candidate);
        if (run >= 0) samples.get(candidate.key).push(measured);
      }
    }
    for (const candidate of chosen) {
      startup.push({ condition, candidate, samples: samples.get(candidate.key) });
      console.log(`${condition.key} ${candidate.key}: ${samples.get(candidate.key).map(s => s.first_paint_ms).join(' ')}`);
    }
  }
  // Where tarion2's start-up goes, from its debug log (the only runs with it on).
  const tarion2 = list.find(c => c.key === 'tarion2');
  const [machine] = conditions(session.dir);
  const breakdown = phases(Array.from({ length: runs }, () =>
    measureOnce(session, machine, tarion2, { G_MESSAGES_DEBUG: 'tarion2' })));
  // The page's own work in the program's WebKit view, through its test build.
  useBuild(build);
  Object.assign(process.env, { TARION2_PAGE_ENGINE: 'webkit', DISPLAY: session.display });
  const work = await pageWork({ runs: Number(options['page-runs']) });
  state.finished = machineState();
  const report = { state, startup, breakdown, sizes: sizes({ root, build, before: options.before && resolve(options.before) }), work };
  mkdirSync(options.out, { recursive: true });
  writeReport(report, options.out);
  console.log(`wrote ${join(options.out, 'results.md')} and ${join(options.out, 'startup.png')}`);
} finally {
  await session.close();
}
