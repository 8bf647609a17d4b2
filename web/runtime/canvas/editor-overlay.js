// The overlay above the drawing: the selection's frames, the handles the
// transform tools give a single selection, the container's size handles,
// and what the path and motion editors draw there.

import { storedBox } from './kscommon.js';
import { key } from './editor-selection.js';

// Transform tool bits.
export const TOOL = { translate: 1, scale: 2, rotate: 4, rotateView: 8 };
export const CORNERS = ['nw', 'ne', 'se', 'sw'];

export const overlayMethods = {
  setTools(bits) {
    this.tools = Number.isInteger(bits) ? bits : 0;
    this.drawOverlay();
  },

  setContainerHandles(on) {
    this.containerHandles = on === true;
    this.drawOverlay();
  },

  drawOverlay() {
    const o = this.overlay;
    o.replaceChildren();
    if (!this.view || this.playing) return;
    for (const pair of this.selection) {
      const box = this.view.box(pair[0], pair[1]);
      if (!box) continue;
      const frame = document.createElement('div');
      frame.className = 'selection';
      frame.dataset.id = String(pair[0]);
      frame.dataset.layer = String(pair[1]);
      place(frame, box.x, box.y, box.width, box.height);
      o.appendChild(frame);
      if (this.selection.length !== 1 || this.paths.active || this.text.active) continue;
      const record = this.records.get(key(pair[0], pair[1]))?.record;
      if (record?.locked) continue;
      if (!(this.tools & TOOL.rotate)) for (const corner of CORNERS) frame.appendChild(handle(`corner ${corner}`, corner));
      if (this.tools & TOOL.rotate) frame.appendChild(handle('rotate', 'rotate'));
      if (this.tools & (TOOL.rotate | TOOL.scale)) {
        const s = storedBox(record);
        const origin = handle('origin', 'origin');
        origin.style.left = `${s.originX}%`;
        origin.style.top = `${s.originY}%`;
        frame.appendChild(origin);
      }
    }
    if (this.containerHandles && this.entry) {
      const [w, h] = this.containerSize();
      const right = handle('container right', 'container-width');
      right.style.left = `${w}px`;
      right.style.top = `${h / 2}px`;
      const bottom = handle('container bottom', 'container-height');
      bottom.style.left = `${w / 2}px`;
      bottom.style.top = `${h}px`;
      o.append(right, bottom);
    }
    this.paths.draw(o);
    this.motion.draw(o);
  },
};

export function place(node, x, y, w, h) {
  const s = node.style;
  s.left = `${x}px`;
  s.top = `${y}px`;
  s.width = `${w}px`;
  s.height = `${h}px`;
}

function handle(className, role) {
  const node = document.createElement('div');
  node.className = `handle ${className}`;
  node.dataset.role = role;
  return node;
}
