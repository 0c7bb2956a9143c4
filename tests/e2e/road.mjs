// Drives the real program as a user does, with the X server's pointer and keyboard: the open
// dialog, drags from another program, keys in the form. What the page does is watched through
// the probe, which passes on what the page posts to it; every step waits for the event that
// shows it happened.
import { spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import {
  launch, sleep, waitFor, waitForWindow, windowGeometry, windowsTitled, xdotool,
} from '../gui/app.mjs';

const dragSource = join(process.env.TARION2_BUILD_DIR, 'tests', 'e2e', 'tarion2-drag-source');

// Runs in the page after every load: reports each change of the status and file lines and of
// the drop zone's own background, each control that takes the focus (by id, or class), when
// the page gains or loses the keyboard, each key it gets, each input's text as it is typed,
// where a drag is over the page, the name and size of each file a drop carries and each drop
// once the page has handled it, where the drop zone's centre is once it has the focus
// (and has been scrolled into view: not before, as the Tabs that lead to it scroll too), and
// where its top and bottom are whenever the page scrolls.
const watchPage = `
  const post = (text) => window.webkit.messageHandlers.tarion2Probe.postMessage(text);
  const zone = document.getElementById('dropZone');
  const reportZone = () => {
    const box = zone.getBoundingClientRect();
    post('zone ' + Math.round(box.x + box.width / 2) + ' ' + Math.round(box.y + box.height / 2));
  };
  const afterNextFrame = (report) => requestAnimationFrame(() => requestAnimationFrame(report));
  document.addEventListener('focusin', (e) => {
    post('focus ' + (e.target.id || e.target.className));
    if (e.target === zone) afterNextFrame(reportZone);
  });
  addEventListener('focus', () => post('pagefocus yes'));
  addEventListener('blur', () => post('pagefocus no'));
  document.addEventListener('keydown', (e) => post('key ' + e.key));
  document.addEventListener('input', (e) => post('value ' + e.target.id + ' ' + e.target.value));
  document.addEventListener('drop', (e) => post('drop-files ' + [...e.dataTransfer.files].map((f) => f.name + ':' + f.size).join(',')), true);
  for (const id of ['status', 'fileName']) {
    const line = document.getElementById(id);
    new MutationObserver(() => post(id + ' ' + line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  }
  new MutationObserver(() => post('zoneBackground ' + zone.style.background))
    .observe(zone, { attributes: true, attributeFilter: ['style'] });
  let dragAt = '';
  document.addEventListener('dragover', (e) => {
    const at = e.clientX + ' ' + e.clientY;
    if (at !== dragAt) post('dragover ' + (dragAt = at));
  });
  // After every listener and what they changed has been reported.
  addEventListener('drop', () => { dragAt = ''; setTimeout(() => post('dropped'), 0); });
  addEventListener('scroll', () => {
    const box = zone.getBoundingClientRect();
    post('zoneSpan ' + Math.round(box.top) + ' ' + Math.round(box.bottom));
  });
  return 'watching';`;

// The program with the page watched; `window` is its X window.
export async function startEditor(env) {
  const app = launch({ env: { ...env, G_MESSAGES_DEBUG: 'tarion2' }, script: watchPage });
  const window = await app.waitForWindow('tarion2');
  await app.waitForProbe('result');
  return new Editor(app, window, windowGeometry(window));
}

class Editor {
  constructor(app, window, origin) {
    Object.assign(this, { app, window, origin });
  }

  // The drop zone's centre on the screen, brought into view by giving it the focus.
  async dropZone() {
    const mark = this.mark();
    await this.focusTo('dropZone');
    const [x, y] = (await this.pageLineSince(mark, 'zone')).split(' ').map(Number);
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

  // The page's messages since `mark`.
  messagesSince(mark) {
    return this.app.probeLines('message').slice(mark);
  }

  // Resolves with the first message since `mark` that `matches`; fails after `timeout` with
  // what the page said meanwhile.
  async messageSince(mark, matches, what, timeout = 30000) {
    try {
      return await this.app.until(() => this.messagesSince(mark).find(matches), what, timeout);
    } catch (error) {
      const logged = `${this.app.stdout}\n${this.app.stderr}`.split('\n')
        .filter((line) => line !== '' && !line.startsWith('tarion2-probe: ')).slice(-12);
      error.message = `${what}: not seen within ${timeout} ms; the page said: ${this.messagesSince(mark).slice(-20).join(' | ')}` +
                      `; the program logged last:\n${logged.join('\n')}`;
      throw error;
    }
  }

  // The last report of `kind` since `mark`, once there is one.
  async pageLineSince(mark, kind) {
    await this.messageSince(mark, (line) => line.startsWith(`${kind} `), `a "${kind}" report`);
    return this.messagesSince(mark).filter((line) => line.startsWith(`${kind} `)).at(-1).slice(kind.length + 1);
  }

  // Resolves once the status line has shown a text matching `pattern` since `mark`.
  async statusSince(mark, pattern, timeout = 30000) {
    await this.messageSince(mark, (line) => line.startsWith('status ') && pattern.test(line.slice('status '.length)),
                            `status ${pattern}`, timeout);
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
    const { x, y } = await this.app.until(find, `the notice's "${name}" button`);
    xdotool('mousemove', String(x), String(y), 'click', '1');
  }

  // Scrolls the page with the arrow keys, from its top, until the drop zone lies across the line
  // `y` on the screen, at least `margin` pixels in; resolves with the zone's centre on that line.
  async zoneAcross(y, margin = 8) {
    xdotool('windowfocus', '--sync', this.window);
    xdotool('mousemove', String(this.margin.x), String(this.margin.y), 'click', '1'); // the page, no control
    await this.keyboard();
    xdotool('key', 'Home');
    const line = y - this.origin.y;
    for (let press = 0; press < 40; press++) {
      const mark = this.mark();
      xdotool('key', 'Down');
      await this.messageSince(mark, (report) => report.startsWith('zoneSpan '), 'the page scrolling');
      await sleep(300); // the scroll's last step
      const [top, bottom] = this.pageLines('zoneSpan').at(-1).split(' ').map(Number);
      if (top <= line - margin && bottom >= line + margin) return { x: this.origin.x + this.origin.width / 2, y };
      if (bottom < line + margin) break;
    }
    throw new Error(`the drop zone not brought across ${y}: ${this.pageLines('zoneSpan').slice(-5).join(' | ')}`);
  }

  // Moves the focus with Tab to the next control whose id (or class) matches `target`. Keys go
  // to the page only while it has the keyboard: a click on the bare margin gives it the
  // keyboard, and each press waits for the page to report where the focus went. Past the
  // last control the focus leaves the page, and the next press brings it back to the first.
  async focusTo(target, limit = 30) {
    const matches = (name) => (target instanceof RegExp ? target.test(name) : name === target);
    xdotool('windowfocus', '--sync', this.window);
    xdotool('mousemove', String(this.margin.x), String(this.margin.y), 'click', '1');
    await this.keyboard();
    for (let press = 0; press < limit; press++) {
      const mark = this.mark();
      xdotool('key', 'Tab');
      const moved = await this.messageSince(mark, (line) => line.startsWith('focus ') || line === 'pagefocus no',
                                            'the focus moving with Tab');
      if (moved.startsWith('focus ') && matches(moved.slice('focus '.length))) return;
    }
    throw new Error(`${target} not reached with Tab; focus went: ${this.pageLines('focus').slice(-limit).join(', ')}`);
  }

  // Resolves once the page has the keyboard: it has not said that it lost it, or has said
  // since that it has it again.
  async keyboard() {
    const focusReports = () => this.app.probeLines('message').filter((line) => line.startsWith('pagefocus '));
    await this.app.until(() => focusReports().at(-1) !== 'pagefocus no', 'the page having the keyboard');
  }

  // Presses `key` with the focus on a control and waits for the focus to move (to `target`).
  async keyTo(key, target) {
    const mark = this.mark();
    xdotool('key', key);
    await this.messageSince(mark, (line) => (target === undefined ? line.startsWith('focus ') : line === `focus ${target}`),
                            `${key} moves the focus to ${target ?? 'the next control'}`);
  }

  // Replaces the text of the input with the id `id`; the page must read exactly `value`.
  async typeInto(id, value) {
    await this.focusTo(id);
    const mark = this.mark();
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '30', String(value));
    await this.messageSince(mark, (line) => line === `value ${id} ${value}`, `${id} reading ${value}`, 10000);
  }

  // Presses the button with the id (or class) `target`.
  async press(target) {
    await this.focusTo(target);
    xdotool('key', 'Return');
  }

  // Opens the open dialog by clicking the drop zone; resolves with its X window once it takes
  // keys.
  async openDialog() {
    const zone = await this.dropZone();
    const ready = this.app.probeLines('chooser-ready').length;
    xdotool('mousemove', String(zone.x), String(zone.y), 'click', '1');
    const dialog = await waitForWindow('세이브 파일 열기');
    xdotool('windowfocus', '--sync', dialog);
    await this.app.waitForProbe('chooser-ready', ready + 1);
    return dialog;
  }

  // Chooses `path` in the open dialog by typing it into its location entry. Return goes once
  // the dialog has taken the typed path as its choice (it does so a moment after the last
  // change; Return before that finds nothing chosen) and the entry offers no completion of it
  // (which Return would only accept). Resolves with the time the choice was confirmed.
  async choose(path) {
    const locations = this.app.probeLines('chooser-location').length;
    await this.openDialog();
    xdotool('key', 'ctrl+l');
    await this.app.waitForProbe('chooser-location', locations + 1);
    const choices = this.app.probeLines('chooser-selection').length;
    xdotool('type', '--delay', '20', path);
    const entryStates = () => this.app.stderr.split('\n').filter((line) => line.startsWith('tarion2-probe: chooser-location-'));
    await this.app.until(() => this.app.probeLines('chooser-selection').slice(choices).at(-1) === path &&
                               entryStates().at(-1) === `tarion2-probe: chooser-location-text ${path}`,
                         `the open dialog taking ${path}`);
    xdotool('key', 'Return');
    const confirmed = performance.now();
    await waitFor(() => windowsTitled('세이브 파일 열기').length === 0, 'the open dialog closes');
    return confirmed;
  }

  // Drags `file` (or several files) from a small window of another program and drops it at
  // `to` on the screen, once the page has seen the drag there; resolves, when the drag is
  // over, with the time the drop was released. `refused`: the program is to refuse the drag;
  // it is released once the program has said so, and must not end in a drop.
  async dragFile(file, to, { refused = false } = {}) {
    const refusals = () => this.app.stdout.split('a drag while the open dialog is shown is refused').length;
    const refusalsBefore = refusals();
    const source = spawn(dragSource, ['900', '80', ...[file].flat()], { stdio: ['ignore', 'pipe', 'inherit'] });
    let said = '';
    source.stdout.setEncoding('utf8');
    source.stdout.on('data', (chunk) => { said += chunk; });
    const exited = new Promise((resolve) => source.on('close', resolve));
    const saying = (line, what) => waitFor(() => said.includes(`${line}\n`), what);
    try {
      const window = await waitForWindow('drag source');
      const { x, y, width, height } = windowGeometry(window);
      const from = { x: x + Math.round(width / 2), y: y + Math.round(height / 2) };
      xdotool('mousemove', '--sync', String(from.x), String(from.y));
      await saying('pointer-in', 'the pointer over the drag source');
      xdotool('mousedown', '1');
      const steps = 12;
      for (let step = 1; step <= steps; step++) {
        const at = (a, b) => String(Math.round(a + ((b - a) * step) / steps));
        xdotool('mousemove', '--sync', at(from.x, to.x), at(from.y, to.y));
      }
      await saying('drag-begin', 'the drag starting');
      if (refused) await this.app.until(() => refusals() > refusalsBefore, 'the program refusing the drag');
      else await this.restDragAt(to);
      xdotool('mouseup', '1');
      const released = performance.now();
      await saying('drag-end', 'the drag ending');
      await exited;
      const failed = /^drag-failed (\d+)$/m.exec(said);
      if (failed && !refused) throw new Error(`the drop did not happen: the drag source's GtkDragResult is ${failed[1]}`);
      if (!failed && refused) throw new Error('a refused drag ended in a drop');
      return released;
    } finally {
      source.kill();
    }
  }

  // Holds a drag at `to` until the page has seen it within a pixel of there, the pointer
  // moving by a pixel as a hand does: the drag source passes a move on only once the page
  // has answered the one before, so the last move of a quick drag may never arrive.
  async restDragAt(to) {
    const mark = this.mark();
    const target = { x: to.x - this.origin.x, y: to.y - this.origin.y };
    const near = (line) => {
      const at = /^dragover (-?\d+) (-?\d+)$/.exec(line);
      return at !== null && Math.abs(at[1] - target.x) <= 1 && Math.abs(at[2] - target.y) <= 1;
    };
    for (const end = Date.now() + 30000; ; ) {
      for (const dy of [1, 0]) xdotool('mousemove', '--sync', String(to.x), String(to.y + dy));
      try {
        return await this.app.until(() => this.messagesSince(mark).find(near), 'the page seeing the drag', 50);
      } catch (error) {
        if (Date.now() > end) {
          throw new Error(`the drag over the page at ${target.x} ${target.y}: not seen; the page said: ` +
                          this.messagesSince(mark).slice(-20).join(' | '));
        }
      }
    }
  }

  async stop() {
    await this.app.stop();
  }
}

export function sizeOf(path) {
  return existsSync(path) ? statSync(path).size : -1;
}
