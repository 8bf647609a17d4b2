// The stage's selection: which elements a sync or a press chooses, how an
// element is named across the two layers ("layer:id"), and what a selection
// or a focus change tells the document page.

export const key = (id, layer) => `${layer}:${id}`;
export const samePair = (a, b) => a[0] === b[0] && a[1] === b[1];

export const selectionMethods = {
  // A sync sent before the page answered every selection made here holds an
  // older choice than the stage's own, which the page will not sync back.
  chosen(sync) {
    const behind = Number.isInteger(sync?.answered) && sync.answered < this.posted;
    return this.known(behind ? this.selection : sync?.selection);
  },

  known(selection) {
    if (!Array.isArray(selection)) return [];
    return selection.filter((p) => Array.isArray(p) && this.records.has(key(p[0], p[1] === 1 ? 1 : 0))).map((p) => [p[0], p[1] === 1 ? 1 : 0]);
  },

  // The element a press at (x, y) picks: the top-level element under the
  // pointer that is not locked, across-scene layer first.
  pick(x, y) {
    for (const node of document.elementsFromPoint(x, y)) {
      const top = this.topElement(node);
      if (!top) continue;
      const entry = this.records.get(key(top.id, top.layer));
      if (entry && !entry.record.locked) return [top.id, top.layer];
    }
    return null;
  },

  topElement(node) {
    let found = null;
    for (let n = node; n && n !== this.host; n = n.parentElement) {
      if (n.classList?.contains('ks-element') && n.parentElement?.classList.contains('ks-scene')) found = n;
    }
    if (!found) return null;
    const layer = found.closest('.ks-across') ? 1 : 0;
    return { id: Number(found.dataset.id), layer };
  },

  select(pairs) {
    this.selection = pairs;
    this.focused = pairs.at(-1) ?? null;
    this.posted += 1;
    this.drawOverlay();
    this.post({ selection: { scene: this.sceneId, elements: pairs.map((p) => [p[0], p[1]]) } });
  },

  // A press on an element already selected changes no selection, but the
  // page's event handlers and alignment follow the element pressed.
  focus(picked) {
    if (this.focused && samePair(this.focused, picked)) return;
    this.focused = picked;
    this.post({ eventFocus: { scene: this.sceneId, target: picked } });
  },

  // The pickable top-level elements a marquee touches, added to the
  // selection with Shift.
  inside([x, y, w, h], adding) {
    const picked = adding ? [...this.selection] : [];
    for (const [layer, list] of [
      [0, this.entry?.scene?.elems],
      [1, this.entry?.acrossScene?.elems],
    ]) {
      for (const record of Array.isArray(list) ? list : []) {
        if (!record || record.locked || record.visible === false) continue;
        const b = this.view.box(record.id, layer);
        if (!b || b.x > x + w || b.x + b.width < x || b.y > y + h || b.y + b.height < y) continue;
        if (!picked.some((p) => p[0] === record.id && p[1] === layer)) picked.push([record.id, layer]);
      }
    }
    return picked;
  },
};
