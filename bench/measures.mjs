// What the start-up benchmark reads besides the window: tarion2's start-up milestones from its
// debug log, and the sizes of what is built and shipped.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The program's debug messages that mark a step, in the order they come, with the step's name.
const MILESTONES = [
  ['shell running', 'process start: the program loaded and in main()'],
  ['GTK ready', 'GTK initialised, display open'],
  ['window shown', 'desktop theme read, window created and shown'],
  ['engine module loaded', 'engine module and WebKitGTK loaded'],
  ['web view created', 'web context and view created'],
  ['page requested', 'page handlers attached, start page requested'],
  ['served ', 'first request answered from the page store'],
  ['page load committed', 'page received, parsing started'],
];

// glib prefixes each message with the wall-clock time of day, to the millisecond.
function debugTimes(log, startedEpochMs) {
  const started = new Date(startedEpochMs);
  const startOfDay = new Date(started.getFullYear(), started.getMonth(), started.getDate()).getTime();
  const times = new Map();
  for (const line of log.split('\n')) {
    const match = /tarion2-DEBUG: (\d\d):(\d\d):(\d\d)\.(\d\d\d): (?:start-up: )?(.*)$/.exec(line);
    if (!match) continue;
    const [h, m, s, ms] = match.slice(1, 5).map(Number);
    const at = startOfDay + ((h * 60 + m) * 60 + s) * 1000 + ms - startedEpochMs;
    const milestone = MILESTONES.find(([text]) => match[5].startsWith(text));
    if (milestone && !times.has(milestone[0])) times.set(milestone[0], at);
  }
  return times;
}

// Median time since the start of each milestone, then the window's own first paint and settling.
export function phases(samples) {
  const logs = samples.map(sample => debugTimes(sample.log, sample.started_epoch_ms));
  const rows = MILESTONES.map(([key, label]) => ({ label, at: median(logs.map(times => times.get(key) ?? NaN)) }));
  rows.push({ label: 'first paint of the page (seen from outside)', at: median(samples.map(s => s.first_paint_ms)) });
  rows.push({ label: 'window settled: tabs built, controls wired (seen from outside)', at: median(samples.map(s => s.complete_ms)) });
  return rows;
}

function strippedSize(file) {
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-strip-'));
  try {
    const out = join(dir, 'stripped');
    execFileSync('strip', ['-o', out, file]);
    return statSync(out).size;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The compressed page as compiled in: the byte count of the generated store's array.
function storedPageSize(build) {
  const source = readFileSync(join(build, 'src', 'generated', 'embedded_pages.cpp'), 'utf8');
  const array = /file_0\[\] = \{([^}]*)\}/.exec(source);
  return array[1].split(',').filter(item => item.trim() !== '').length;
}

// The engine module sits in lib/tarion2, or in lib/<multiarch>/tarion2 when built for /usr.
function engineModule(build) {
  const lib = join(build, 'lib');
  const found = ['', ...readdirSync(lib)].map(dir => join(lib, dir, 'tarion2', 'tarion2-webkit.so')).find(existsSync);
  if (!found) throw new Error(`no engine module in ${lib}`);
  return found;
}

function builtSizes(build) {
  const executable = strippedSize(join(build, 'bin', 'tarion2'));
  const module = strippedSize(engineModule(build));
  return { executable, module, both: executable + module, page: storedPageSize(build) };
}

function packageSizes(build) {
  const dir = join(build, 'package');
  const deb = existsSync(dir) && readdirSync(dir).find(name => name.endsWith('.deb'));
  if (!deb) return null;
  const installedKb = Number(execFileSync('dpkg-deb', ['-f', join(dir, deb), 'Installed-Size'], { encoding: 'utf8' }));
  return { file: deb, bytes: statSync(join(dir, deb)).size, installed: installedKb * 1024 };
}

export function sizes({ root, build, before }) {
  const windows = join(root, 'build', 'windows', 'bin', 'tarion2.exe');
  return {
    after: builtSizes(build),
    before: before ? builtSizes(before) : null,
    pageSource: statSync(join(root, 'web', 'index.html')).size,
    package: packageSizes(build),
    beforePackage: before ? packageSizes(before) : null,
    windows: existsSync(windows) ? statSync(windows).size : null,
  };
}
