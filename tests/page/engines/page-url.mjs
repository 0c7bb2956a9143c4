import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const sourceDir = process.env.TARION2_SOURCE_DIR
  ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

// The editor page opened straight from the source tree, as a user would open it in a browser.
export function editorPageUrl() {
  return pathToFileURL(join(sourceDir, 'web', 'index.html')).href;
}
