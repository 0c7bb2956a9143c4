// Reproducible builds for Windows: two builds of the same commit, made as two machines would
// (tests/support/two-builds.mjs), give the same tarion2.exe, zip and installer byte for byte;
// the program carries no link or strip time.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assertSameFiles, buildTwice } from '../support/two-builds.mjs';

const version = process.env.TARION2_VERSION;

describe('two Windows builds of the same commit', { timeout: 1500000 }, () => {
  let work;
  let builds;
  before(() => {
    work = mkdtempSync(join(tmpdir(), 'tarion2-reproducible-'));
    builds = buildTwice(work, 'windows');
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  it('give the same program, zip and installer', () => {
    assertSameFiles(builds, ['bin/tarion2.exe', `tarion2-${version}-win64.zip`, `tarion2-${version}-win64.msi`]);
  });

  it('write no link or strip time into the program', () => {
    const linked = join(builds[0], 'bin', 'tarion2.exe');
    const shipped = join(builds[0], '_CPack_Packages', 'win64', 'ZIP', `tarion2-${version}-win64`, 'tarion2.exe');
    for (const file of [linked, shipped]) {
      const program = readFileSync(file);
      const header = program.readUInt32LE(0x3c); // where the PE header starts
      assert.equal(program.toString('latin1', header, header + 4), 'PE\0\0');
      assert.equal(program.readUInt32LE(header + 8), 0, `the COFF header's TimeDateStamp in ${file}`);
    }
  });
});
