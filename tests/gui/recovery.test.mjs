// The real program when the page's process dies or stops answering: the editor comes back by
// itself and says so, a page process that dies again and again is not restarted forever but
// can be restarted by the player, and a page that does not answer is only asked about.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeWindow, engineProcesses, launch, makeHome, sleep, waitFor, xdotool } from './app.mjs';
import { SAVED, content, listing, partFileWritten, whileSaving } from './saving.mjs';

const RESTARTED = '편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.';
const GIVEN_UP = '편집기가 1분 안에 계속 멈춰서 저절로 다시 시작하지 않았습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.';
const NOT_ANSWERING = '페이지가 응답하지 않습니다. 다시 시작하면 저장하지 않은 변경 내용은 사라집니다.';
const RESTART_WAITS = '저장이 끝나면 편집기를 다시 시작합니다.';

async function webProcesses(app) {
  let pids = [];
  await waitFor(() => (pids = engineProcesses(app.child.pid, 'WebKitWebProcess')).length > 0, 'a web process');
  return pids;
}

async function killWebProcess(app) {
  const pids = await webProcesses(app);
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  return pids;
}

// Stops the page's processes (as a busy machine would hold them) and waits for the player to be
// asked about the page; `resume()` lets those still there go on.
async function freezePage(app, window) {
  const stopped = await webProcesses(app);
  for (const pid of stopped) process.kill(pid, 'SIGSTOP');
  const asked = app.probeLines('notice').filter((text) => text === NOT_ANSWERING).length;
  xdotool('windowfocus', '--sync', window);
  xdotool('key', 'shift'); // a key the page ignores: the engine waits for its answer
  await app.until(() => app.probeLines('notice').filter((text) => text === NOT_ANSWERING).length > asked,
                  'the question', 14000);
  return {
    stopped,
    resume() {
      for (const pid of stopped) {
        try {
          process.kill(pid, 'SIGCONT');
        } catch (error) {
          if (error.code !== 'ESRCH') throw error; // ended by a restart
        }
      }
    },
  };
}

// Clicks the button labelled `label` of the notice shown last with it.
async function pressNoticeButton(app, label) {
  const line = await app.until(() => app.probeLines('notice-button').findLast((text) => text.startsWith(`${label} `)),
                               `the notice's "${label}" button`);
  const [x, y, width, height] = line.slice(label.length + 1).split(' ').map(Number);
  xdotool('mousemove', String(x + width / 2), String(y + height / 2));
  xdotool('click', '1');
}

describe('when the page\'s process dies', { timeout: 180000 }, () => {
  it('loads the editor again by itself and says that unsaved changes were lost', async () => {
    const home = makeHome();
    // The page's script reports itself: a working editor answers with its title and form.
    const app = launch({ env: home.env, script: "return document.title + ' ' + document.querySelectorAll('input').length" });
    try {
      const window = await app.waitForWindow('tarion2');
      const [first] = await app.waitForProbe('result');
      const killed = await killWebProcess(app);

      assert.deepEqual(await app.waitForProbe('notice'), [RESTARTED]);
      const results = await app.waitForProbe('result', 2);
      assert.equal(results[1], first, 'the same editor as at the start');
      assert.ok(engineProcesses(app.child.pid, 'WebKitWebProcess').every((pid) => !killed.includes(pid)));
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });

  it('stops restarting one that dies again and again, says so, and restarts it when the player asks', async () => {
    const home = makeHome();
    const app = launch({ env: home.env, script: "return 'ready'" });
    try {
      const window = await app.waitForWindow('tarion2');
      // Three restarts are made within the minute, told by the one notice, which stays; the
      // fourth death ends the restarting, and the notice that says so takes its place.
      for (let death = 1; death <= 4; death++) {
        await app.waitForProbe('result', death);
        await killWebProcess(app);
        if (death <= 3) await app.waitForProbe('result', death + 1);
      }
      await app.until(() => app.probeLines('notice').includes(GIVEN_UP), 'the notice that restarting stopped');
      assert.deepEqual(app.probeLines('notice'), [RESTARTED, GIVEN_UP]);
      await app.until(() => app.probeLines('notice-gone').includes(RESTARTED), 'the restart\'s notice gone');
      await sleep(2000);
      assert.equal(app.probeLines('result').length, 4, 'no page after the last restart');
      const buttons = app.probeLines('notice-button').map((line) => line.split(' ')[0]);
      assert.equal(buttons.at(-1), '다시', 'the notice offers the restart and nothing that leaves the window empty');
      assert.ok(!app.probeLines('notice-button').at(-1).startsWith('닫기'));

      // The player's restart brings the page back and the count starts afresh.
      await pressNoticeButton(app, '다시 시작');
      await app.waitForProbe('result', 5);
      await app.until(() => app.probeLines('notice-gone').includes(GIVEN_UP), 'the notice gone');
      await killWebProcess(app);
      await app.until(() => app.probeLines('notice').length === 3 && app.probeLines('notice').at(-1) === RESTARTED,
                      'restarted by itself again');
      await app.waitForProbe('result', 6);
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });
});

describe('when the page\'s process stops answering', { timeout: 180000 }, () => {
  // The player's edit, reported by the page every half second and on every change.
  const reportMoney = `
    const money = document.getElementById('money');
    const report = () => window.webkit.messageHandlers.tarion2Probe.postMessage('money ' + money.value);
    money.addEventListener('input', report);
    setInterval(report, 500);
    money.focus();
    return 'ready';`;

  it('asks again after "기다리기" while the page still does not answer', async () => {
    const home = makeHome();
    const app = launch({ env: home.env, script: "return 'ready'" });
    try {
      const window = await app.waitForWindow('tarion2');
      await app.waitForProbe('result');
      const frozen = await freezePage(app, window);
      try {
        await pressNoticeButton(app, '기다리기');
        await app.until(() => app.probeLines('notice-gone').includes(NOT_ANSWERING), 'the question gone');
        // Asked again once the wait is over (20 s), with the page still stopped.
        await app.until(() => app.probeLines('notice').filter((text) => text === NOT_ANSWERING).length === 2,
                        'the question asked again', 40000);
      } finally {
        frozen.resume();
      }
      await app.until(() => app.probeLines('notice-gone').filter((text) => text === NOT_ANSWERING).length === 2,
                      'the question gone once the page answers', 20000);
      assert.equal(app.probeLines('loaded').length, 1, 'never restarted');
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });

  // What the player does while the page's process is stopped (as a busy machine would hold
  // it), and what follows: the edit kept and no restart, or the page loaded again.
  for (const [what, press, restarted] of [
    ['nothing: the notice goes once the page answers again, after 15 s', null, false],
    ['"기다리기": the notice goes and the page is waited for', '기다리기', false],
    ['"다시 시작": the page is loaded again in a new process', '다시 시작', true],
  ]) {
    it(`asks the player; ${what}`, async () => {
      const home = makeHome();
      const app = launch({ env: home.env, script: reportMoney });
      try {
        const window = await app.waitForWindow('tarion2');
        await app.waitForProbe('result');
        xdotool('windowfocus', '--sync', window);
        xdotool('key', 'ctrl+a');
        xdotool('type', '4321');
        await app.until(() => app.probeLines('message').includes('money 4321'), 'the edit made');

        const stopped = await webProcesses(app);
        for (const pid of stopped) process.kill(pid, 'SIGSTOP');
        const stoppedAt = Date.now();
        try {
          xdotool('key', 'shift'); // a key the page ignores: the engine waits for its answer
          await app.until(() => app.probeLines('notice').includes(NOT_ANSWERING), 'the question', 14000);
          await app.until(() => app.probeLines('notice-button').length >= 2, 'its buttons');
          const labels = app.probeLines('notice-button').slice(-2).map((line) => line.split(' ')[0]);
          assert.deepEqual(labels, ['기다리기', '다시']);
          if (press) {
            await pressNoticeButton(app, press);
            await app.until(() => app.probeLines('notice-gone').includes(NOT_ANSWERING), 'the question gone');
          } else {
            await sleep(Math.max(0, 15000 - (Date.now() - stoppedAt)));
          }
        } finally {
          for (const pid of stopped) {
            try {
              process.kill(pid, 'SIGCONT');
            } catch (error) {
              if (error.code !== 'ESRCH' || !restarted) throw error; // ended by the restart
            }
          }
        }
        await app.until(() => app.probeLines('notice-gone').includes(NOT_ANSWERING), 'the question gone by itself', 20000);
        if (restarted) {
          await app.waitForProbe('result', 2);
          assert.ok(engineProcesses(app.child.pid, 'WebKitWebProcess').every((pid) => !stopped.includes(pid)));
          const reported = app.probeLines('message').length;
          await app.until(() => app.probeLines('message').length > reported, 'the new page reporting');
          assert.equal(app.probeLines('message').at(-1), 'money 0', 'a fresh form');
        } else {
          const reported = app.probeLines('message').length;
          await app.until(() => app.probeLines('message').length > reported + 1, 'the page reporting again');
          assert.equal(app.probeLines('message').at(-1), 'money 4321', 'the edit is still there');
          assert.equal(app.probeLines('loaded').length, 1, 'never loaded again');
          assert.deepEqual(engineProcesses(app.child.pid, 'WebKitWebProcess'), stopped, 'the same page process');
        }
        assert.ok(!app.probeLines('notice').includes(RESTARTED), 'no restart of its own');
        closeWindow(window);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      } finally {
        await app.stop();
        home.remove();
      }
    });
  }
});

describe('"다시 시작" while a save runs', { timeout: 240000 }, () => {
  // The restart would replace the page's process, which could end the save or lose track of
  // it: it waits for the save, or for the player's word that cancels it through the engine.
  // The engine's word on the save, in the log: cancelled by the player, or nothing.
  const engineCancelled = /the engine reports download \d+ failed: .*cancel/i;
  for (const [what, settle, told, left, cancelled] of [
    ['waits for the save, which is told saved, and then restarts', () => undefined, SAVED, ['big.sav'], false],
    ['"저장 취소" cancels the save through the engine, says so, and then restarts',
     (app) => pressNoticeButton(app, '저장 취소'), /^저장을 취소했습니다: big\.sav$/, [], true],
  ]) {
    it(what, () =>
      whileSaving([['big.sav', 1 << 20]], async (app, home, written) => {
        const window = await app.waitForWindow('tarion2');
        await written;
        const frozen = await freezePage(app, window);
        try {
          await pressNoticeButton(app, '다시 시작');
          await app.until(() => app.probeLines('notice').includes(RESTART_WAITS), 'the notice that the restart waits');
          await app.until(() => app.probeLines('notice-button').at(-1)?.startsWith('저장 취소 '), 'its "저장 취소"');
          await sleep(1000);
          assert.equal(app.probeLines('loaded').length, 1, 'not restarted while the save runs');
          await settle(app);
          home.releaseSaves();
          await app.until(() => app.probeLines('notice').some((text) => told.test(text)), 'the save told');
          await app.waitForProbe('loaded', 2);
        } finally {
          frozen.resume();
        }
        assert.ok(app.probeLines('notice-gone').includes(RESTART_WAITS));
        if (cancelled) await app.until(() => engineCancelled.test(app.stdout), 'the engine saying it cancelled the save');
        else assert.doesNotMatch(app.stdout, engineCancelled);
        assert.ok(engineProcesses(app.child.pid, 'WebKitWebProcess').every((pid) => !frozen.stopped.includes(pid)),
                  'a new page process');
        assert.ok(!app.probeLines('notice').some((text) => text.startsWith('파일을 저장하지 못했습니다')), 'never told failed');
        await waitFor(() => listing(home.downloads).length === left.length, 'no part file left');
        assert.deepEqual(listing(home.downloads), left);
        if (left.length > 0) assert.ok(readFileSync(join(home.downloads, 'big.sav')).equals(content(1 << 20)));
        closeWindow(window);
        assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
      }, { prepare: (home) => partFileWritten(home.downloads), held: true, once: true }));
  }
});
