// A fresh home folder for one run of the program, so no run sees another's profile or settings,
// and the session the program runs in.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sessionBusConfig = new URL('./session-bus.conf', import.meta.url).pathname;

// `argv` on a private session bus with no service activation: the program meets a desktop
// with no portals unless a test starts one.
export const onPrivateBus = (argv, config = sessionBusConfig) => ['dbus-run-session', `--config-file=${config}`, '--', ...argv];

// The environment the program gets: this process's without its session bus and debug log,
// with English texts and no accessibility bus, and `env` on top (undefined removes a variable).
export function sessionEnvironment(env = {}) {
  const { DBUS_SESSION_BUS_ADDRESS, G_MESSAGES_DEBUG, ...inherited } = process.env;
  const result = { ...inherited, LANG: 'C.UTF-8', LANGUAGE: '', NO_AT_BRIDGE: '1', ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete result[name];
  return result;
}

// makeHome({ downloads }) -> { root, env, downloads, remove() }
//   env: HOME and the XDG folders, all inside root, to pass to the program.
//   downloads: true also creates ~/Downloads and names it in the user's folder settings
//   (user-dirs.dirs), as a desktop session does; `downloads` is then its path.
export function makeHome({ downloads = false } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tarion2-home-'));
  const home = join(root, 'home');
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  let downloadsDir = null;
  if (downloads) {
    downloadsDir = join(home, 'Downloads');
    mkdirSync(downloadsDir);
    writeFileSync(join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  }
  return { root, env, downloads: downloadsDir, remove: () => rmSync(root, { recursive: true, force: true }) };
}
