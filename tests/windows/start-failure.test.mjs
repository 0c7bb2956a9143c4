// tarion2.exe when it cannot start: Wine without an X display cannot create windows, so the
// main window cannot be made. The program says why on standard error and ends with 101.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBed, program } from './wine.mjs';

describe('tarion2.exe without a display', { timeout: 120000 }, () => {
  let bed;
  before(async () => { bed = await startBed(); });
  after(() => bed?.close());

  it('exits with 101 and says that running the application failed, and why', async () => {
    const app = bed.launch(program, { display: false });
    try {
      assert.deepEqual(await app.exitWithin(), { code: 101, signal: null });
      assert.match(app.stderr, /^running the application failed: cannot create the window "main": .+\(0x[0-9A-F]{8}\)\r?\n$/);
    } finally {
      await app.stop();
    }
  });
});
