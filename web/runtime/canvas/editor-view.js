// The stage's view: the zoom and its settings, the board placed at the zoom
// and the view camera's turn (centred where the viewport has room), the
// rulers with their scales and breakpoints, Ctrl+wheel zoom, and the
// visible part of the stage reported to the document page. A fitted
// board's zoom follows the viewport's size and is reported, so that
// zooming goes on from it.

import { clampZoom, zoomStep } from './kscommon.js';

// The least room around the board, in CSS pixels.
const MARGIN = 20;

// A ruler's scale: labels a round number of stage units apart (1, 2 or 5
// times a power of ten), the fewest that leave room for their text; ticks
// divide that step.
const LABEL_ROOM = 50; // screen pixels a label needs
const TICK_ROOM = 5; // the closest two ticks may be

function labelStep(zoom) {
  for (let power = 1; ; power *= 10) {
    for (const factor of [1, 2, 5]) if (factor * power * zoom >= LABEL_ROOM) return factor * power;
    if (power > 1e9) return power;
  }
}

function tickStep(step, zoom) {
  for (const parts of [10, 5, 2]) {
    const tick = step / parts;
    if (Number.isInteger(tick) && tick * zoom >= TICK_ROOM) return tick;
  }
  return step;
}

// Ticks over a ruler `length` screen pixels long whose stage origin lies
// at `origin` pixels from its start: [{at, value, kind}] in order, `at` the
// pixel along the ruler, `value` in stage units, `kind` "label" on every
// labelled tick, "half" halfway between them, else "tick".
function rulerScale(origin, zoom, length) {
  if (!(zoom > 0) || !(length > 0) || !Number.isFinite(origin)) return [];
  const step = labelStep(zoom);
  const tick = tickStep(step, zoom);
  const first = Math.ceil(-origin / zoom / tick) * tick;
  const ticks = [];
  for (let value = first; origin + value * zoom <= length; value += tick) {
    const kind = value % step === 0 ? 'label' : (value * 2) % step === 0 ? 'half' : 'tick';
    ticks.push({ at: origin + value * zoom, value, kind });
  }
  return ticks;
}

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
    // Rounded down, so that the fitted board never needs a scroll bar.
    return clampZoom(Math.floor(Math.min((box.width - 2 * MARGIN) / w, (box.height - 2 * MARGIN) / h) * 1000) / 1000);
  },

  placeBoard() {
    this.layBoard();
    if (this.text?.active) this.text.place();
  },

  // The board at the zoom and camera, its rulers and the viewport's report.
  layBoard() {
    const [w, h] = this.containerSize();
    // The rulers first: a fitted zoom is measured in the viewport they leave.
    this.root.classList.toggle('no-rulers', !this.settings.rulers);
    const z = this.zoom();
    const b = this.board.style;
    b.width = `${w}px`;
    b.height = `${h}px`;
    const [rx, ry] = this.camera;
    const turn = rx || ry ? ` perspective(${Math.max(w, h, 1) * 2}px) rotateX(${rx}deg) rotateY(${ry}deg)` : '';
    b.transform = `${z === 1 ? '' : `scale(${z})`}${turn}`.trim();
    const space = this.board.parentElement.style;
    space.width = `${w * z}px`;
    space.height = `${h * z}px`;
    const v = this.viewport;
    space.margin = `${Math.max(MARGIN, Math.floor((v.clientHeight - h * z) / 2))}px ${Math.max(MARGIN, Math.floor((v.clientWidth - w * z) / 2))}px`;
    this.drawRulers();
    this.reportViewport();
    this.reportFit(z);
  },

  reportFit(z) {
    const fitted = this.settings.fit && this.entry ? z : null;
    if (fitted === this.fitted) return;
    this.fitted = fitted;
    if (fitted !== null) this.post({ canvasViewState: { factor: fitted, fit: true } });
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

  // The rulers' ticks and labels in stage units, and the breakpoints of a
  // responsive document on them; both follow the zoom and the scroll. Each
  // is built again only when what it shows changed: a refresh of the scene
  // alone leaves the rulers' nodes as they are.
  drawRulers() {
    if (!this.settings.rulers) {
      for (const ruler of [this.rulerH, this.rulerV]) ruler.replaceChildren();
      this.drawnMarkers = null;
      return;
    }
    const axes = this.rulerAxes();
    this.drawScales(axes);
    const b = this.entry?.breakpoints;
    const responsive = b?.responsiveMode === true;
    const z = this.zoom();
    const drawn = JSON.stringify([z, axes.map(({ origin }) => origin), responsive ? [b.h, b.v] : null]);
    if (drawn === this.drawnMarkers) return;
    this.drawnMarkers = drawn;
    for (const { ruler } of axes) for (const marker of ruler.querySelectorAll(':scope > .breakpoint')) marker.remove();
    if (!responsive) return;
    for (const [axis, { ruler, side, origin }] of axes.entries()) {
      for (const point of Array.isArray(b[axis === 0 ? 'h' : 'v']) ? b[axis === 0 ? 'h' : 'v'] : []) {
        if (!Array.isArray(point) || !Number.isFinite(point[1]) || point[1] <= 0) continue;
        const marker = document.createElement('div');
        marker.className = 'breakpoint';
        marker.dataset.axis = String(axis);
        marker.dataset.id = String(point[0]);
        marker.dataset.value = String(point[1]);
        marker.dataset.offset = String(origin);
        marker.style[side] = `${origin + point[1] * z}px`;
        ruler.appendChild(marker);
      }
    }
  },

  // A marker moved by hand no longer shows what was drawn: the next
  // drawing puts every marker back from the document.
  forgetMarkers() {
    this.drawnMarkers = null;
  },

  // Each ruler with the side it runs along, its length and where the
  // stage's origin lies on it (the board's unturned box lines up with it).
  rulerAxes() {
    const space = this.board.parentElement.getBoundingClientRect();
    return [
      [this.rulerH, 'left', space.left, 'width'],
      [this.rulerV, 'top', space.top, 'height'],
    ].map(([ruler, side, at, extent]) => {
      const box = ruler.getBoundingClientRect();
      return { ruler, side, origin: at - box[side], length: box[extent] };
    });
  },

  drawScales(axes = this.rulerAxes()) {
    const z = this.zoom();
    for (const { ruler, side, origin, length } of axes) {
      let scale = ruler.querySelector(':scope > .ruler-scale');
      if (!scale) {
        scale = document.createElement('div');
        scale.className = 'ruler-scale';
        scale.setAttribute('aria-hidden', 'true');
        ruler.prepend(scale);
      }
      const drawn = `${z} ${origin} ${length}`;
      if (scale.dataset.drawn === drawn) continue;
      scale.dataset.drawn = drawn;
      const marks = [];
      for (const { at, value, kind } of rulerScale(origin, z, length)) {
        const tick = document.createElement('div');
        tick.className = kind === 'label' ? 'ruler-tick major' : kind === 'half' ? 'ruler-tick half' : 'ruler-tick';
        tick.style[side] = `${Math.round(at)}px`;
        marks.push(tick);
        if (kind !== 'label') continue;
        const label = document.createElement('span');
        label.className = 'ruler-label';
        label.dataset.value = String(value);
        label.textContent = String(value);
        label.style[side] = `${Math.round(at)}px`;
        marks.push(label);
      }
      scale.replaceChildren(...marks);
    }
  },

  // A scroll moves the scales at once; the breakpoints follow unless a
  // gesture holds one of them.
  followScroll() {
    if (!this.settings.rulers) return;
    if (this.gesture) this.drawScales();
    else this.drawRulers();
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
