// Dragging the rows of a list or a tree with pointer events. The owner of
// the rows decides everything that is about its model; this module only
// follows the pointer:
//   begin(event) → a drag (any value) or nothing: called once the press has
//     moved further than `threshold` pixels (a shorter move stays a click);
//   image(drag) → the lines shown beside the pointer;
//   target(event, drag) → where a drop would land, or nothing; a target's
//     `row` is marked with data-drop-position (its `position`) and the class
//     drop-full when `full` is set;
//   drop(target, drag): the pointer was released over that target.
// Escape, a cancelled pointer or a release without a target ends the drag
// without a drop. The click that a finished drag would cause is swallowed.

const DEFAULT_THRESHOLD = 8;

function clearMark(target) {
  const row = target?.row;
  if (!row) return;
  delete row.dataset.dropPosition;
  row.classList.remove('drop-full');
}

function setMark(target) {
  const row = target?.row;
  if (!row) return;
  row.dataset.dropPosition = String(target.position ?? '');
  row.classList.toggle('drop-full', Boolean(target.full));
}

function dragImage(doc, lines) {
  const box = doc.createElement('div');
  box.className = 'row-drag-image';
  box.setAttribute('aria-hidden', 'true');
  for (const line of lines ?? []) {
    const item = doc.createElement('div');
    // Names come from the document: text only.
    item.textContent = String(line);
    box.append(item);
  }
  return box;
}

export function bindRowDrag(row, { begin, target, drop, image = () => [] }, { threshold = DEFAULT_THRESHOLD } = {}) {
  const doc = row.ownerDocument;
  const win = doc.defaultView;
  let press = null;
  let drag = null;

  function place(event) {
    if (!drag?.image) return;
    drag.image.style.left = `${event.clientX + 12}px`;
    drag.image.style.top = `${event.clientY + 8}px`;
  }

  function aim(event) {
    const found = target(event, drag.value) ?? null;
    if (found?.row !== drag.target?.row || found?.position !== drag.target?.position || found?.full !== drag.target?.full) {
      clearMark(drag.target);
      setMark(found);
    }
    drag.target = found;
  }

  // The pointer is followed over the whole window from the press on: the
  // row may be drawn again while it moves.
  function finish() {
    if (drag) {
      clearMark(drag.target);
      drag.image?.remove();
    }
    win.removeEventListener('pointermove', move, true);
    win.removeEventListener('pointerup', up, true);
    win.removeEventListener('pointercancel', finish, true);
    win.removeEventListener('keydown', escape, true);
    press = null;
    drag = null;
  }

  function escape(event) {
    if (event.key !== 'Escape' || !drag) return;
    event.preventDefault();
    event.stopPropagation();
    finish();
  }

  // The click after a drag belongs to the drag.
  function swallowClick() {
    const swallow = (event) => {
      event.stopPropagation();
      event.preventDefault();
    };
    win.addEventListener('click', swallow, { capture: true, once: true });
    win.setTimeout(() => win.removeEventListener('click', swallow, { capture: true }), 0);
  }

  function move(event) {
    if (drag) {
      if (event.pointerId !== drag.pointer) return;
      place(event);
      aim(event);
      return;
    }
    if (!press || event.pointerId !== press.pointer) return;
    if (Math.hypot(event.clientX - press.x, event.clientY - press.y) <= threshold) return;
    const started = press.event;
    press = null;
    const value = begin(started);
    if (value === null || value === undefined || value === false) {
      finish();
      return;
    }
    drag = { value, pointer: event.pointerId, target: null, image: dragImage(doc, image(value)) };
    doc.body.append(drag.image);
    place(event);
    aim(event);
  }

  function up(event) {
    if (!drag) {
      finish();
      return;
    }
    if (event.pointerId !== drag.pointer) return;
    aim(event);
    const { value, target: landed } = drag;
    finish();
    swallowClick();
    if (landed) drop(landed, value);
  }

  row.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !event.isPrimary || drag || press) return;
    press = { x: event.clientX, y: event.clientY, pointer: event.pointerId, event };
    win.addEventListener('pointermove', move, true);
    win.addEventListener('pointerup', up, true);
    win.addEventListener('pointercancel', finish, true);
    win.addEventListener('keydown', escape, true);
  });
}

if (typeof window !== 'undefined' && window.document && !window.kesmoRowDrag) window.kesmoRowDrag = { bind: bindRowDrag };
