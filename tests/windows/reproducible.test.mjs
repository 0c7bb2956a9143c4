// Reproducible builds for Windows: two builds of the same commit, made as two machines would
// (tests/support/two-builds.mjs), give the same tarion2.exe, zip and installer byte for byte;
// the program carries no link or strip time.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assertSameFiles, twoBuildsOf } from '../support/two-builds.mjs';

const version = process.env.TARION2_VERSION;

describe('two Windows builds of the same commit', { timeout: 1500000 }, () => {
  const built = twoBuildsOf('windows');

  it('give the same program, zip and installer', () => {
    assertSameFiles(built.folders, ['bin/tarion2.exe', `tarion2-${version}-win64.zip`, `tarion2-${version}-win64.msi`]);
  });

  it('write no link or strip time into the program', () => {
    const linked = join(built.folders[0], 'bin', 'tarion2.exe');
    const shipped = join(built.folders[0], '_CPack_Packages', 'win64', 'ZIP', `tarion2-${version}-win64`, 'tarion2.exe');
    for (const file of [linked, shipped]) {
      const program = readFileSync(file);
      const header = program.readUInt32LE(0x3c); // where the PE header starts
      assert.equal(program.toString('latin1', header, header + 4), 'PE\0\0');
      assert.equal(program.readUInt32LE(header + 8), 0, `the COFF header's TimeDateStamp in ${file}`);
    }
  });
});
