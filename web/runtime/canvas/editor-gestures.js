// The stage's gestures: a press picks, selects or starts a move, a handle's
// drag, a container resize, a breakpoint's drag or a marquee; the gesture is
// previewed while the pointer moves and becomes one command when it ends,
// or is undone when it is cancelled. Nudges send their move at once.

import {
  breakpointAction,
  commandContext,
  containerAction,
  geometryAction,
  moveChanges,
  originChanges,
  resizeChanges,
  rotateChanges,
  scaleChanges,
  snapShift,
  stageCommand,
  storedBox,
} from './kscommon.js';
import { key, samePair } from './editor-selection.js';
import { CORNERS, TOOL, place } from './editor-overlay.js';

// A press that moves less than this (screen pixels) is a click.
export const CLICK_SLOP = 3;

// The press's target keeps the pointer's events until it is released.
export function capturePointer(event) {
  try {
    event.target.setPointerCapture?.(event.pointerId);
  } catch {
    // a pointer that is gone already ends with its own events
  }
}

// How near (screen pixels) an edge comes to a line before it snaps there.
const SNAP_REACH = 6;

export const gestureMethods = {
  stagePoint(event) {
    const r = this.board.getBoundingClientRect();
    const z = this.zoom();
    return [(event.clientX - r.left) / z, (event.clientY - r.top) / z];
  },

  press(event) {
    if (event.button !== 0 || !this.view) return;
    // Presses in the edited text are the text's.
    if (this.text.active && this.text.edit.surface.contains(event.target)) return;
    if (this.drawing && !this.playing) {
      event.preventDefault();
      this.drawing.press(event);
      return;
    }
    if (this.playing) {
      this.post({ pauseTimeline: true, time: this.view.time });
      return;
    }
    if (this.tools & TOOL.rotateView) {
      event.preventDefault();
      this.startRotateView(event);
      return;
    }
    if (this.paths.press(event) || this.motion.press(event)) return;
    const target = event.target;
    const role = target.dataset?.role;
    if (role) {
      event.preventDefault();
      this.startHandle(role, event, target);
      return;
    }
    const picked = this.pick(event.clientX, event.clientY);
    if (!picked) {
      this.startMarquee(event);
      return;
    }
    const at = this.selection.findIndex((p) => samePair(p, picked));
    if (event.shiftKey) {
      this.select(at >= 0 ? this.selection.filter((_, i) => i !== at) : [...this.selection, picked]);
      return;
    }
    if (at < 0) this.select([picked]);
    else this.focus(picked);
    this.startMove(event);
  },

  // Geometry of a selected element: its stored box, its drawn box, the size
  // of its parent in pixels.
  geometry(pair) {
    const entry = this.records.get(key(pair[0], pair[1]));
    const box = this.view.box(pair[0], pair[1]);
    const node = this.view.node(pair[0], pair[1]);
    if (!entry || !box || !node) return null;
    const parentNode = node.parentElement;
    const parent = { width: parentNode?.clientWidth ?? 0, height: parentNode?.clientHeight ?? 0 };
    return { record: entry.record, stored: storedBox(entry.record), box, node, parent, size: [node.offsetWidth, node.offsetHeight] };
  },

  begin(gesture, event) {
    // The gesture keeps the pointer when it leaves the frame.
    capturePointer(event);
    this.gesture = { ...gesture, start: [event.clientX, event.clientY], moved: false, pointer: event.pointerId };
    const g = this.gesture;
    const inner = g.move;
    g.move = (e) => {
      if (e.pointerId !== g.pointer) return;
      const dx = e.clientX - g.start[0];
      const dy = e.clientY - g.start[1];
      if (!g.moved && Math.hypot(dx, dy) < CLICK_SLOP) return;
      if (!g.moved) for (const p of g.touches ?? []) this.touched.add(key(p[0], p[1]));
      g.moved = true;
      const z = this.zoom();
      inner(dx / z, dy / z, e);
    };
  },

  startMove(event) {
    const targets = this.selection.map((pair) => ({ pair, g: this.geometry(pair) })).filter((t) => t.g && !t.g.record.locked);
    if (targets.length === 0) return;
    const translate = (this.tools & TOOL.translate) !== 0;
    const snap = this.snapLines(targets.map((t) => t.pair));
    let last = [0, 0];
    this.begin(
      {
        move: (dx, dy, e) => {
          [dx, dy] = snap(dx, dy, e);
          last = [dx, dy];
          for (const { g } of targets) g.node.style.translate = `${dx}px ${dy}px`;
          this.drawOverlay();
        },
        finish: () => {
          const actions = targets.map(({ pair, g }) => {
            if (translate) {
              const t = Array.isArray(g.record.t?.[3]) ? g.record.t[3] : [0, 0];
              return geometryAction(pair, [
                [84, (t[0] ?? 0) + last[0]],
                [85, (t[1] ?? 0) + last[1]],
              ]);
            }
            return geometryAction(pair, moveChanges(g.stored, last[0], last[1], g.parent));
          });
          this.send(actions);
        },
        undo: () => targets.forEach(({ g }) => (g.node.style.translate = '')),
        touches: targets.map((t) => t.pair),
      },
      event,
    );
  },

  // The move of the selection, snapped when snapping is on (Alt holds it
  // off): the moved box's edges and centre go onto the container's and
  // the other top-level elements' edges and centres.
  snapLines(pairs) {
    const off = () => (dx, dy) => [dx, dy];
    if (!this.settings.snap || !this.view) return off();
    const boxes = pairs.map((p) => this.view.box(p[0], p[1])).filter(Boolean);
    if (boxes.length === 0) return off();
    const left = Math.min(...boxes.map((b) => b.x));
    const top = Math.min(...boxes.map((b) => b.y));
    const right = Math.max(...boxes.map((b) => b.x + b.width));
    const bottom = Math.max(...boxes.map((b) => b.y + b.height));
    const [w, h] = this.containerSize();
    const xs = [0, w / 2, w];
    const ys = [0, h / 2, h];
    const moving = new Set(pairs.map((p) => key(p[0], p[1])));
    for (const [name, entry] of this.records) {
      if (entry.parent || moving.has(name) || entry.record.visible === false) continue;
      const b = this.view.box(entry.record.id, entry.layer);
      if (!b) continue;
      xs.push(b.x, b.x + b.width / 2, b.x + b.width);
      ys.push(b.y, b.y + b.height / 2, b.y + b.height);
    }
    return (dx, dy, event) => {
      if (event?.altKey) return [dx, dy];
      const reach = SNAP_REACH / this.zoom();
      const sx = snapShift([left + dx, (left + right) / 2 + dx, right + dx], xs, reach);
      const sy = snapShift([top + dy, (top + bottom) / 2 + dy, bottom + dy], ys, reach);
      return [dx + sx, dy + sy];
    };
  },

  startHandle(role, event, node) {
    if (role === 'container-width' || role === 'container-height') return this.startContainer(role, event);
    const pair = this.selection[0];
    const g = pair && this.geometry(pair);
    if (!g) return;
    const style = g.node.style;
    if (CORNERS.includes(role)) return this.startCorner(role, pair, g, event);
    if (role === 'rotate') {
      const r = g.box;
      const centre = [r.x + r.width * (g.stored.originX / 100), r.y + r.height * (g.stored.originY / 100)];
      const from = this.stagePoint(event);
      const a0 = Math.atan2(from[1] - centre[1], from[0] - centre[0]);
      let degrees = 0;
      this.begin(
        {
          move: (dx, dy, e) => {
            const p = this.stagePoint(e);
            degrees = ((Math.atan2(p[1] - centre[1], p[0] - centre[0]) - a0) * 180) / Math.PI;
            if (e.shiftKey) degrees = Math.round(degrees / 15) * 15;
            style.rotate = `${degrees}deg`;
          },
          finish: () => this.send([geometryAction(pair, rotateChanges(g.stored.rotate + degrees))]),
          undo: () => (style.rotate = ''),
          touches: [pair],
        },
        event,
      );
      return;
    }
    if (role === 'origin') {
      const [w, h] = g.size;
      let fx = g.stored.originX / 100;
      let fy = g.stored.originY / 100;
      this.begin(
        {
          move: (dx, dy) => {
            fx = w > 0 ? g.stored.originX / 100 + dx / w : fx;
            fy = h > 0 ? g.stored.originY / 100 + dy / h : fy;
            node.style.left = `${fx * 100}%`;
            node.style.top = `${fy * 100}%`;
          },
          finish: () => this.send([geometryAction(pair, originChanges(fx, fy))]),
          undo: () => this.drawOverlay(),
        },
        event,
      );
    }
  },

  startCorner(corner, pair, g, event) {
    const [w0, h0] = g.size;
    const west = corner.includes('w');
    const north = corner.includes('n');
    const scaling = (this.tools & TOOL.scale) !== 0;
    const style = g.node.style;
    let result = null;
    this.begin(
      {
        move: (dx, dy, e) => {
          let w = w0 + (west ? -dx : dx);
          let h = h0 + (north ? -dy : dy);
          if (e.shiftKey && w0 > 0 && h0 > 0) {
            if (Math.abs(w / w0 - 1) >= Math.abs(h / h0 - 1)) h = (w * h0) / w0;
            else w = (h * w0) / h0;
          }
          w = Math.max(0, w);
          h = Math.max(0, h);
          result = { w, h, dx: west ? w0 - w : 0, dy: north ? h0 - h : 0, keep: e.shiftKey };
          if (scaling) {
            style.scale = `${w0 > 0 ? w / w0 : 1} ${h0 > 0 ? h / h0 : 1}`;
          } else {
            style.width = `${w}px`;
            style.height = `${h}px`;
            style.translate = `${result.dx}px ${result.dy}px`;
          }
        },
        finish: () => {
          if (!result) return;
          if (scaling) {
            const sx = (g.stored.scaleX / 100) * (w0 > 0 ? result.w / w0 : 1);
            const sy = (g.stored.scaleY / 100) * (h0 > 0 ? result.h / h0 : 1);
            this.send([geometryAction(pair, scaleChanges(sx, sy))]);
            return;
          }
          const changes = [];
          if (result.dx !== 0 || result.dy !== 0) changes.push(...moveChanges(g.stored, result.dx, result.dy, g.parent));
          changes.push(...resizeChanges(g.stored, [w0, h0], [result.w, result.h], g.parent, result.keep));
          this.send([geometryAction(pair, changes)]);
        },
        undo: () => {
          style.scale = '';
          style.translate = '';
          style.width = '';
          style.height = '';
          this.view.seek(this.view.time);
        },
        touches: [pair],
      },
      event,
    );
  },

  startContainer(role, event) {
    const [w0, h0] = this.containerSize();
    const code = role === 'container-width' ? 59 : 60;
    let value = code === 59 ? w0 : h0;
    this.begin(
      {
        move: (dx, dy) => {
          value = code === 59 ? w0 + dx : h0 + dy;
          this.board.style[code === 59 ? 'width' : 'height'] = `${Math.max(1, value)}px`;
        },
        finish: () => this.send([containerAction(code, value)]),
        undo: () => this.placeBoard(),
      },
      event,
    );
  },

  pressRuler(event, axis) {
    const marker = event.target;
    if (!marker.classList?.contains('breakpoint') || !this.entry) return;
    if (event.button === 2) return;
    event.preventDefault();
    this.forgetMarkers();
    const v0 = Number(marker.dataset.value);
    const id = Number(marker.dataset.id);
    const side = axis === 0 ? 'left' : 'top';
    let value = v0;
    this.begin(
      {
        move: (dx, dy) => {
          value = Math.max(1, v0 + (axis === 0 ? dx : dy));
          marker.style[side] = `${Number(marker.dataset.offset) + value * this.zoom()}px`;
        },
        finish: () => this.send([breakpointAction(axis, id, value)]),
        undo: () => this.drawRulers(),
      },
      event,
    );
  },

  startMarquee(event) {
    const from = this.stagePoint(event);
    const band = document.createElement('div');
    band.className = 'marquee';
    let rect = null;
    this.begin(
      {
        move: (dx, dy) => {
          rect = [Math.min(from[0], from[0] + dx), Math.min(from[1], from[1] + dy), Math.abs(dx), Math.abs(dy)];
          place(band, ...rect);
          if (!band.parentNode) this.overlay.appendChild(band);
        },
        finish: () => {
          band.remove();
          if (rect) this.select(this.inside(rect, event.shiftKey));
        },
        undo: () => band.remove(),
        click: () => {
          band.remove();
          if (this.selection.length > 0 && !event.shiftKey) this.select([]);
        },
      },
      event,
    );
  },

  release(event) {
    const g = this.gesture;
    if (!g || event.pointerId !== g.pointer) return;
    this.finishGesture();
  },

  // Ends the gesture under way: its command goes out (a press that never
  // moved is a click). Used by flushing too, with the button still down.
  finishGesture() {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.moved) g.finish();
    else g.click?.();
  },

  cancelGesture() {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.moved) g.undo();
  },

  // A command for the page; the preview stays until the page's answer
  // redraws the scene.
  send(actions) {
    if (actions.length === 0 || !this.entry) return;
    this.post({ command: stageCommand(commandContext(this.entry, this.sync), actions) });
  },

  nudge(dx, dy) {
    const actions = [];
    for (const pair of this.selection) {
      const g = this.geometry(pair);
      if (!g || g.record.locked) continue;
      actions.push(geometryAction(pair, moveChanges(g.stored, dx, dy, g.parent)));
    }
    this.send(actions);
  },
};
