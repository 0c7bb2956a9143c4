#pragma once

namespace tarion2::platform::gtk::webkit {

// The type the drop script's file input accepts, and nothing else does.
inline constexpr const char* drop_input_type = "application/x-tarion2-drop";

// The body of an async function, run in a script world of its own, that plays a file drag
// from outside to the page as the page's own drag events at the pointer, so the page's
// handlers decide what happens. Arguments: `step` ("over", "leave" or "drop"), `x` and `y`
// in the view's coordinates, and for a drop `files`: how many local files it carries, and
// `inputType`: drop_input_type. The files come as the engine's own file objects, read only
// when the page reads them: a file input of this world, accepting only that type, is
// clicked, and the host answers its chooser with the dropped files.
// Returns whether the page cancelled the event, i.e. accepts the drag or took the drop.
inline constexpr const char* drop_script = R"js(
const drag = globalThis.tarion2Drag ??= { target: null };

function fire(type, target, dataTransfer, relatedTarget = null) {
  const event = new DragEvent(type, {
    bubbles: true, cancelable: type !== 'dragleave', composed: true,
    clientX: x, clientY: y, dataTransfer, relatedTarget,
  });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

// Moves the drag onto the element under the pointer: dragenter there, dragleave where it was.
function enterAtPointer(dataTransfer) {
  const target = document.elementFromPoint(x, y) ?? document.documentElement;
  if (target !== drag.target) {
    const previous = drag.target;
    fire('dragenter', target, dataTransfer, previous);
    if (previous?.isConnected) fire('dragleave', previous, dataTransfer, target);
    drag.target = target;
  }
  return target;
}

// The click must come before anything is awaited: it counts as the user's only while the
// host's call runs.
function droppedFiles() {
  if (files === 0) return Promise.resolve(new DataTransfer());
  const input = document.createElement('input');
  input.type = 'file';
  input.multiple = true;
  input.accept = inputType; // how the host tells this input from the page's own
  const chosen = new Promise((resolve) => {
    input.addEventListener('change', () => resolve([...input.files]), { once: true });
    input.addEventListener('cancel', () => resolve([]), { once: true });
  });
  // Nothing else holds the input until the host answers, and with it went the promise the
  // host waits on: collected, the drop would be lost.
  drag.input = input;
  input.click();
  return chosen.then((chosenFiles) => {
    drag.input = null;
    const dataTransfer = new DataTransfer();
    for (const file of chosenFiles) dataTransfer.items.add(file);
    return dataTransfer;
  });
}

if (step === 'over') {
  const dataTransfer = new DataTransfer();
  return fire('dragover', enterAtPointer(dataTransfer), dataTransfer);
}
if (step === 'leave') {
  if (drag.target?.isConnected) fire('dragleave', drag.target, new DataTransfer());
  drag.target = null;
  return false;
}
const dataTransfer = await droppedFiles();
const target = enterAtPointer(dataTransfer);
drag.target = null;
return fire('drop', target, dataTransfer);
)js";

} // namespace tarion2::platform::gtk::webkit
