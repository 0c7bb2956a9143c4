// Chooses the browser engine the page tests drive: TARION2_PAGE_ENGINE=<name> loads
// ./engines/<name>.mjs (default chromium). A driver module exports:
//
//   notInThisEngine              { capability: where the case is covered instead } for each
//                                extra (nativeFileDrop, ...) the engine lacks
//   openEngine() -> engine       { name, newPage(options), close() }
//
//   engine.newPage({ width, height }) -> page, a fresh editor page (default 800 x 600) with
//   no state shared with other pages and no network beyond the page itself:
//     chooseFile(path)                 choose a file on disk through the drop zone's chooser
//                                      (#fileInput); resolves once the page got the file
//     dropFile(name, bytes, selector = '#dropZone')
//                                      drop a file (name + bytes) through a DataTransfer
//                                      dispatched in the page; resolves to
//                                      { dragenter, dragover, drop }: which ones the page cancelled
//     dropFileNatively(path, selector) (extra nativeFileDrop) drop through the engine itself
//     click(selector), fill(selector, text), press(selector, key)
//                                      CSS selectors; keys by their DOM `key` name
//                                      ('Enter', ' ', 'ArrowRight', 'Home', ...)
//     element(selector) -> { text, className, disabled, value }
//     evaluate(fn, ...args)            run fn's source in the page with JSON arguments and
//                                      return its JSON result (awaited when it is a promise)
//     nextDownload(timeoutMs) -> { name, bytes: Buffer }
//                                      the next download not yet taken, in order; rejects
//                                      when none arrives in time
//     url(), editorUrl                 where the page is now, and where it was opened
//     pageErrors() -> [string]         uncaught page errors and dialogs so far (may be a promise)
//     screenshot(path), close()
//
// Byte buffers cross into the page as base64 or plain arrays only, so any driver can carry them.
const name = process.env.TARION2_PAGE_ENGINE || 'chromium';
if (!/^[a-z0-9-]+$/.test(name)) throw new Error(`TARION2_PAGE_ENGINE: bad engine name "${name}"`);

const driver = await import(`./engines/${name}.mjs`);

export const engineName = name;
export const notInThisEngine = driver.notInThisEngine ?? {};
export const openEngine = () => driver.openEngine();
