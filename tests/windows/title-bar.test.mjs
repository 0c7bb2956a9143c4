// The title bar follows the user's app theme: AppsUseLightTheme 0 makes it dark, 1 light; when
// the value is missing the system's own preference decides, which Wine 8 does not have
// (uxtheme has no such export there), so it is light. Never dark under high contrast. The frame
// is set only on builds above 17762, with attribute 19 below build 18986 and 20 from it; a light
// theme is set as such (value 0). A recording stand-in dwmapi.dll (helpers/recording_dwmapi.cpp)
// reports each DwmSetWindowAttribute call; it also answers high contrast, which Wine lacks,
// from the registry value where Windows keeps it.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBed, registry, recordingDwmapi, shellTest, program } from './wine.mjs';

const frame = (line) => JSON.parse(line.slice('DwmSetWindowAttribute '.length));

// What each case expects: no call, or the attribute and the value it is set to.
function expected({ light, build, highContrast }) {
  if (build <= 17762) return [];
  const dark = light === 0 && !highContrast;
  return [{ title: 'tarion2', attribute: build < 18986 ? 19 : 20, value: dark ? 1 : 0, size: 4 }];
}

describe('the title bar', { timeout: 300000 }, () => {
  let bed;
  before(async () => {
    bed = await startBed();
    bed.installDll(recordingDwmapi);
  });
  after(() => bed?.close());

  const theme = (settings) => [registry.appsUseLightTheme(settings.light), registry.buildNumber(settings.build),
                               registry.highContrast(settings.highContrast)];

  for (const light of [0, 1, null]) {
    for (const build of [17762, 17763, 18985, 18986]) {
      for (const highContrast of [false, true]) {
        const settings = { light, build, highContrast };
        it(`AppsUseLightTheme ${light ?? 'missing'}, build ${build}, high contrast ${highContrast ? 'on' : 'off'}`, async () => {
          await bed.setRegistry(theme(settings));
          // The web view is made to fail, so the window goes and the program ends by itself.
          const app = bed.launch(shellTest, { dllOverrides: 'dwmapi=n,b', env: { TARION2_TEST_VIEW: 'missing' } });
          try {
            assert.deepEqual(await app.exitWithin(), { code: 0, signal: null });
            assert.deepEqual(app.lines('dwmapi: ').map(frame), expected(settings));
            const [view] = app.lines('view: created ').map((line) => JSON.parse(line));
            assert.equal(view.scheme, expected(settings)[0]?.value === 1 ? 'dark' : 'light',
                         'the web view is told the same theme');
          } finally {
            await app.stop();
          }
        });
      }
    }
  }

  it('is themed the same way by tarion2.exe itself', async () => {
    const settings = { light: 0, build: 18986, highContrast: false };
    await bed.setRegistry(theme(settings));
    const app = bed.launch(program, { dllOverrides: 'dwmapi=n,b' });
    try {
      const lines = await app.waitForLines('dwmapi: ');
      assert.deepEqual(lines.map(frame), expected(settings));
    } finally {
      await app.stop();
    }
  });
});
