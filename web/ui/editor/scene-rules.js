// The scenes pane's rules without page elements: which item a key reaches,
// where a dragged scene lands, how the selection changes, which scene
// commands are offered, what the properties form shows, which address a
// thumbnail loads and which frames are given up.

// A press becomes a drag past this many pixels on either axis.
export const dragThreshold = 8;
// A rubber band is drawn once the pointer has moved this far (|dx| + |dy|).
export const bandThreshold = 10;
// The edge zone in which a band or a drag scrolls the list.
export const edgeZone = 20;
// Items out of view that keep their frames, besides the visible ones.
export const keptFrames = 40;
// How long a new frame may take to draw before it replaces the old anyway.
export const drawnTimeout = 3000;
// Revisions within this time reload the visible thumbnails once.
export const reloadDelay = 150;
// The margin above and below the pane within which an item counts as seen.
export const visibleMargin = 90;

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

// Runs of white space become one space; the ends are trimmed.
export const normaliseName = (text) => String(text ?? '').replace(/\s+/gu, ' ').trim();

// Rounds half away from zero, to `digits` decimals.
export function roundAway(value, digits = 0) {
  const factor = 10 ** digits;
  return (Math.sign(value) * Math.round(Math.abs(value) * factor)) / factor;
}

export const isDrag = (dx, dy) => Math.abs(dx) > dragThreshold || Math.abs(dy) > dragThreshold;
export const bandShown = (dx, dy) => Math.abs(dx) + Math.abs(dy) >= bandThreshold;

// The scroll step of a pointer `inside` px into the edge zone (0 outside).
export const edgeStep = (inside) => (inside > 0 ? Math.ceil(Math.min(inside, edgeZone) / 10) : 0);

// Items per row: the position of the first item of the second row (by the
// items' top offsets, in order), or all of them in one row.
export function columnsOf(tops) {
  const second = tops.findIndex((top) => top > tops[0]);
  return second > 0 ? second : tops.length;
}

// The item a key moves to from `index`, clamped to the list; null for a
// key the list does not take. A page moves by columns × visible rows both
// ways, so PageUp undoes PageDown.
export function keyTarget(key, index, count, columns, visibleRows) {
  if (count === 0) return null;
  const page = columns * Math.max(1, visibleRows);
  const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns, PageUp: -page, PageDown: page };
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (!(key in steps)) return null;
  return clamp((index < 0 ? 0 : index) + steps[key], 0, count - 1);
}

// The visible rows of a list `height` px high with rows `rowHeight` high.
export const visibleRows = (height, rowHeight) => Math.max(1, Math.floor(rowHeight > 0 ? height / rowHeight : 1));

// The slot under the pointer on the item boxes as they were when the drag
// began: over item i, i, or i + 1 in its right half; null over no item.
export function dropSlot(boxes, x, y) {
  const at = boxes.findIndex((box) => x >= box.left && x < box.right && y >= box.top && y < box.bottom);
  if (at < 0) return null;
  return x >= (boxes[at].left + boxes[at].right) / 2 ? at + 1 : at;
}

// The new index of the item dragged from `from` into `slot`.
export const dropIndex = (slot, from) => (from < slot ? slot - 1 : slot);

// The order with the scene moved from `from` to `index`.
export function movedOrder(order, from, index) {
  const next = order.slice();
  const [moved] = next.splice(from, 1);
  next.splice(index, 0, moved);
  return next;
}

// The range of scenes from the anchor to the target, the anchor first.
export function rangeIds(order, anchor, target) {
  const from = order.indexOf(anchor);
  const to = order.indexOf(target);
  if (to < 0) return [];
  if (from < 0) return [target];
  const step = from <= to ? 1 : -1;
  const ids = [];
  for (let i = from; i !== to + step; i += step) ids.push(order[i]);
  return ids;
}

const unique = (ids) => [...new Set(ids)];

// Shift with Command (Control elsewhere) adds the range to the selection.
export const addRange = (selected, range) => unique([...selected, ...range]);

// A right-click on an unselected scene keeps the selection (and with it
// the current scene) and adds the clicked one.
export const contextSelection = (selected, clicked) => (selected.includes(clicked) ? selected.slice() : [...selected, clicked]);

// Select All: the current selection first, then the other scenes in order.
export const allIds = (selected, order) => unique([...selected.filter((id) => order.includes(id)), ...order]);

// A key move: the item moved from leaves the selection where it stood and
// the target takes its place (other selected scenes stay).
export function keySelection(selected, from, to) {
  const at = selected.indexOf(from);
  const next = selected.filter((id) => id !== to);
  if (at < 0) return unique([...next, to]);
  const place = next.indexOf(from);
  next.splice(place, 1, to);
  return unique(next);
}

// A release without a drag: with the modifier the scene is toggled, else
// it is selected alone.
export function clickSelection(selected, id, modifier) {
  if (!modifier) return [id];
  return selected.includes(id) ? selected.filter((other) => other !== id) : [...selected, id];
}

// The scene commands the pane answers for while it has the focus.
export const commandOperations = { 'cut-elements': 'cut', 'copy-elements': 'copy', 'paste-elements': 'paste', 'delete-elements': 'delete', 'select-all': 'all' };

export function operationAvailable(operation, info, selectedCount) {
  if (!info?.editable) return false;
  if (operation === 'paste') return Boolean(info.can_paste_scenes);
  if (operation === 'all') return (info.scenes ?? []).length > 0;
  return selectedCount > 0;
}

// The clock of a request: the current scene, its timeline and the playhead.
export function requestClock(info) {
  const scene = (info?.scenes ?? []).find((item) => item.id === info?.scene);
  return { scene_id: info?.scene ?? null, timeline_id: scene?.timeline ?? null, time_ms: info?.time ?? 0, auto_key: Boolean(info?.auto_key) };
}

// The address a thumbnail frame loads: "thumbnail.html" beside the stage,
// with the revision, the renderer restarts when any, and the scene's
// playhead when it is a safe non-negative integer; the scene id as the
// fragment. Null without a stage address on the loopback origin.
export function thumbnailAddress(info, id, restarts = 0) {
  if (typeof info?.canvas_url !== 'string' || !info.canvas_url) return null;
  let url;
  try {
    url = new URL('thumbnail.html', info.canvas_url);
  } catch {
    return null;
  }
  // Only the stage server's loopback origin: the frames may run scripts
  // with their own origin, which must never be the pages'.
  if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') return null;
  url.searchParams.set('revision', String(info.canvas_revision ?? 0));
  if (restarts) url.searchParams.set('reload', String(restarts));
  const time = info.scene_playheads?.[id];
  if (Number.isSafeInteger(time) && time >= 0) url.searchParams.set('time', String(time));
  url.hash = String(id);
  return url.href;
}

// The items to give up their frames: beyond `limit` of those out of view,
// the least recently seen. `seen` maps id → the order in which it was last
// seen (larger is later).
export function framesToDrop(withFrames, visible, seen, limit = keptFrames) {
  const outside = withFrames.filter((id) => !visible.has(id)).sort((a, b) => (seen.get(b) ?? -1) - (seen.get(a) ?? -1));
  return outside.slice(limit);
}

// --- The properties form.

export const overflowNames = ['visible', 'hidden', 'scroll', 'auto'];
export const transitionTypes = [[0, 'None'], [1, 'Fade'], [2, 'Push']];
export const directions = [[0, 'From Left'], [1, 'From Top'], [2, 'From Right'], [3, 'From Bottom']];
export const keyframeKeys = ['width', 'height', 'perspective_x', 'perspective_y', 'perspective_z'];

const same = (values) => values.every((value) => JSON.stringify(value) === JSON.stringify(values[0]));
const percent = (unit) => unit === 1;

// What each field of the form shows for the selected scenes: {value,
// disabled} with value '' when the scenes differ (checkboxes: null), and
// the form's other states.
export function formState(info, selectedIds, { floating = false } = {}) {
  const scenes = selectedIds.map((id) => (info?.scenes ?? []).find((scene) => scene.id === id)).filter(Boolean);
  const settings = scenes.map((scene) => scene.settings).filter((value) => value && typeof value === 'object');
  const hidden = floating || (info?.selection ?? []).length > 0 || settings.length === 0 || settings.length !== scenes.length;
  if (hidden) return { hidden: true };
  const editable = Boolean(info.editable);
  const single = scenes.length === 1;
  const shared = (read) => {
    const values = settings.map(read);
    return same(values) ? values[0] : undefined;
  };
  const field = (value, disabled = false) => ({ value: value === undefined || value === null ? '' : value, disabled: !editable || disabled });
  const size = (key, unitKey) => {
    const units = settings.map((s) => s[unitKey] ?? 0);
    const mixed = !same(units);
    const value = shared((s) => s[key]);
    const shown = mixed || typeof value !== 'number' ? '' : percent(units[0]) ? roundAway(value, 1) : roundAway(value);
    return { ...field(shown, mixed), percent: !mixed && percent(units[0]) };
  };
  const perspective = (key) => {
    const value = shared((s) => s[key]);
    const shown = typeof value === 'number' ? roundAway(value) : '';
    return field(shown, shown === '');
  };
  const transitions = settings.map((s) => s.transition ?? 0);
  const noTransition = transitions.some((type) => !type);
  const allPush = transitions.every((type) => type === 2);
  const blankWhen = (state, off) => (off ? { value: '', disabled: true } : state);
  const classNames = shared((s) => s.class_name ?? '');
  const check = (key) => {
    const value = shared((s) => Boolean(s[key]));
    return { value: value === undefined ? null : value, disabled: !editable };
  };
  const overflow = shared((s) => s.overflow ?? 0);
  const current = single && scenes[0].id === info.scene;
  const keyframes = current && info.scene_keyframes && typeof info.scene_keyframes === 'object' ? info.scene_keyframes : {};
  // The keyable fields of the current scene, true where a key sits at the playhead.
  const keyed = Object.fromEntries(keyframeKeys.filter((key) => key in keyframes).map((key) => [key, keyframes[key] === true]));
  const overrides = new Set(settings.flatMap((s) => (Array.isArray(s.overrides) ? s.overrides : [])));
  return {
    hidden: false,
    name: field(single ? scenes[0].name ?? '' : '', !single),
    class_name: field(classNames === undefined ? '' : classNames, classNames === undefined),
    aspect_ratio_locked: { pressed: settings.every((s) => s.aspect_ratio_locked === true), disabled: !editable },
    width: size('width', 'unit_w'),
    height: size('height', 'unit_h'),
    step: settings.some((s) => percent(s.unit_w) || percent(s.unit_h)) ? 0.1 : 1,
    overflow: field(overflow === undefined ? '' : overflowNames[overflow] ?? ''),
    auto_advance: check('auto_advance'),
    events: { disabled: !(single && editable) },
    perspective_x: perspective('perspective_x'),
    perspective_y: perspective('perspective_y'),
    perspective_z: perspective('perspective_z'),
    transition: field(shared((s) => s.transition ?? 0)),
    transition_ms: blankWhen(field(shared((s) => s.transition_ms)), noTransition),
    easing: blankWhen(field(shared((s) => s.easing)), noTransition),
    direction: blankWhen(field(shared((s) => s.direction)), !allPush),
    keyed,
    overrides,
  };
}
