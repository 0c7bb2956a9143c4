// Save images built for the tests, and the field positions the tests expect, written out
// from the save file's layout independently of the page.

export const NAME_BYTES = {
  kini: [0xC5, 0xB0, 0xB4, 0xCF],
  ron: [0xB7, 0xD0],
  prea: [0xC7, 0xC1, 0xB7, 0xB9, 0xBE, 0xC6],
  sharin: [0xBB, 0xFE, 0xB8, 0xB0],
};

// Where the stats start relative to the name: they follow it, so they move with its length.
const STAT_BASE_SHIFT = { kini: 0, ron: -2, prea: 2, sharin: 0 };
const STAT_AT = { level: 0x0D, str: 0x1B, def: 0x1F, mag: 0x23, acc: 0x27, exp: 0x2D };

export const MONEY_AT = 0x1F1;
export const FAME_AT = [0x6D, 0x71];
export const COOK_AT = [0x81, 0x85];

// Form field id of a character's stat: 키니's fields carry the bare stat key.
export function fieldId(character, stat) {
  return character === 'kini' ? stat : `${character}-${stat}`;
}

export function statAt(character, record, stat) {
  return record + STAT_BASE_SHIFT[character] + STAT_AT[stat];
}

// size bytes of filler (which matches no name), with the names at the given record positions.
export function buildSave({ size = 0x400, records = {}, fill = 0x11 } = {}) {
  const image = Buffer.alloc(size, fill);
  for (const [character, position] of Object.entries(records)) image.set(NAME_BYTES[character], position);
  return image;
}

export function u32(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32LE(value);
  return [...bytes];
}

// A copy of image with bytes set at positions: edits is a list of [position, bytes].
export function withBytes(image, edits) {
  const copy = Buffer.from(image);
  for (const [position, bytes] of edits) copy.set(bytes, position);
  return copy;
}

// Records far enough apart that no record's fields touch another's name or the globals.
export const RECORDS = { kini: 0x200, ron: 0x240, prea: 0x280, sharin: 0x2C0 };

// One value per field, distinct everywhere, with mirrors that differ from the values read.
export const STORED = {
  money: 123456, fame: 777, fameMirror: 5, cookScore: 4242, cookMirror: 6,
  kini: { level: 12, str: 40, def: 41, mag: 42, acc: 43, exp: 100000 },
  ron: { level: 22, str: 50, def: 51, mag: 52, acc: 53, exp: 200000 },
  prea: { level: 32, str: 60, def: 61, mag: 62, acc: 63, exp: 300000 },
  sharin: { level: 42, str: 70, def: 71, mag: 72, acc: 73, exp: 400000 },
};

// The edits that store values (shaped like STORED) for the characters found at records.
export function statEdits(records, values) {
  const edits = [];
  for (const [character, record] of Object.entries(records)) {
    for (const [stat, value] of Object.entries(values[character])) {
      edits.push([statAt(character, record, stat), stat === 'exp' ? u32(value) : [value & 0xFF]]);
    }
  }
  return edits;
}

// A save holding STORED with all four characters at RECORDS.
export function typicalSave() {
  return withBytes(buildSave({ records: RECORDS }), [
    [MONEY_AT, u32(STORED.money)],
    [FAME_AT[0], u32(STORED.fame)], [FAME_AT[1], u32(STORED.fameMirror)],
    [COOK_AT[0], u32(STORED.cookScore)], [COOK_AT[1], u32(STORED.cookMirror)],
    ...statEdits(RECORDS, STORED),
  ]);
}
