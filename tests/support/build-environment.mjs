// The environment ctest gives the Node suites (cmake/NodeTests.cmake), for the scripts that use
// the suites' helpers outside ctest (bench/).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

// Points the suites' helpers at the configured build in `buildDir`.
export function useBuild(buildDir) {
  for (const line of readFileSync(join(buildDir, 'node-tests.env'), 'utf8').split('\n').filter(Boolean)) {
    const equals = line.indexOf('=');
    process.env[line.slice(0, equals)] = line.slice(equals + 1);
  }
}
