// tarion2.exe's resources as Windows reads them, from inside a Wine prefix: the icon group
// made from icons/icon.ico, the version resource and the manifest, every one language-neutral.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startBed, program } from './wine.mjs';

const RT_ICON = '3';
const RT_GROUP_ICON = '14';
const RT_VERSION = '16';
const RT_MANIFEST = '24';

// The images of icons/icon.ico as its directory lists them.
function icoImages() {
  const ico = readFileSync(join(process.env.TARION2_SOURCE_DIR, 'icons', 'icon.ico'));
  return Array.from({ length: ico.readUInt16LE(4) }, (_, i) => {
    const entry = 6 + i * 16;
    return { size: ico[entry] || 256, bytes: ico.readUInt32LE(entry + 8) };
  });
}

describe('the resources of tarion2.exe', { timeout: 120000 }, () => {
  let bed;
  let resources;
  let version;
  before(async () => {
    bed = await startBed();
    resources = await bed.probe('resources', bed.windowsPath(program));
    version = await bed.probe('version', bed.windowsPath(program));
  });
  after(() => bed?.close());

  it('are the icon group 32512, its six images, the version and the manifest, all language-neutral', () => {
    const list = resources.resources.map(({ type, name, language }) => `${type}/${name}/${language}`).sort();
    const expected = [
      ...[1, 2, 3, 4, 5, 6].map((id) => `${RT_ICON}/${id}/0`),
      `${RT_GROUP_ICON}/32512/0`, `${RT_VERSION}/1/0`, `${RT_MANIFEST}/1/0`,
    ].sort();
    assert.deepEqual(list, expected);
  });

  it('hold icon.ico in icon group 32512: 32-bit PNG images of 32, 16, 24, 48, 64 and 256 pixels in that order', () => {
    const sizes = [32, 16, 24, 48, 64, 256];
    assert.deepEqual(icoImages().map((image) => image.size), sizes, 'icons/icon.ico itself');
    const group = resources.iconGroups['32512'];
    assert.deepEqual(group.map((entry) => ({ size: entry.width || 256, height: entry.height || 256, planes: entry.planes,
                                             bitCount: entry.bitCount, png: entry.png, pngWidth: entry.pngWidth,
                                             pngHeight: entry.pngHeight, bytes: entry.imageBytes })),
                     icoImages().map(({ size, bytes }) => ({ size, height: size, planes: 1, bitCount: 32, png: true,
                                                            pngWidth: size, pngHeight: size, bytes })));
  });

  it('hold version 0.1.0.0 of an application with one language-neutral Unicode table of exactly six strings', () => {
    const release = process.env.TARION2_VERSION;
    assert.equal(release, '0.1.0');
    assert.equal(version.fixed.fileVersion, `${release}.0`);
    assert.equal(version.fixed.productVersion, `${release}.0`);
    assert.equal(version.fixed.fileType, 1, 'VFT_APP');
    assert.equal(version.fixed.fileFlags, 0);
    assert.deepEqual(version.translations, [[0x0000, 0x04b0]]);
    assert.deepEqual(Object.keys(version.stringTables).map((key) => key.toLowerCase()), ['000004b0']);
    // The licence's holder, as LICENSE names it.
    const [copyright] = readFileSync(join(process.env.TARION2_SOURCE_DIR, 'LICENSE'), 'utf8').match(/^Copyright \(c\) .+$/m);
    assert.deepEqual(Object.values(version.stringTables)[0], {
      CompanyName: process.env.TARION2_MAKER,
      FileDescription: 'tarion2',
      FileVersion: release,
      LegalCopyright: copyright,
      ProductName: 'tarion2',
      ProductVersion: release,
    });
  });

  it('hold a manifest with only the Common Controls 6 dependency and no DPI awareness', () => {
    const manifest = resources.manifest;
    const elements = [...manifest.matchAll(/<([A-Za-z][\w:]*)/g)].map((match) => match[1]);
    assert.deepEqual(elements, ['assembly', 'dependency', 'dependentAssembly', 'assemblyIdentity']);
    const identity = Object.fromEntries([...manifest.match(/<assemblyIdentity([^>]*)>/)[1].matchAll(/(\w+)="([^"]*)"/g)]
      .map((match) => [match[1], match[2]]));
    assert.deepEqual(identity, {
      type: 'win32', name: 'Microsoft.Windows.Common-Controls', version: '6.0.0.0',
      processorArchitecture: '*', publicKeyToken: '6595b64144ccf1df', language: '*',
    });
    assert.doesNotMatch(manifest, /dpiAware/i);
  });
});
