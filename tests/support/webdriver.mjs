// Drives the test build of the program through WebKitWebDriver, with a small W3C WebDriver
// client on plain fetch. The test build (tests/automation) is the program users run with an
// engine module that accepts automation; it is never installed.
//
//   const driven = await startDriven({ program, env, timeoutMs })
//     Starts WebKitWebDriver on a free local port, with a private session bus, no network (its
//     proxy hangs up at once) and HOME and the XDG folders in a fresh temporary home that has
//     a Downloads folder, and opens a session on the test build: the program starts, shows
//     its one window and loads its page.
//       program    the executable to start (default: the test build in TARION2_BUILD_DIR)
//       env        extra environment for the program (undefined removes a variable)
//       timeoutMs  how long the program may take to accept the session (default 30 s)
//     driven.session   a Session (below), already on the program's page
//     driven.home      { root, env, downloads }: the home (see ./home.mjs); downloads is the
//                      Downloads folder the program's settings name
//     driven.output()  what the driver and the program printed so far
//     driven.stop()    ends the session, the driver, the program and removes the home
//
//   startDriver({ env }) -> { url, output(), stop() }: only the driver, for sessions of your own
//   newSession(driverUrl, { program, args, timeoutMs, output }) -> Session
//     output: a function giving the driver's output, added to errors that mean the program broke
//
//   Session (every method returns a promise; rejects with WebDriverError):
//     navigate(url), url(), title(), refresh()
//     find(css) -> element                  the first match; rejects 'no such element'
//     click(element), clear(element), sendKeys(element, text)
//                                           text may hold Keys; on a file input, a file path
//     execute(script, ...args)              runs a function body (its arguments in
//                                           `arguments`) in the page, returns its JSON result
//     executeAsync(script, ...args)         the body ends by calling
//                                           arguments[arguments.length - 1](result)
//     windowRect(), setWindowRect({ x, y, width, height })
//     screenshot() -> Buffer                the page as PNG
//     delete()
//
//   In a driven view WebKit answers the page's file chooser itself: sendKeys on a file input
//   chooses files, and a click that would open the open dialog is cancelled, so neither the
//   native dialog nor the program's own chooser handling ever runs. Test those on the program
//   users run (the X server's pointer and keyboard).
//
//   Keys: WebDriver's codes for keys by their DOM `key` name (Keys.Enter, Keys.ArrowRight, ...)
//   WebDriverError: { error (the W3C error code, e.g. 'no such element'), message, status }
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeHome, onPrivateBus, sessionEnvironment } from './home.mjs';

const DRIVER = '/usr/bin/WebKitWebDriver';
const COMMAND_TIMEOUT_MS = 60000;
const SESSION_TIMEOUT_MS = 30000;

export const Keys = {
  Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003', Escape: '\uE00C', ' ': ' ',
  Home: '\uE011', End: '\uE010', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Delete: '\uE017', Control: '\uE009', Shift: '\uE008',
};

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`${error}: ${message}`);
    this.name = 'WebDriverError';
    this.status = status;
    this.error = error;
  }
}

// The test build of the program in the build folder.
export function drivenProgram(buildDir = process.env.TARION2_BUILD_DIR) {
  if (!buildDir) throw new Error('TARION2_BUILD_DIR is not set; run the tests through ctest');
  return join(buildDir, 'tests', 'automation', 'driven', process.env.TARION2_BINDIR, 'tarion2');
}

// TARION2_WEBDRIVER_LOG=1 prints every command with its time and outcome.
const logCommands = Boolean(process.env.TARION2_WEBDRIVER_LOG);

async function call(base, method, path, body, timeoutMs = COMMAND_TIMEOUT_MS) {
  const start = Date.now();
  try {
    const value = await send(base, method, path, body, timeoutMs);
    if (logCommands) console.error(`webdriver: ${method} ${path} ${Date.now() - start} ms`);
    return value;
  } catch (error) {
    if (logCommands) console.error(`webdriver: ${method} ${path} ${Date.now() - start} ms: ${error.message}`);
    throw error;
  }
}

async function send(base, method, path, body, timeoutMs) {
  let response;
  try {
    response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    throw new Error(`WebDriver ${method} ${path}: ${error.name === 'TimeoutError' ? `no answer within ${timeoutMs} ms` : error.message}`);
  }
  const text = await response.text();
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${path}: HTTP ${response.status}, not JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok) throw new WebDriverError(response.status, reply.value?.error, reply.value?.message);
  return reply.value;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts WebKitWebDriver with the given environment (on top of this process's, minus any
// session bus: it gets a private one). Programs it starts inherit that environment.
export async function startDriver({ env = {} } = {}) {
  if (!existsSync(DRIVER)) throw new Error(`${DRIVER} is missing: install the Debian package webkit2gtk-driver`);
  const childEnv = sessionEnvironment(env);

  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    // Its own process group, so stopping it takes the bus, the program and its engine along.
    const [file, ...args] = onPrivateBus([DRIVER, `--port=${port}`]);
    const child = spawn(file, args, { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let output = '';
    for (const stream of [child.stdout, child.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', chunk => { output = (output + chunk).slice(-20000); });
    }
    const exited = new Promise(resolve => child.on('close', resolve));
    const url = `http://127.0.0.1:${port}`;
    const stop = async () => {
      if (child.exitCode === null && child.signalCode === null) {
        try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
        await Promise.race([exited, sleep(5000)]);
        try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
      }
    };
    for (const end = Date.now() + 10000; Date.now() < end && child.exitCode === null; await sleep(50)) {
      try {
        if ((await call(url, 'GET', '/status', undefined, 2000)).ready) return { url, output: () => output, stop };
      } catch { /* not listening yet */ }
    }
    await stop();
    if (attempt === 3) throw new Error(`WebKitWebDriver did not start:\n${output}`);
  }
}

// Opens a session on `program`: the driver starts it and connects to its engine.
export async function newSession(driverUrl, { program = drivenProgram(), args = [], timeoutMs = SESSION_TIMEOUT_MS,
                                              output } = {}) {
  const capabilities = {
    alwaysMatch: {
      'webkitgtk:browserOptions': { binary: program, args },
      timeouts: { script: 30000, pageLoad: 30000, implicit: 0 },
    },
  };
  const { sessionId } = await call(driverUrl, 'POST', '/session', { capabilities }, timeoutMs);
  return new Session(`${driverUrl}/session/${sessionId}`, output);
}

export class Session {
  // output: what the program printed, added to errors that mean the page or program broke.
  constructor(base, output = () => '') {
    this.base = base;
    this.output = output;
  }

  async command(method, path, body) {
    try {
      return await call(this.base, method, path, body ?? (method === 'POST' ? {} : undefined));
    } catch (error) {
      if (['invalid session id', 'unknown error'].includes(error.error)) {
        error.message += `\nthe program's output ends:\n${this.output().slice(-2000)}`;
      }
      throw error;
    }
  }

  navigate(url) { return this.command('POST', '/url', { url }); }
  url() { return this.command('GET', '/url'); }
  title() { return this.command('GET', '/title'); }
  refresh() { return this.command('POST', '/refresh'); }

  async find(css) {
    return (await this.command('POST', '/element', { using: 'css selector', value: css }))[ELEMENT_KEY];
  }

  click(element) { return this.command('POST', `/element/${element}/click`); }
  clear(element) { return this.command('POST', `/element/${element}/clear`); }
  sendKeys(element, text) { return this.command('POST', `/element/${element}/value`, { text }); }

  execute(script, ...args) { return this.command('POST', '/execute/sync', { script, args }); }
  executeAsync(script, ...args) { return this.command('POST', '/execute/async', { script, args }); }

  windowRect() { return this.command('GET', '/window/rect'); }
  setWindowRect(rect) { return this.command('POST', '/window/rect', rect); }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  delete() { return call(this.base, 'DELETE', ''); }
}

// A local port that hangs up on every connection: the program's proxy, so it has no network
// and every outside request fails at once.
function startRefusingProxy() {
  return new Promise((resolve, reject) => {
    const server = createServer(socket => socket.destroy());
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      resolve({
        env: { http_proxy: url, https_proxy: url, HTTP_PROXY: url, HTTPS_PROXY: url,
               no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost' },
        close: () => new Promise(done => server.close(done)),
      });
    });
  });
}

export async function startDriven({ program = drivenProgram(), env = {}, timeoutMs } = {}) {
  const home = makeHome({ downloads: true });
  const proxy = await startRefusingProxy();
  const driver = await startDriver({ env: { ...home.env, ...proxy.env, ...env } }).catch(async error => {
    await proxy.close();
    home.remove();
    throw error;
  });
  const stop = async () => {
    await driver.stop();
    await proxy.close();
    home.remove();
  };
  try {
    const session = await newSession(driver.url, { program, timeoutMs, output: driver.output });
    return {
      session,
      home,
      output: driver.output,
      async stop() {
        await session.delete().catch(() => {});
        await stop();
      },
    };
  } catch (error) {
    await stop();
    error.message += `\ndriver and program output:\n${driver.output().slice(-3000)}`;
    throw error;
  }
}
