// Reproducible builds on Linux: two release builds of the same commit, made as two machines
// would (tests/support/two-builds.mjs), give the same program, engine module and Debian
// package byte for byte, and the package's files carry the commit's time.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { assertSameFiles, commitTime, twoBuildsOf } from '../support/two-builds.mjs';

const env = process.env;
const debianPackage = `tarion2_${env.TARION2_VERSION}_amd64.deb`;

describe('two release builds of the same commit', { timeout: 1500000 }, () => {
  const built = twoBuildsOf('release');

  it('give the same program, engine module and Debian package', () => {
    assertSameFiles(built.folders, [join(env.TARION2_BINDIR, 'tarion2'), join(env.TARION2_LIBDIR, 'tarion2', env.TARION2_MODULE),
                             debianPackage]);
  });

  it('date every file in the Debian package at the commit', () => {
    const listing = execFileSync('sh', ['-c', 'dpkg-deb --fsys-tarfile "$1" | tar --utc -tvf -', 'sh', join(built.folders[0], debianPackage)],
                                 { encoding: 'utf8' });
    const commit = new Date(commitTime() * 1000).toISOString().slice(0, 16).replace('T', ' ');
    const times = new Set(listing.split('\n').filter(Boolean).map((line) => line.split(/\s+/).slice(3, 5).join(' ')));
    assert.deepEqual([...times], [commit]);
  });
});
