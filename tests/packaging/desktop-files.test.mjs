// The desktop entry and the AppStream metainfo as configured for this build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const appId = process.env.TARION2_APP_ID;
const version = process.env.TARION2_VERSION;
const packagingDir = join(process.env.TARION2_BUILD_DIR, 'packaging');
const desktopFile = join(packagingDir, `${appId}.desktop`);
const metainfoFile = join(packagingDir, `${appId}.metainfo.xml`);

function assertValid(command, args) {
  const run = spawnSync(command, args, { encoding: 'utf8' });
  assert.ifError(run.error);
  assert.equal(run.status, 0, `${command} ${args.join(' ')}\n${run.stdout}${run.stderr}`);
}

function desktopEntry() {
  const entry = new Map();
  for (const line of readFileSync(desktopFile, 'utf8').split('\n')) {
    const match = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (match) entry.set(match[1], match[2]);
  }
  return entry;
}

test('the desktop entry passes desktop-file-validate', () => assertValid('desktop-file-validate', [desktopFile]));

test('the metainfo passes appstreamcli validate', () => assertValid('appstreamcli', ['validate', '--no-net', metainfoFile]));

test('the desktop entry starts the program without a file argument and shows its icon', () => {
  const entry = desktopEntry();
  assert.equal(entry.get('Name'), 'tarion2');
  assert.equal(entry.get('Exec'), 'tarion2', 'the program opens no files from the command line');
  assert.equal(entry.has('MimeType'), false, 'the program opens no files from the command line');
  assert.equal(entry.get('Icon'), appId);
  assert.equal(entry.get('StartupWMClass'), appId, 'docks match the window to this entry by its class');
  assert.ok(entry.get('Comment'), 'an English comment');
  assert.match(entry.get('Comment[ko]') ?? '', /[가-힣]/, 'a Korean comment');
});

test('the metainfo names this entry and this release', () => {
  const xml = readFileSync(metainfoFile, 'utf8');
  assert.match(xml, new RegExp(`<id>${appId.replaceAll('.', '\\.')}</id>`));
  assert.match(xml, new RegExp(`<launchable type="desktop-id">${appId.replaceAll('.', '\\.')}\\.desktop</launchable>`));
  assert.match(xml, new RegExp(`<release version="${version.replaceAll('.', '\\.')}"`));
  assert.match(xml, /<content_rating type="oars-1\.1"/);
  assert.match(xml, /<screenshot type="default">/);
});
