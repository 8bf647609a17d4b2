// The stage's menus and double clicks: what the document page's context
// menu and breakpoint menu need to know, and what a double click opens.

import { TEXT_KINDS } from './kscommon.js';
import { key } from './editor-selection.js';

export const menuMethods = {
  // A secondary click: what the page's context menu needs to know of the
  // element under the pointer, the selection and the paste point.
  contextMenu(event) {
    event.preventDefault();
    if (!this.entry || this.playing || this.paths.contextMenu(event)) return;
    const picked = this.pick(event.clientX, event.clientY);
    const kind = picked ? this.records.get(key(picked[0], picked[1]))?.record?.k : undefined;
    this.post({
      canvasMenu: {
        scene: this.sceneId,
        items: this.selection.map((p) => `${p[0]},${p[1]}`),
        focused: picked,
        x: event.clientX,
        y: event.clientY,
        point: this.stagePoint(event),
        viewport: this.visibleRect(),
        image: kind === 0,
        editPath: kind === 9 || kind === 11,
        editText: TEXT_KINDS.has(kind),
      },
    });
  },

  // A secondary click on a ruler: the page's breakpoint menu, for the
  // breakpoint under the pointer (a value below 0: none) and the ruler's
  // place in stage pixels.
  rulerMenu(event, axis) {
    event.preventDefault();
    if (!this.entry || this.playing) return;
    const marker = event.target.classList?.contains('breakpoint') ? event.target : null;
    const board = this.board.getBoundingClientRect();
    const pos = (axis === 0 ? event.clientX - board.left : event.clientY - board.top) / this.zoom();
    this.post({ breakpointMenu: { direction: axis, value: marker ? Number(marker.dataset.value) : -1, pos, x: event.clientX, y: event.clientY } });
  },

  doubleClick(event) {
    if (this.text.active && this.text.edit.surface.contains(event.target)) return;
    if (this.motion.doubleClick(event)) return;
    if (this.playing || this.drawing || this.paths.active) return;
    const picked = this.pick(event.clientX, event.clientY);
    // The empty stage of a symbol being edited leads back to its parent;
    // the page knows whether there is one.
    if (!picked) {
      this.post({ endEditSymbol: true });
      return;
    }
    const record = this.records.get(key(picked[0], picked[1]))?.record;
    if (record?.k === 7) this.post({ editSymbol: { scene: this.sceneId, target: picked } });
    else if (record?.k === 12) this.post({ editCustomElement: { scene: this.sceneId, target: picked } });
    else if (TEXT_KINDS.has(record?.k)) this.text.begin(picked);
  },
};
