// What the test bed's X screen shows: the share of a rectangle's pixels that pass a test.
//   pixelShare(bed, { x, y, width, height }, ([red, green, blue]) => red > 150)
import { execFileSync } from 'node:child_process';

export function pixelShare(bed, rect, test) {
  const rgb = execFileSync('import', ['-window', 'root', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`,
                                      '+repage', '-depth', '8', 'rgb:-'],
                           { env: { ...process.env, DISPLAY: bed.display }, maxBuffer: 64 << 20 });
  let passing = 0;
  for (let at = 0; at < rgb.length; at += 3) {
    if (test([rgb[at], rgb[at + 1], rgb[at + 2]])) passing++;
  }
  return passing / (rgb.length / 3);
}
