// Builds what ships twice, as two machines would from the same commit: from two copies of the
// sources in folders of different names, into build folders of different names, under
// different umasks, time zones and locales, a while apart. Only what ships is built (no tests).
//
//   describe('two builds', () => {
//     const built = twoBuildsOf('release');  // built.folders: the two build folders, once `before` ran
//     it('...', () => assertSameFiles(built.folders, ['bin/tarion2', 'tarion2_0.1.0_amd64.deb']));
//   });
//   commitTime()                           // the commit's time, in seconds
//
// A copy is a clone of the commit (so the build reads the commit's time from git) with the
// working tree's changed and new files over it, and third_party/ (fetched, ignored by git).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

const sourceDir = process.env.TARION2_SOURCE_DIR;

const machines = [
  { folder: 'a', umask: '022', env: { TZ: 'UTC', LC_ALL: 'C' } },
  { folder: 'second-machine-with-a-longer-folder-name', umask: '002', env: { TZ: 'Asia/Seoul', LC_ALL: 'C.UTF-8' } },
];

const git = (...args) => execFileSync('git', ['-C', sourceDir, ...args], { encoding: 'utf8' });

export function commitTime() {
  return Number(git('log', '-1', '--format=%ct').trim());
}

function copySources(target) {
  execFileSync('git', ['clone', '--quiet', '--shared', sourceDir, target]);
  const files = git('ls-files', '-z', '--cached', '--others', '--exclude-standard').split('\0').filter(Boolean);
  for (const file of files) {
    if (!existsSync(join(sourceDir, file))) continue; // deleted in the working tree
    mkdirSync(dirname(join(target, file)), { recursive: true });
    cpSync(join(sourceDir, file), join(target, file));
  }
  if (existsSync(join(sourceDir, 'third_party'))) {
    cpSync(join(sourceDir, 'third_party'), join(target, 'third_party'), { recursive: true });
  }
}

function buildTwice(work, preset) {
  return machines.map(({ folder, umask, env }) => {
    const source = join(work, folder, 'tarion2');
    const build = join(work, folder, 'out');
    copySources(source);
    try {
      execFileSync('sh', ['-c', `umask ${umask} && cmake --preset "$1" -B "$2" -DBUILD_TESTING=OFF && ` +
                                 'cmake --build "$2" --target package', 'sh', preset, build],
                   { cwd: source, env: { ...process.env, ...env }, encoding: 'utf8', stdio: 'pipe', maxBuffer: 64 << 20 });
    } catch (error) {
      throw new Error(`building ${preset} in ${source} failed:\n${error.stdout}\n${error.stderr}`);
    }
    return build;
  });
}

// Builds `preset` twice in the suite's `before` and removes both builds in its `after`.
export function twoBuildsOf(preset) {
  const built = { work: null, folders: [] };
  before(() => {
    built.work = mkdtempSync(join(tmpdir(), 'tarion2-reproducible-'));
    built.folders = buildTwice(built.work, preset);
  });
  after(() => rmSync(built.work, { recursive: true, force: true }));
  return built;
}

// Where two files first differ, -1 if they are the same.
function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let at = 0; at < length; at++) if (a[at] !== b[at]) return at;
  return a.length === b.length ? -1 : length;
}

export function assertSameFiles([first, second], files) {
  const differing = files.flatMap((file) => {
    const at = firstDifference(readFileSync(join(first, file)), readFileSync(join(second, file)));
    return at < 0 ? [] : [`${file} differs from byte ${at} on`];
  });
  assert.deepEqual(differing, [], `the two builds differ:\n${differing.join('\n')}`);
}
