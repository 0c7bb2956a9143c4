// Automation exists only in the test build: the program users run cannot be driven, and the
// test build is that same program with the automation engine module beside it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { program, engineModule, probeModule, waitFor } from '../gui/app.mjs';
import { drivenProgram, newSession, startDriven, startDriver } from '../support/webdriver.mjs';
import { makeHome } from '../support/home.mjs';

const drivenModule = join(drivenProgram(), '..', '..', process.env.TARION2_LIBDIR, 'tarion2', 'tarion2-webkit.so');

// The WebKit calls and signal names that turn automation on.
function automationTraces(module) {
  const imports = execFileSync('nm', ['-D', '--undefined-only', module], { encoding: 'utf8' })
    .split('\n').filter(line => /automation/.test(line)).map(line => line.trim().split(/\s+/).pop());
  const text = readFileSync(module, 'latin1');
  const names = ['is-controlled-by-automation', 'automation-started', 'create-web-view'].filter(name => text.includes(name));
  return { imports, names };
}

describe('automation', { timeout: 120000 }, () => {
  it('the engine module users run has no automation call or signal in it', () => {
    assert.deepEqual(automationTraces(engineModule), { imports: [], names: [] });
    // The check finds them where they are.
    const driven = automationTraces(drivenModule);
    assert.ok(driven.imports.includes('webkit_web_context_set_automation_allowed'), JSON.stringify(driven));
    assert.deepEqual(driven.names, ['is-controlled-by-automation', 'automation-started', 'create-web-view']);
  });

  // The engine drops a session request for a view that refuses automation without an answer,
  // so the refusal is read from the engine itself, not from a request left waiting.
  it('WebKitWebDriver starts the program users run, whose engine refuses automation', async () => {
    const home = makeHome();
    const driver = await startDriver({ env: { ...home.env, GTK_MODULES: probeModule } });
    let session;
    try {
      session = newSession(driver.url, { program }).then(() => 'a session', (error) => error.message);
      await waitFor(() => /tarion2-probe: automation /.test(driver.output()), 'the probe on the program started by the driver');
      assert.match(driver.output(), /tarion2-probe: automation refused$/m);
    } finally {
      await driver.stop();
      home.remove();
    }
    assert.notEqual(await session, 'a session');
  });

  it('the test build is the same executable, driven through its one window and page', async () => {
    assert.ok(readFileSync(drivenProgram()).equals(readFileSync(program)), 'the executables differ');
    const driven = await startDriven({ env: { GTK_MODULES: probeModule } });
    try {
      const { session } = driven;
      assert.match(driven.output(), /tarion2-probe: automation allowed$/m);
      assert.equal(await session.url(), 'app://localhost/index.html');
      assert.equal(await session.title(), '타리온2 세이브 에디터');
      const { width, height } = await session.windowRect();
      assert.deepEqual({ width, height }, { width: 800, height: 600 });
      assert.equal(await session.execute('return document.querySelectorAll(".char-tab").length'), 4);
    } finally {
      await driven.stop();
    }
  });
});
