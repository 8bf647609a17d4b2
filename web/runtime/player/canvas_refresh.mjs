// Bringing a drawn scene up to a newer reading of it at the cost of what
// changed: an element view whose own record is unchanged keeps its nodes,
// a changed one is built again in its place, and the children are put in
// the new order. Whatever else changed is for a full render; the answer
// says whether this one could do it.

import { ElementView } from './element_view.mjs';

// Views that hold players of their own (audio, video, symbols) or text
// effects bound to their letters are never rebuilt alone.
const SELF_PLAYING = new Set([1, 2, 7]);

const OWN_TEXTS = new WeakMap();

// A record without its children, as text: what its own nodes are made of.
function ownText(record) {
  let text = OWN_TEXTS.get(record);
  if (text === undefined) {
    text = JSON.stringify({ ...record, elems: undefined });
    OWN_TEXTS.set(record, text);
  }
  return text;
}

function rebuildable(record) {
  if (SELF_PLAYING.has(record.kind) || record.taf) return false;
  return (record.elems ?? []).every(rebuildable);
}

// Fits the children of `view` to `records`; `redraw` holds ids whose nodes
// are built again whatever their records say.
function fitChildren(view, records, scene, redraw) {
  const old = new Map();
  for (const child of view.children) {
    if (old.has(child.id)) return false;
    old.set(child.id, child);
  }
  const container = view.content ?? view.node;
  const last = view.children.at(-1)?.node ?? null;
  // A full render puts the children after the nodes a view builds first
  // and before its text block, made at its first render.
  const text = view.text?.node.parentNode === container ? view.text.node : null;
  const after = last ? last.nextSibling : text;
  const next = [];
  const placed = new Set();
  for (const record of records) {
    if (placed.has(record.id)) return false;
    placed.add(record.id);
    const kept = old.get(record.id);
    if (kept && kept.kind === record.kind && !redraw.has(record.id) && ownText(kept.record) === ownText(record)) {
      old.delete(record.id);
      if (!fitChildren(kept, record.elems ?? [], scene, redraw)) return false;
      kept.record = record;
      next.push(kept);
      continue;
    }
    if (!rebuildable(record)) return false;
    if (kept) {
      if (!rebuildable(kept.record)) return false;
      old.delete(record.id);
      kept.node.remove();
    }
    const made = new ElementView(record, scene, view);
    made.setLayout(...scene.pair);
    next.push(made);
  }
  for (const gone of old.values()) {
    if (!rebuildable(gone.record)) return false;
    gone.node.remove();
  }
  // From the end: a node already in its place is not moved (a frame that
  // moves loads again).
  let anchor = after;
  for (let i = next.length - 1; i >= 0; i--) {
    const node = next[i].node;
    if (node.parentNode !== container || node.nextSibling !== anchor) container.insertBefore(node, anchor);
    anchor = node;
  }
  view.children = next;
  return true;
}

// Fits a scene view to `model`, the new reading of the same scene; false
// when it could not, and the view is then to be drawn anew.
export function refitScene(scene, model, redraw) {
  if (!fitChildren(scene.root, model.elems, scene, redraw)) return false;
  scene.root.record = model;
  scene.model.elems = model.elems;
  scene.views = new Map();
  for (const view of scene.root.walk()) if (!view.isScene && !scene.views.has(view.id)) scene.views.set(view.id, view);
  return true;
}
