// The stage's view: the zoom and its settings, the board placed at the zoom
// and the view camera's turn, the breakpoint rulers, Ctrl+wheel zoom, and
// the visible part of the stage reported to the document page.

import { clampZoom, zoomStep } from './kscommon.js';

export const viewMethods = {
  setView(settings) {
    const s = this.settings;
    if (Number.isFinite(settings.factor)) s.factor = clampZoom(settings.factor);
    for (const name of ['fit', 'rulers', 'snap']) if (typeof settings[name] === 'boolean') s[name] = settings[name];
    this.placeBoard();
  },

  // 0 front, 1 top, 2 side, 3 back to the front.
  setStageView(index) {
    const views = [[0, 0], [-90, 0], [0, 90], [0, 0]];
    if (!Number.isInteger(index) || !views[index]) return;
    this.camera = [...views[index]];
    this.placeBoard();
  },

  containerSize() {
    const e = this.entry;
    return [Number.isFinite(e?.containerW) ? e.containerW : 0, Number.isFinite(e?.containerH) ? e.containerH : 0];
  },

  // The zoom the board shows at: the factor, or what fits the frame.
  zoom() {
    if (!this.settings.fit) return this.settings.factor;
    const [w, h] = this.containerSize();
    const box = this.viewport.getBoundingClientRect();
    if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0) return 1;
    return clampZoom(Math.min((box.width - 40) / w, (box.height - 40) / h));
  },

  placeBoard() {
    this.layBoard();
    if (this.text?.active) this.text.place();
  },

  // The board at the zoom and camera, its rulers and the viewport's report.
  layBoard() {
    const [w, h] = this.containerSize();
    const z = this.zoom();
    this.root.classList.toggle('no-rulers', !this.settings.rulers);
    const b = this.board.style;
    b.width = `${w}px`;
    b.height = `${h}px`;
    const [rx, ry] = this.camera;
    const turn = rx || ry ? ` perspective(${Math.max(w, h, 1) * 2}px) rotateX(${rx}deg) rotateY(${ry}deg)` : '';
    b.transform = `${z === 1 ? '' : `scale(${z})`}${turn}`.trim();
    this.board.parentElement.style.width = `${w * z}px`;
    this.board.parentElement.style.height = `${h * z}px`;
    this.drawRulers();
    this.reportViewport();
  },

  // Ctrl+wheel: one zoom step, reported to the page.
  wheel(event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    this.settings.factor = zoomStep(this.zoom(), event.deltaY < 0 ? 1 : -1);
    this.settings.fit = false;
    this.placeBoard();
    this.post({ canvasViewState: { factor: this.settings.factor, fit: false } });
  },

  // What the viewport shows of the stage, in stage pixels: left, top,
  // right, bottom.
  visibleRect() {
    const z = this.zoom();
    const v = this.viewport;
    const left = v.scrollLeft / z;
    const top = v.scrollTop / z;
    return [left, top, left + v.clientWidth / z, top + v.clientHeight / z];
  },

  reportViewport() {
    if (this.sceneId === null) return;
    this.post({ pasteViewport: { scene: this.sceneId, rect: this.visibleRect() } });
  },

  drawRulers() {
    for (const ruler of [this.rulerH, this.rulerV]) ruler.replaceChildren();
    const b = this.entry?.breakpoints;
    if (!this.settings.rulers || !b || b.responsiveMode !== true) return;
    const z = this.zoom();
    // Ruler positions line up with the board.
    const board = this.board.getBoundingClientRect();
    const axes = [
      [this.rulerH, b.h, 'left', board.left - this.rulerH.getBoundingClientRect().left],
      [this.rulerV, b.v, 'top', board.top - this.rulerV.getBoundingClientRect().top],
    ];
    for (const [axis, [ruler, list, side, offset]] of axes.entries()) {
      for (const point of Array.isArray(list) ? list : []) {
        if (!Array.isArray(point) || !Number.isFinite(point[1]) || point[1] <= 0) continue;
        const marker = document.createElement('div');
        marker.className = 'breakpoint';
        marker.dataset.axis = String(axis);
        marker.dataset.id = String(point[0]);
        marker.dataset.value = String(point[1]);
        marker.dataset.offset = String(offset);
        marker.style[side] = `${offset + point[1] * z}px`;
        ruler.appendChild(marker);
      }
    }
  },

  // Turns the view camera while the pointer moves; nothing is sent.
  startRotateView(event) {
    const from = [...this.camera];
    const z = this.zoom();
    this.begin(
      {
        move: (dx, dy) => {
          this.camera = [Math.max(-90, Math.min(90, from[0] - dy * z * 0.5)), Math.max(-90, Math.min(90, from[1] + dx * z * 0.5))];
          this.placeBoard();
        },
        finish: () => {},
        undo: () => {
          this.camera = from;
          this.placeBoard();
        },
      },
      event,
    );
  },
};
