// tarion2.exe runs with nothing beside it: a 64-bit GUI program whose every imported DLL is
// one that Windows itself carries (the C and C++ runtimes are linked in) and always loads from
// its own folder (a known DLL), so no DLL of the same name beside the program is ever loaded
// in its place. Everything else is loaded once the program has restricted the search to the
// system folder (webview2/stray-libraries.test.mjs). It is hardened as mingw-w64 allows.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const program = join(process.env.TARION2_BUILD_DIR, 'bin', 'tarion2.exe');
const headers = execFileSync(process.env.TARION2_OBJDUMP, ['-p', program], { encoding: 'utf8', maxBuffer: 64 << 20 });

// Windows' own libraries that the shell and the web view host may import; any other (comctl32,
// dwmapi, uxtheme, shcore) is looked up at run time in the system folder.
const systemLibraries = new Set([
  'advapi32.dll', 'gdi32.dll', 'kernel32.dll', 'msvcrt.dll', 'ole32.dll',
  'oleaut32.dll', 'shell32.dll', 'shlwapi.dll', 'user32.dll',
]);

describe('tarion2.exe', () => {
  it('is a 64-bit Windows GUI program', () => {
    assert.match(headers, /file format pei-x86-64/);
    assert.match(headers, /^Subsystem\s+00000002\s+\(Windows GUI\)$/m);
  });

  it('imports only libraries of Windows itself', () => {
    const imported = [...headers.matchAll(/^\s*DLL Name: (\S+)$/gm)].map((match) => match[1].toLowerCase());
    assert.ok(imported.includes('kernel32.dll'), `no imports found in:\n${headers.slice(0, 2000)}`);
    assert.deepEqual(imported.filter((name) => !systemLibraries.has(name)), [],
                     'no runtime library (libstdc++, libgcc, libwinpthread) or other DLL');
  });

  it('is hardened: ASLR with high entropy, NX, and the stack protector', () => {
    const characteristics = headers.match(/^DllCharacteristics\s+[0-9a-f]+\n((?:\t+\w+\n)*)/m)?.[1].split(/\s+/).filter(Boolean);
    assert.deepEqual(['DYNAMIC_BASE', 'HIGH_ENTROPY_VA', 'NX_COMPAT'].filter((flag) => !characteristics?.includes(flag)), [],
                     `DllCharacteristics: ${characteristics}`);
    // The stripped program keeps no symbol; the handler of a smashed stack GCC's libssp links
    // in carries its message.
    assert.ok(readFileSync(program).includes('*** stack smashing detected ***'), 'the stack protector\'s handler is linked in');
  });
});
