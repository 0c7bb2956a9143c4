// Writes the start-up benchmark's results: a Markdown table (results.md) and a plot
// (startup.png, drawn as SVG and rendered with rsvg-convert).
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { median } from './measures.mjs';

// A start whose window never showed the page counts as endless; null when none did.
const stats = values => {
  const known = values.filter(v => v !== null && v !== undefined);
  if (known.length === 0) return null;
  return { median: median(values.map(v => v ?? Infinity)), min: Math.min(...known), max: Math.max(...known),
    blank: values.length - known.length, of: values.length };
};
const ms = s => {
  if (!s) return 'blank every time, until the probe gave up';
  const blank = s.blank ? `; ${s.blank} of ${s.of} stayed blank until the probe gave up` : '';
  return `${Number.isFinite(s.median) ? `${Math.round(s.median)} ms` : 'blank'} (${Math.round(s.min)}–${Math.round(s.max)}${blank})`;
};
const mb = kb => (kb / 1024).toFixed(1);
const kb = bytes => (bytes / 1024).toFixed(1);
const ratio = (a, b) => (a && b && Number.isFinite(a) ? `${(a / b).toFixed(2)}×` : '–');

function summarise(entry) {
  return {
    paint: stats(entry.samples.map(s => s.first_paint_ms)),
    settled: stats(entry.samples.map(s => s.complete_ms)),
    pss: stats(entry.samples.map(s => s.pss_kb)),
    processes: median(entry.samples.map(s => s.processes)),
  };
}

// The bare-view configuration with the fastest median first paint in a condition.
function fastestBare(rows) {
  return rows.filter(r => r.candidate.key.startsWith('bare') && r.paint)
    .sort((a, b) => a.paint.median - b.paint.median)[0];
}

function startupTables(startup) {
  const lines = [];
  const byCondition = new Map();
  for (const entry of startup) {
    const rows = byCondition.get(entry.condition.key) ?? [];
    rows.push({ ...entry, ...summarise(entry) });
    byCondition.set(entry.condition.key, rows);
  }
  for (const rows of byCondition.values()) {
    const floor = fastestBare(rows);
    lines.push(`### ${rows[0].condition.label}`, '',
      `Ratios are to the fastest bare-view configuration here: ${floor.candidate.label}.`, '',
      '| | first paint, median (min–max) | × | settled, median (min–max) | × | PSS of the process tree, MB (min–max) | Δ MB | processes |',
      '|---|---|---|---|---|---|---|---|');
    for (const row of rows) {
      lines.push(`| ${row.candidate.label} | ${ms(row.paint)} | ${ratio(row.paint?.median, floor.paint.median)} | ${ms(row.settled)} `
        + `| ${ratio(row.settled?.median, floor.settled.median)} | ${mb(row.pss.median)} (${mb(row.pss.min)}–${mb(row.pss.max)}) `
        + `| ${(row.pss.median - floor.pss.median >= 0 ? '+' : '')}${mb(row.pss.median - floor.pss.median)} | ${row.processes} |`);
    }
    lines.push('');
  }
  return { lines, byCondition };
}

function targets(byCondition, sizes, work, hasBefore) {
  const find = (condition, key) => byCondition.get(condition)?.find(r => r.candidate.key === key);
  const machineFloor = fastestBare(byCondition.get('machine'));
  const chromium = find('machine', 'chromium');
  const sixteen = work.find(row => row.size === '16 MB');
  const blank = (key, condition) => {
    const base = find('machine', key)?.paint;
    const other = find(condition, key)?.paint;
    if (!base || !other || !Number.isFinite(other.median)) return 'blank until the probe gave up';
    return `${Math.round(other.median - base.median)} ms`;
  };
  const rows = [
    ['first paint within 1.1× of the fastest bare view', key => ratio(find('machine', key)?.paint?.median, machineFloor.paint.median)],
    ['first paint against Chromium --app', key => ratio(find('machine', key)?.paint?.median, chromium.paint.median)],
    ['process-tree PSS within 5 MB of that bare view', key => {
      const row = find('machine', key);
      return row ? `${row.pss.median >= machineFloor.pss.median ? '+' : ''}${mb(row.pss.median - machineFloor.pss.median)} MB` : '–';
    }],
    ['blank window added without network, at most 300 ms', key => blank(key, 'offline')],
    ['blank window added when the font service drops packets, at most 300 ms', key => blank(key, 'dropped')],
    ['stripped executable + engine module under 300 KB', key => {
      const built = key === 'before' ? sizes.before : sizes.after;
      return built ? `${kb(built.both)} KB` : '–';
    }],
  ];
  const lines = ['| target | ' + (hasBefore ? 'tarion2 before | ' : '') + 'tarion2 |', hasBefore ? '|---|---|---|' : '|---|---|'];
  for (const [label, value] of rows) lines.push(`| ${label} | ${hasBefore ? `${value('before')} | ` : ''}${value('tarion2')} |`);
  if (sixteen) {
    const pad = hasBefore ? 'not measured | ' : '';
    lines.push(`| 16 MB save located and read under 50 ms (in the page, fresh) | ${pad}${sixteen.locate.toFixed(1)} ms |`);
    lines.push(`| 16 MB save written under 100 ms (write pass in the page) | ${pad}${sixteen.write.toFixed(1)} ms |`);
    const smallest = work[0];
    lines.push(`| 16 MB save written and downloaded under 100 ms (Save pressed to the file complete on disk, less the ${smallest.size} figure: the driver's own part) | ${pad}${(sixteen.save - smallest.save).toFixed(0)} ms |`);
  }
  return lines;
}

function sizeTable(sizes) {
  const lines = ['| | ' + (sizes.before ? 'before | ' : '') + 'now |', sizes.before ? '|---|---|---|' : '|---|---|'];
  const row = (label, now, before) => lines.push(`| ${label} | ${sizes.before ? `${before ?? '–'} | ` : ''}${now ?? '–'} |`);
  row('executable, stripped', `${kb(sizes.after.executable)} KB`, sizes.before && `${kb(sizes.before.executable)} KB`);
  row('engine module, stripped', `${kb(sizes.after.module)} KB`, sizes.before && `${kb(sizes.before.module)} KB`);
  row('both', `${kb(sizes.after.both)} KB`, sizes.before && `${kb(sizes.before.both)} KB`);
  row(`page in the store (Brotli; ${kb(sizes.pageSource)} KB as written)`, `${kb(sizes.after.page)} KB`, sizes.before && `${kb(sizes.before.page)} KB`);
  row('Debian package (.deb)', sizes.package && `${kb(sizes.package.bytes)} KB`, sizes.beforePackage && `${kb(sizes.beforePackage.bytes)} KB`);
  row('installed package', sizes.package && `${kb(sizes.package.installed)} KB`, sizes.beforePackage && `${kb(sizes.beforePackage.installed)} KB`);
  row('Windows executable', sizes.windows ? `${kb(sizes.windows)} KB` : 'not built here (build/windows/bin/tarion2.exe)');
  return lines;
}

function markdown(report) {
  const { state, startup, breakdown, sizes, work } = report;
  const hasBefore = startup.some(entry => entry.candidate.key === 'before');
  const { lines: startupLines, byCondition } = startupTables(startup);
  return [
    '# Start-up, memory and size', '',
    `Made by \`bench/run.sh\` on ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, one run: ${state.runs} cold starts of each `
      + `program per condition after a warm-up, in turn, under Xvfb (1280×1024, no GPU: Mesa's software rendering); `
      + `WebKitGTK ${state.started.webkit}, ${state.started.chromium}. Machine: ${state.started.cores} cores shared with other work; `
      + `1-minute load average ${state.started.load1.toFixed(2)} at the start, ${state.finished.load1.toFixed(2)} at the end`
      + (Math.max(state.started.load1, state.finished.load1) > 1.5
        ? ': a busy machine, so every time here is longer and noisier than on an idle one; the ratios, taken in turn in one run, hold better.'
        : '.'), '',
    'First paint: the first frame in which the page\'s pink background covers a tenth of the window, seen through the '
      + 'X damage extension, from the moment the program is started. Settled: the window\'s last change, after which it '
      + 'stayed the same for 1.5 s; the page\'s script builds the character tabs and wires the controls in one run, so no '
      + 'frame shows the finished form before the controls work. PSS: summed over the program and every process below '
      + 'it (web, network and sandbox processes), once settled.', '',
    '## Targets', '', ...targets(byCondition, sizes, work, hasBefore), '',
    '## Cold start', '', ...startupLines,
    '## Where tarion2\'s start-up goes', '',
    'Medians over runs with the debug log on (`G_MESSAGES_DEBUG=tarion2`); the log\'s clock is the wall clock to the millisecond.', '',
    '| step | done at | step took |', '|---|---|---|',
    ...breakdown.map((row, i) => `| ${row.label} | ${Math.round(row.at)} ms | ${i === 0 ? Math.round(row.at) : Math.round(row.at - breakdown[i - 1].at)} ms |`), '',
    '## Size', '', ...sizeTable(sizes), '',
    '## The page\'s own work in the program\'s WebKit view', '',
    'Medians in ms, each from a fresh program driven through WebKitWebDriver. Chosen → status and Save → download include '
      + 'the driver\'s round trips and its look at the Downloads folder every 25 ms; the other columns are timed in the page.', '',
    '| save | chosen → status | locate + read (fresh) | locate + read (again) | write pass | Save → download on disk |',
    '|---|---|---|---|---|---|',
    ...work.map(row => `| ${row.size} | ${row.load.toFixed(1)} | ${row.locate.toFixed(1)} | ${row.locateAgain.toFixed(1)} | ${row.write.toFixed(1)} | ${row.save.toFixed(0)} |`),
    '',
  ].join('\n');
}

const escape = text => text.replace(/&/g, '&amp;').replace(/</g, '&lt;');

// Two panels side by side: first paint per condition, and PSS on this machine.
function plot(report) {
  const conditions = [...new Map(report.startup.map(e => [e.condition.key, e.condition])).values()];
  const keys = [...new Map(report.startup.map(e => [e.candidate.key, e.candidate])).values()];
  const colours = ['#4e79a7', '#a0cbe8', '#86bcb6', '#b6992d', '#f28e2b', '#e15759', '#ff9d9a', '#59a14f', '#b07aa1', '#9c755f'];
  const colour = key => colours[keys.findIndex(c => c.key === key) % colours.length];
  const rowHeight = 14;
  const left = 20;
  const chartWidth = 380;
  const parts = [];
  let y = 40;
  const maxPaint = Math.max(...report.startup.flatMap(e => e.samples.flatMap(s => [s.first_paint_ms ?? 0, s.complete_ms ?? 0])), 1000);
  const scale = chartWidth / maxPaint;
  parts.push(`<text x="${left}" y="24" font-size="15" font-weight="bold">First paint, ms (median, min–max; ◆ settled)</text>`);
  for (const condition of conditions) {
    parts.push(`<text x="${left}" y="${y + 10}" font-size="12" font-weight="bold">${escape(condition.label)}</text>`);
    y += 16;
    for (const entry of report.startup.filter(e => e.condition.key === condition.key)) {
      const s = stats(entry.samples.map(x => x.first_paint_ms));
      const painted = s && Number.isFinite(s.median);
      const width = painted ? s.median * scale : chartWidth;
      parts.push(`<rect x="${left}" y="${y}" width="${width}" height="${rowHeight - 3}" fill="${colour(entry.candidate.key)}"${painted ? '' : ' opacity="0.3"'}/>`);
      if (s) parts.push(`<line x1="${left + s.min * scale}" x2="${left + s.max * scale}" y1="${y + 5}" y2="${y + 5}" stroke="#000"/>`);
      const settled = stats(entry.samples.map(x => x.complete_ms));
      if (settled && Number.isFinite(settled.median)) {
        const x = left + settled.median * scale;
        parts.push(`<path d="M${x} ${y} l3 5.5 l-3 5.5 l-3 -5.5 z" fill="#000"/>`);
      }
      parts.push(`<text x="${left + width + 4}" y="${y + 10}" font-size="10">${painted ? Math.round(s.median) : 'blank'} ${escape(entry.candidate.label)}</text>`);
      y += rowHeight;
    }
    y += 8;
  }
  const height = y + 10;
  const x0 = left + chartWidth + 300;
  const machine = report.startup.filter(e => e.condition.key === 'machine');
  const maxPss = Math.max(...machine.map(e => Math.max(...e.samples.map(s => s.pss_kb))));
  const pssScale = 300 / maxPss;
  parts.push(`<text x="${x0}" y="24" font-size="15" font-weight="bold">Process-tree PSS once settled, MB</text>`);
  let py = 56;
  for (const entry of machine) {
    const s = stats(entry.samples.map(x => x.pss_kb));
    parts.push(`<rect x="${x0}" y="${py}" width="${s.median * pssScale}" height="${rowHeight - 3}" fill="${colour(entry.candidate.key)}"/>`);
    parts.push(`<text x="${x0 + s.median * pssScale + 4}" y="${py + 10}" font-size="10">${mb(s.median)} ${escape(entry.candidate.label)}</text>`);
    py += rowHeight;
  }
  const width = x0 + 560;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${Math.max(height, py + 10)}" font-family="sans-serif">`
    + `<rect width="100%" height="100%" fill="#fff"/>${parts.join('')}</svg>`;
}

export function writeReport(report, outDir) {
  writeFileSync(join(outDir, 'results.md'), markdown(report));
  const svg = join(outDir, 'startup.svg');
  writeFileSync(svg, plot(report));
  try {
    execFileSync('rsvg-convert', ['-o', join(outDir, 'startup.png'), svg]);
  } finally {
    rmSync(svg);
  }
  writeFileSync(join(outDir, 'results.json'), JSON.stringify(report, (key, value) => (key === 'log' ? undefined : value), 1));
}
