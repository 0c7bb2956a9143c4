// Functions that run inside the editor page. Every engine driver can send them as they are
// (their source plus JSON arguments), so they must not close over anything outside themselves.

// Drops one file (name + base64 bytes) on the element matched by selector, as a user's drag
// would: dragenter, dragover, drop, with a DataTransfer holding the file. Reports which of
// the events the page cancelled (a cancelled dragover/drop keeps the engine from handling the
// file itself, e.g. by navigating to it).
export function dropFileInPage(selector, name, base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name));
  const target = document.querySelector(selector);
  if (!target) throw new Error(`dropFile: no element matches ${selector}`);
  const cancelled = {};
  for (const type of ['dragenter', 'dragover', 'drop']) {
    const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer });
    cancelled[type] = !target.dispatchEvent(event);
  }
  return cancelled;
}

// Text, class, disabled state and value of the first element matching selector.
export function describeElement(selector) {
  const node = document.querySelector(selector);
  if (!node) throw new Error(`no element matches ${selector}`);
  return { text: node.textContent, className: node.className, disabled: Boolean(node.disabled),
    value: node.value === undefined ? null : node.value };
}
