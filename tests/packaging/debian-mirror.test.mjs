// scripts/debian-mirror.sh finds the Debian mirror in a system's apt sources, as the scripts
// that fetch from Debian themselves (debootstrap, Brotli's source package) need it: each case
// is a system's /etc, made in a folder of the test's.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

const script = join(process.env.TARION2_SOURCE_DIR, 'scripts', 'debian-mirror.sh');

const security = 'Types: deb\nURIs: http://security.example/debian-security\nSuites: trixie-security\n'
  + 'Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n';

const cases = [
  {
    name: 'deb822: the first entry of Debian\'s suites, past security updates, disabled entries and other archives',
    files: {
      // Read before debian.sources: an archive that is not Debian's, with Debian's code name.
      'apt/sources.list.d/containers.sources': 'Types: deb\nURIs: https://packages.example/linux/debian\n'
        + 'Suites: trixie\nComponents: stable\n',
      'apt/sources.list.d/debian.sources': `# the security updates first\n${security}\n`
        + 'Types: deb\nURIs: http://old.example/debian\nSuites: trixie\nComponents: main\nEnabled: no\n\n'
        + 'Types: deb deb-src\nURIs:\n http://mirror.example/debian/\nSuites: trixie trixie-updates\n'
        + 'Components: main contrib\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n',
      'apt/sources.list.d/node.sources': 'Types: deb\nURIs: https://node.example/node\nSuites: nodistro\nComponents: main\n',
    },
    mirror: 'http://mirror.example/debian',
  },
  {
    name: 'one-line: the first entry of Debian\'s suites, options and comments left aside',
    files: {
      'apt/sources.list': '# deb http://commented.example/debian trixie main\n'
        + 'deb http://security.example/debian-security trixie-security main\n'
        + 'deb-src http://sources.example/debian trixie main\n'
        + 'deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian trixie main # the mirror\n',
    },
    mirror: 'http://mirror.example/debian',
  },
  {
    name: 'one-line in sources.list.d, by a suite\'s name rather than the code name',
    files: { 'apt/sources.list.d/debian.list': 'deb http://mirror.example/debian stable-updates main non-free-firmware\n' },
    mirror: 'http://mirror.example/debian',
  },
  {
    name: 'only security updates: none, and the file to add one to named',
    files: { 'apt/sources.list.d/debian.sources': security },
    fails: /add an entry of type deb for trixie with the component main to \S*\/etc\/apt\/sources\.list\.d\/debian\.sources$/,
  },
  {
    name: 'no sources at all: none, and sources.list.d/debian.sources named',
    files: {},
    fails: /\(none\): add an entry .* to \S*\/etc\/apt\/sources\.list\.d\/debian\.sources$/,
  },
  {
    name: 'a one-line list of other archives: none, and sources.list named',
    files: { 'apt/sources.list': 'deb https://node.example/node nodistro main\n' },
    fails: /to \S*\/etc\/apt\/sources\.list$/,
  },
];

describe('the Debian mirror in the apt sources', () => {
  for (const { name, files, mirror, fails } of cases) {
    it(name, () => {
      const root = mkdtempSync(join(tmpdir(), 'tarion2-mirror-'));
      try {
        const etc = { 'os-release': 'ID=debian\nVERSION_CODENAME=trixie\n', ...files };
        mkdirSync(join(root, 'etc', 'apt', 'sources.list.d'), { recursive: true });
        for (const [file, text] of Object.entries(etc)) {
          mkdirSync(dirname(join(root, 'etc', file)), { recursive: true });
          writeFileSync(join(root, 'etc', file), text);
        }
        const run = spawnSync(script, [root], { encoding: 'utf8' });
        if (fails) {
          assert.equal(run.status, 1, run.stdout);
          assert.equal(run.stdout, '');
          assert.match(run.stderr.trim(), fails);
        } else {
          assert.equal(run.stderr, '');
          assert.equal(run.status, 0);
          assert.equal(run.stdout, `${mirror}\n`);
        }
      } finally {
        rmSync(root, { recursive: true, force: true });
      }
    });
  }
});
