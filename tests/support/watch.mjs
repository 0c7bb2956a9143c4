// Watches a started program from outside: what it prints, and its end.
//   watchOutput(child) -> { child, exited, stderr, stdout, lines(prefix), until(condition, what, timeout),
//                           waitForLines(prefix, { count, timeout }), exitWithin(timeout) }
import { setTimeout as sleep } from 'node:timers/promises';

export function watchOutput(child) {
  let stderr = '';
  let stdout = '';
  const waiters = new Set();
  const notify = () => { for (const check of waiters) check(); };
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    notify();
  });
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    stdout += chunk;
    notify();
  });
  // 'close' rather than 'exit': the last of stderr arrives after the exit.
  let closed = false;
  const exited = new Promise((resolve) => child.on('close', (code, signal) => {
    closed = true;
    resolve({ code, signal });
  }));
  exited.then(notify);

  const watched = {
    child,
    exited,
    get stderr() { return stderr; },
    get stdout() { return stdout; },
    // The complete lines of standard error that start with `prefix`, without it (and without
    // the carriage return Windows programs end lines with).
    lines(prefix) {
      return stderr.slice(0, stderr.lastIndexOf('\n') + 1).split('\n').map((line) => line.replace(/\r$/, ''))
        .filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length));
    },
    // Resolves with the truthy value of `condition()` once it has one, checked whenever the
    // program prints; fails when the program ends first or `timeout` ms pass.
    until(condition, what, timeout = 30000) {
      return new Promise((resolve, reject) => {
        const finish = (settle, value) => {
          clearTimeout(timer);
          waiters.delete(check);
          settle(value);
        };
        const timer = setTimeout(() => finish(reject, new Error(
          `${what}: not seen within ${timeout} ms; stderr ends:\n${stderr.slice(-3000)}`)), timeout);
        const check = () => {
          const value = condition();
          if (value) {
            finish(resolve, value);
          } else if (closed) {
            finish(reject, new Error(`the program ended (${child.exitCode ?? child.signalCode}) before ${what}; ` +
                                     `stderr ends:\n${stderr.slice(-3000)}`));
          }
        };
        waiters.add(check);
        check();
      });
    },
    // Resolves with the lines that start with `prefix` once there are `count` of them.
    waitForLines(prefix, { count = 1, timeout = 30000 } = {}) {
      return watched.until(() => {
        const lines = watched.lines(prefix);
        return lines.length >= count && lines;
      }, `${count}× "${prefix}"`, timeout);
    },
    async exitWithin(timeout = 20000) {
      // An unreferenced timer: a program that ended keeps nothing waiting.
      const result = await Promise.race([exited, sleep(timeout, null, { ref: false })]);
      if (!result) throw new Error(`the program did not end within ${timeout} ms; stderr ends:\n${stderr.slice(-3000)}`);
      return result;
    },
  };
  return watched;
}
