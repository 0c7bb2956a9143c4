// The real program when the page's process dies: the editor comes back by itself and says
// so, and a page process that dies again and again is not restarted forever.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { closeWindow, engineProcesses, launch, makeHome, waitFor } from './app.mjs';

const RESTARTED = '편집기가 멈춰서 다시 시작했습니다. 저장하지 않은 변경 내용은 사라졌습니다.';
const GIVEN_UP = '편집기가 계속 멈춰서 다시 시작하지 않았습니다. 프로그램을 닫고 다시 실행해 주세요.';

async function killWebProcess(app) {
  let pids = [];
  await waitFor(() => (pids = engineProcesses(app.child.pid, 'WebKitWebProcess')).length > 0, 'a web process');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  return pids;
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

  it('stops restarting one that dies again and again, and says so', async () => {
    const home = makeHome();
    const app = launch({ env: home.env, script: "return 'ready'" });
    try {
      const window = await app.waitForWindow('tarion2');
      // Three restarts are made within the minute; the fourth death ends the restarting.
      for (let death = 1; death <= 4; death++) {
        await app.waitForProbe('result', death);
        await killWebProcess(app);
        const notices = await app.waitForProbe('notice', death);
        assert.equal(notices.at(-1), death <= 3 ? RESTARTED : GIVEN_UP);
      }
      assert.equal(app.probeLines('result').length, 4, 'no page after the last restart');
      closeWindow(window);
      assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
    } finally {
      await app.stop();
      home.remove();
    }
  });
});
