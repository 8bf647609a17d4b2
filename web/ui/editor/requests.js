// The document page's request rules that need no page: which window a
// state belongs to, which of two states is newer, how a typed number is
// limited by its field, and how undo steps are named.

// The window label that a document's state must name: the role prefix of
// this window ("editor-", "timeline-" or "workspace-<pane>-") and the id.
export function routedLabel(ownLabel, documentId) {
  const match = /^(editor-|timeline-|workspace-[a-z]+-)/.exec(ownLabel ?? '');
  return match ? match[1] + documentId : null;
}

// The state must name this document and this very window.
export function routingMatches(info, documentId, ownLabel) {
  const expected = routedLabel(ownLabel, documentId);
  return Boolean(info) && info.document === documentId && expected === ownLabel && info.label === expected;
}

// A state older than the one shown changes nothing.
export function isStale(shown, next) {
  const before = Number(shown?.state_sequence);
  const after = Number(next?.state_sequence);
  return Number.isFinite(before) && Number.isFinite(after) && after < before;
}

// A valid number rounded to the field's step (no step: 1, "any": none) and
// kept within its minimum and maximum; anything else as it is.
export function clampFieldText(text, { min = '', max = '', step = '' } = {}) {
  const value = Number(String(text).trim());
  if (String(text).trim() === '' || !Number.isFinite(value)) return String(text);
  let result = value;
  if (step !== 'any') {
    const size = step === '' || step === null ? 1 : Number(step);
    if (Number.isFinite(size) && size > 0) {
      const decimals = (String(step).split('.')[1] ?? '').length;
      result = Number((Math.round(value / size) * size).toFixed(decimals));
    }
  }
  if (min !== '' && min !== null && result < Number(min)) result = Number(min);
  if (max !== '' && max !== null && result > Number(max)) result = Number(max);
  return String(result);
}

// "Undo %1" with the step's name, translated as the step, an inserted
// effect or a changed keyframe property.
export function stepLabel(redo, name, { tr = (t) => t, arg, preset = (t) => t, property = () => null } = {}) {
  const base = redo ? 'Redo' : 'Undo';
  if (!name) return tr(base);
  const fill = arg ?? ((text, value) => String(text).replace('%1', value));
  return fill(tr(`${base} %1`), stepName(name, { tr, fill, preset, property }));
}

function stepName(name, { tr, fill, preset, property }) {
  const own = tr(name);
  if (own !== name) return own;
  if (name.startsWith('Insert Effect: ')) return fill(tr('Insert Effect: %1'), preset(name.slice('Insert Effect: '.length)));
  const unit = /^Change (.+) Unit$/.exec(name);
  const change = unit ?? /^Change (.+)$/.exec(name);
  if (change) {
    const translated = property(change[1]) ?? (change[1] === 'X' || change[1] === 'Y' ? change[1] : null);
    if (translated !== null) return fill(tr(unit ? 'Change %1 Unit' : 'Change %1'), translated);
  }
  return name;
}

// The element and scene commands of the document page.
export const structureActions = ['cut-elements', 'copy-elements', 'paste-elements', 'paste-animation', 'delete-elements', 'duplicate-elements', 'rename-element', 'new-scene', 'duplicate-scene', 'delete-scene'];
const pasteActions = new Set(['paste-elements', 'paste-animation']);
export const isPasteAction = (action) => pasteActions.has(action);
export const isSceneAction = (action) => action === 'new-scene' || action === 'duplicate-scene' || action === 'delete-scene';

const hasScene = (info) => info?.scene !== undefined && info?.scene !== null;

// Whether a command can run on a state; the timeline window runs none, and
// renaming starts from the element tree only.
export function structureEnabled(action, info, { timelineWindow = false } = {}) {
  if (!info?.editable || timelineWindow || action === 'rename-element') return false;
  if (pasteActions.has(action)) return hasScene(info) && Boolean(info.can_paste || info.external_paste);
  if (action === 'new-scene') return true;
  if (!hasScene(info)) return false;
  if (!action.endsWith('-elements')) return true;
  const layers = new Set((info.selection ?? []).map((pair) => pair[1]));
  if (action === 'duplicate-elements') return layers.size === 1;
  return layers.size > 0;
}

// Save needs an editable document window and either a document that can be
// saved or something typed that is not yet in it.
export function saveEnabled(info, { timelineWindow = false, canSave = true, pending = false } = {}) {
  return Boolean(info?.editable) && !timelineWindow && (canSave || pending);
}

// Select All: every unlocked top-level element of the shown scene (layer 0)
// and of the across-scene layer (layer 1).
export function selectAllPairs(info) {
  const scene = (info?.scenes ?? []).find((item) => item.id === info?.scene);
  const unlocked = (tree, layer) => (tree ?? []).filter((node) => !node.locked).map((node) => [node.id, layer]);
  return [...unlocked(scene?.tree, 0), ...unlocked(info?.across_scene?.tree, 1)];
}

const droppable = new Set(['png', 'jpg', 'jpeg', 'bmp', 'gif', 'svg', 'webp', 'mp3', 'wav', 'm4a', 'aac', 'ogg', 'oga', 'mp4', 'm4v', 'webm', 'ogv', 'js', 'css', 'html', 'kesmosym']);
// Whether any of the dropped file names is a kind the stage takes.
export function dropsSupported(names) {
  return (names ?? []).some((name) => {
    const dot = String(name).lastIndexOf('.');
    return dot > 0 && droppable.has(String(name).slice(dot + 1).toLowerCase());
  });
}

// Where pasted outside content lands: the request's point, else the centre
// of the paste viewport [left, top, right, bottom] when it is off the
// stage's origin, else the origin.
export function pastePoint(requested, viewport) {
  if (Array.isArray(requested)) return requested;
  if (Array.isArray(viewport) && viewport.length === 4) {
    const [left, top, right, bottom] = viewport;
    if (left > 0 || top > 0 || right < 0 || bottom < 0) return [(left + right) / 2, (top + bottom) / 2];
  }
  return [0, 0];
}

// The names of the symbol levels being edited; anything but a list of
// named levels means none.
export function symbolLevels(value) {
  if (!Array.isArray(value) || !value.every((level) => typeof level?.name === 'string')) return [];
  return value.map((level) => level.name);
}
