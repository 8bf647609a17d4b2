// Drawing a new element on the stage after the document page asked for one:
// a box dragged out, or a freeform made point by point, sent as one
// insertion when it is done.

import { LINE_TOOLS, PENCIL_TOOL, STRAIGHT_TOOL, boxInsertion, dragBox, freeformInsertion, simplifyTrail } from './kscommon.js';
import { CLICK_SLOP, capturePointer } from './editor-gestures.js';

export const drawingMethods = {
  // The page asks for an element to be drawn on the shown scene.
  drawShape(request) {
    this.cancelDrawing();
    const type = request?.type;
    const tool = request?.shapeId;
    const known = ['rectangle', 'rounded_rectangle', 'ellipse'].includes(type) || (type === 'shape' && typeof request.shapeName === 'string') || (type === 'freeform' && Number.isInteger(tool) && tool >= 590 && tool <= 596);
    if (!known || request.scene !== this.sceneId || !this.entry) return;
    this.cancelGesture();
    this.drawing = new Drawing(this, request);
  },

  cancelDrawing() {
    this.drawing?.remove();
    this.drawing = null;
  },

  // Escape: a freeform with a path so far ends open, anything else is
  // dropped. False when nothing is being drawn.
  escapeDrawing() {
    if (!this.drawing) return false;
    this.drawing.escape();
    return true;
  },
};

// How near (screen pixels) a click comes to the first point to close the path.
const CLOSE_REACH = 6;
const SVG = 'http://www.w3.org/2000/svg';

// One element being drawn: a box dragged out, or a freeform made point by
// point, shown on the board until it is sent or given up.
class Drawing {
  constructor(stage, request) {
    this.stage = stage;
    this.type = request.type;
    this.shapeName = request.shapeName;
    this.tool = request.type === 'freeform' ? request.shapeId : null;
    this.points = [];
    this.drag = null;
    const [w, h] = stage.containerSize();
    this.svg = document.createElementNS(SVG, 'svg');
    this.svg.setAttribute('class', 'drawing-preview');
    this.svg.setAttribute('width', String(w));
    this.svg.setAttribute('height', String(h));
    this.line = document.createElementNS(SVG, 'path');
    this.svg.appendChild(this.line);
    stage.board.appendChild(this.svg);
    stage.root.classList.add('drawing');
  }

  // Clicks add points for the curve and straight tools; the others drag.
  get byClicks() {
    return this.tool !== null && !LINE_TOOLS.has(this.tool) && this.tool !== PENCIL_TOOL;
  }

  press(event) {
    const p = this.stage.stagePoint(event);
    // Escape must reach the stage, which the press keeps from taking focus.
    this.stage.viewport.focus({ preventScroll: true });
    capturePointer(event);
    this.drag = { from: p, to: p, trail: [p], pointer: event.pointerId, square: event.shiftKey };
    if (this.byClicks) {
      const first = this.points[0];
      const z = this.stage.zoom();
      if (this.points.length >= 2 && Math.hypot(p[0] - first[0], p[1] - first[1]) * z <= CLOSE_REACH) {
        this.drag = null;
        this.finish(true);
        return;
      }
      this.points.push([p[0], p[1], p[0], p[1], p[0], p[1]]);
    }
    this.draw();
  }

  move(event) {
    const d = this.drag;
    if (!d || event.pointerId !== d.pointer) return;
    const p = this.stage.stagePoint(event);
    d.to = p;
    d.square = event.shiftKey;
    d.trail.push(p);
    // A drag after a click of the curve tools pulls the point's handles.
    if (this.byClicks && this.tool !== STRAIGHT_TOOL) {
      const last = this.points[this.points.length - 1];
      last[4] = p[0];
      last[5] = p[1];
      last[2] = 2 * last[0] - p[0];
      last[3] = 2 * last[1] - p[1];
    }
    this.draw();
  }

  release(event) {
    const d = this.drag;
    if (!d || event.pointerId !== d.pointer) return;
    this.drag = null;
    if (this.byClicks) return;
    const [x0, y0] = d.from;
    const [x1, y1] = d.to;
    // A click without a drag draws nothing and waits for a drag.
    if (Math.hypot(x1 - x0, y1 - y0) * this.stage.zoom() < CLICK_SLOP) {
      this.draw();
      return;
    }
    if (this.tool === null) {
      const box = dragBox(d.from, d.to, d.square || event.shiftKey);
      this.send(boxInsertion(this.type, this.shapeName, box));
      return;
    }
    const trail = this.tool === PENCIL_TOOL ? simplifyTrail(d.trail, 1.5 / this.stage.zoom()) : [d.from, d.to];
    this.points = trail.map(([x, y]) => [x, y, x, y, x, y]);
    this.finish(false);
  }

  escape() {
    if (this.byClicks && this.points.length >= 2) this.finish(false);
    else this.stage.cancelDrawing();
  }

  finish(closed) {
    this.send(freeformInsertion(this.tool, this.points, closed));
  }

  send(changes) {
    const scene = this.stage.sceneId;
    this.stage.cancelDrawing();
    this.stage.post({ insertElement: { scene, changes } });
  }

  draw() {
    const d = this.drag;
    let path = '';
    if (this.tool === null && d) {
      const b = dragBox(d.from, d.to, d.square);
      if (this.type === 'ellipse') {
        const rx = b.width / 2;
        const ry = b.height / 2;
        path = `M${b.x} ${b.y + ry}a${rx} ${ry} 0 1 0 ${b.width} 0a${rx} ${ry} 0 1 0 ${-b.width} 0`;
      } else path = `M${b.x} ${b.y}h${b.width}v${b.height}h${-b.width}z`;
    } else if (this.tool === PENCIL_TOOL && d) path = d.trail.map(([x, y], i) => `${i ? 'L' : 'M'}${x} ${y}`).join('');
    else if (this.tool !== null && !this.byClicks && d) path = `M${d.from[0]} ${d.from[1]}L${d.to[0]} ${d.to[1]}`;
    else
      path = this.points
        .map((p, i) => {
          if (i === 0) return `M${p[0]} ${p[1]}`;
          const q = this.points[i - 1];
          return `C${q[4]} ${q[5]} ${p[2]} ${p[3]} ${p[0]} ${p[1]}`;
        })
        .join('');
    this.line.setAttribute('d', path);
  }

  remove() {
    this.svg.remove();
    this.stage.root.classList.remove('drawing');
  }
}
