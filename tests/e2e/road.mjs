// Drives the real program as a user does, with the X server's pointer and keyboard: the open
// dialog, drags from another program, keys in the form. The page's status line and file
// line are watched through the probe, which passes on what the page posts to it.
import { spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import {
  launch, sleep, waitFor, waitForWindow, windowGeometry, windowsTitled, xdotool,
} from '../gui/app.mjs';

const dragSource = join(process.env.TARION2_BUILD_DIR, 'tests', 'e2e', 'tarion2-drag-source');

// Runs in the page after every load: reports each change of the status and file lines and of
// the drop zone's own background, each control that takes the focus (by id, or class), each
// input's text as it is typed, where the drop zone's centre is after every scroll, and the
// name and size of each file a drop carries.
const watchPage = `
  const post = (text) => window.webkit.messageHandlers.tarion2Probe.postMessage(text);
  document.addEventListener('focusin', (e) => post('focus ' + (e.target.id || e.target.className)));
  document.addEventListener('input', (e) => post('value ' + e.target.id + ' ' + e.target.value));
  document.addEventListener('drop', (e) => post('dropped ' + [...e.dataTransfer.files].map((f) => f.name + ':' + f.size).join(',')), true);
  for (const id of ['status', 'fileName']) {
    const line = document.getElementById(id);
    new MutationObserver(() => post(id + ' ' + line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  }
  const zone = document.getElementById('dropZone');
  new MutationObserver(() => post('zoneBackground ' + zone.style.background))
    .observe(zone, { attributes: true, attributeFilter: ['style'] });
  const reportZone = () => {
    const box = zone.getBoundingClientRect();
    post('zone ' + Math.round(box.x + box.width / 2) + ' ' + Math.round(box.y + box.height / 2));
  };
  addEventListener('scroll', reportZone, { passive: true });
  reportZone();
  return 'watching';`;

// The program with the page watched; `window` is its X window.
export async function startEditor(env) {
  const app = launch({ env, script: watchPage });
  const window = await app.waitForWindow('tarion2');
  await app.waitForProbe('result');
  return new Editor(app, window, windowGeometry(window));
}

class Editor {
  constructor(app, window, origin) {
    Object.assign(this, { app, window, origin });
  }

  // The drop zone's centre on the screen, brought into view first.
  async dropZone() {
    await this.focusTo('dropZone');
    await sleep(500); // the last scroll's report
    const [x, y] = this.pageLines('zone').at(-1).split(' ').map(Number);
    return { x: this.origin.x + x, y: this.origin.y + y };
  }

  // A point on the page, away from every control: the margin beside the heading.
  get margin() {
    return { x: this.origin.x + 20, y: this.origin.y + 60 };
  }

  pageLines(kind) {
    const prefix = `${kind} `;
    return this.app.probeLines('message').filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length));
  }

  mark() {
    return this.app.probeLines('message').length;
  }

  // Resolves once the status line has shown a text matching `pattern` since `mark`.
  async statusSince(mark, pattern, timeout = 30000) {
    const seen = () => this.app.probeLines('message').slice(mark)
      .filter((line) => line.startsWith('status ')).map((line) => line.slice('status '.length));
    await waitFor(() => seen().some((text) => pattern.test(text)),
                  `status ${pattern} (seen: ${JSON.stringify(seen())})`, timeout);
  }

  async noticeCount(count, timeout = 30000) {
    return this.app.waitForProbe('notice', count, timeout);
  }

  // Clicks the notice's button named `name` (its label or tooltip) as the probe reported it
  // after its `mark`th report of notice buttons.
  async clickNoticeButton(name, mark) {
    const find = () => this.app.probeLines('notice-button').slice(mark).map((line) => {
      const parts = line.split(' ');
      const [x, y, width, height] = parts.slice(-4).map(Number);
      return { name: parts.slice(0, -4).join(' '), x: x + Math.round(width / 2), y: y + Math.round(height / 2) };
    }).findLast((button) => button.name === name);
    await waitFor(() => find() !== undefined, `the notice's "${name}" button`);
    const { x, y } = find();
    xdotool('mousemove', String(x), String(y), 'click', '1');
  }

  // Moves the focus with Tab to the next control whose id (or class) matches `target`. Each press waits for the page to report the new focus, and a press the
  // page did not see is repeated.
  async focusTo(target, limit = 30) {
    const matches = (name) => (target instanceof RegExp ? target.test(name) : name === target);
    // A click on the bare margin gives the page the keyboard; Tab goes round the page's
    // controls from there, so it reaches the target wherever the page is scrolled.
    xdotool('windowfocus', '--sync', this.window);
    xdotool('mousemove', String(this.margin.x), String(this.margin.y), 'click', '1');
    for (let press = 0; press < limit; press++) {
      const before = this.pageLines('focus').length;
      xdotool('key', 'Tab');
      try {
        await waitFor(() => this.pageLines('focus').length > before, 'focus moves', 2000);
      } catch {
        continue;
      }
      if (matches(this.pageLines('focus').at(-1))) return;
    }
    throw new Error(`${target} not reached with Tab; focus went: ${this.pageLines('focus').slice(-limit).join(', ')}`);
  }

  // Presses `key` with the focus on a control and waits for the focus to land on `target`.
  async keyTo(key, target) {
    const before = this.pageLines('focus').length;
    xdotool('key', key);
    await waitFor(() => this.pageLines('focus').length > before && (target === undefined || this.pageLines('focus').at(-1) === target),
                  `${key} moves the focus to ${target}`, 5000);
  }

  // Replaces the text of the input with the id `id`, typing again if the page did not get
  // every key.
  async typeInto(id, value, attempts = 3) {
    const typed = () => this.pageLines('value').filter((line) => line.startsWith(`${id} `)).at(-1);
    for (let attempt = 1; attempt <= attempts; attempt++) {
      await this.focusTo(id);
      xdotool('key', 'ctrl+a');
      xdotool('type', '--delay', '30', String(value));
      try {
        await waitFor(() => typed() === `${id} ${value}`, `${id} reads ${value}`, 3000);
        return;
      } catch (error) {
        if (attempt === attempts) throw new Error(`${error.message}; it reads "${typed()}"`);
      }
    }
  }

  // Presses the button with the id (or class) `target`.
  async press(target) {
    await this.focusTo(target);
    xdotool('key', 'Return');
  }

  // Opens the open dialog by clicking the drop zone; resolves with its X window.
  async openDialog() {
    const zone = await this.dropZone();
    xdotool('mousemove', String(zone.x), String(zone.y), 'click', '1');
    const dialog = await waitForWindow('세이브 파일 열기');
    xdotool('windowfocus', '--sync', dialog);
    return dialog;
  }

  // Chooses `path` in the open dialog by typing it; resolves with the time it was confirmed.
  async choose(path) {
    await this.openDialog();
    xdotool('key', 'ctrl+l');
    await sleep(300);
    xdotool('type', '--delay', '20', path);
    await sleep(300);
    xdotool('key', 'Return');
    const confirmed = performance.now();
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the open dialog closes');
    return confirmed;
  }

  async stop() {
    await this.app.stop();
  }
}

// Drags `file` (or several files) from a small window of another program and drops it at `to`
// on the screen, with the pointer moving in steps as a hand would. Resolves with the time the
// drop was released.
export async function dragFile(file, to) {
  const source = spawn(dragSource, ['900', '80', ...[file].flat()], { stdio: 'ignore' });
  try {
    const window = await waitForWindow('drag source');
    const { x, y, width, height } = windowGeometry(window);
    const from = { x: x + Math.round(width / 2), y: y + Math.round(height / 2) };
    xdotool('mousemove', String(from.x), String(from.y));
    await sleep(200);
    xdotool('mousedown', '1');
    const steps = 12;
    for (let step = 1; step <= steps; step++) {
      const at = (a, b) => String(Math.round(a + ((b - a) * step) / steps));
      xdotool('mousemove', at(from.x, to.x), at(from.y, to.y));
      await sleep(60);
    }
    await sleep(400);
    xdotool('mouseup', '1');
    const released = performance.now();
    await sleep(300);
    return released;
  } finally {
    source.kill();
  }
}

export function sizeOf(path) {
  return existsSync(path) ? statSync(path).size : -1;
}
