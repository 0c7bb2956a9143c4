// The desktop the start-up benchmark runs programs on: its own Xvfb server and session bus, a
// fresh home per program, and the network conditions, each a network namespace of its own
// that never reaches beyond this machine.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { once } from 'node:events';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeHome, sessionEnvironment } from '../tests/support/home.mjs';

// The hosts the page's web font comes from.
export const FONT_HOSTS = ['fonts.googleapis.com', 'fonts.gstatic.com'];
// Inside the benchmark's namespace the font hosts resolve to this loopback address, where the
// firewall drops every packet: a font service that never answers.
const BLACK_HOLE = '127.0.0.2';

// Each condition wraps a program's command line.
export function conditions(dir) {
  const hosts = join(dir, 'hosts');
  writeFileSync(hosts, `${readFileSync('/etc/hosts', 'utf8')}\n${BLACK_HOLE} ${FONT_HOSTS.join(' ')}\n`);
  const rules = join(dir, 'drop.nft');
  writeFileSync(rules, `table inet bench {\n  chain out {\n    type filter hook output priority 0;\n`
    + `    ip daddr ${BLACK_HOLE} drop\n  }\n}\n`);
  const inNamespace = (setup, argv) => ['unshare', '--net', '--mount', '--', 'sh', '-ec',
    `ip link set lo up; ${setup} exec "$@"`, 'sh', ...argv];
  return [
    { key: 'machine', label: 'no GPU (this machine, its network)', wrap: argv => argv },
    { key: 'offline', label: 'no network (loopback only)', wrap: argv => inNamespace('', argv) },
    {
      key: 'dropped',
      label: 'font service drops packets',
      wrap: argv => inNamespace(`mount --bind ${hosts} /etc/hosts; nft -f ${rules};`, argv),
    },
  ];
}

// Starts a process and resolves with it once `ready(output so far)` holds.
async function startUntil(file, args, ready, what) {
  const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const seen = new Promise((resolve, reject) => {
    const check = chunk => {
      output += chunk;
      const found = ready(output);
      if (found) resolve(found);
    };
    child.stdout.on('data', check);
    child.stderr.on('data', chunk => { output += chunk; });
    child.on('exit', code => reject(new Error(`${what} ended (${code}): ${output}`)));
  });
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  try {
    return { child, found: await seen };
  } finally {
    clearTimeout(timer);
  }
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await once(child, 'exit');
}

// openSession() -> { dir, display, newHome(), env(home, extra), close() }
export async function openSession() {
  const dir = mkdtempSync(join(tmpdir(), 'tarion2-bench-'));
  const xvfb = await startUntil('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    out => /^\d+\n/.exec(out)?.[0].trim(), 'Xvfb');
  // A bus on a socket file, so programs inside the network namespaces reach it too.
  const bus = await startUntil('dbus-daemon', ['--session', '--nofork', '--print-address=1', `--address=unix:dir=${dir}`],
    out => /^(unix:\S+)\n/.exec(out)?.[1], 'dbus-daemon').catch(async error => {
    await stop(xvfb.child);
    throw error;
  });
  const homes = [];
  return {
    dir,
    display: `:${xvfb.found}`,
    newHome() {
      const home = makeHome({ downloads: true });
      homes.push(home);
      return home;
    },
    env: (home, extra = {}) => sessionEnvironment({
      ...home.env, DISPLAY: `:${xvfb.found}`, DBUS_SESSION_BUS_ADDRESS: bus.found, ...extra,
    }),
    async close() {
      for (const home of homes) home.remove();
      await stop(bus.child);
      await stop(xvfb.child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
