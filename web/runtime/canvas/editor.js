// The stage: the shown scene drawn by the player runtime, the selection
// and its handles, and the gestures that become stage commands. A gesture
// is shown live on the drawing and sent once, when it ends; whatever comes
// back from the document page (a new scene, a refusal) redraws from the
// stage document, so a preview never outlives its gesture.

import {
  CODE,
  LINE_TOOLS,
  PENCIL_TOOL,
  STRAIGHT_TOOL,
  TEXT_KINDS,
  boxInsertion,
  breakpointAction,
  clampZoom,
  commandContext,
  containerAction,
  dragBox,
  freeformInsertion,
  geometryAction,
  moveChanges,
  originChanges,
  resizeChanges,
  rotateChanges,
  scaleChanges,
  simplifyTrail,
  snapShift,
  stageCommand,
  storedBox,
  zoomStep,
} from './kscommon.js';
import { MotionPathAnchors, PathEditor } from './path-menu.js';
import { TextEditing } from './text-toolbar.js';

// Transform tool bits.
const TOOL = { translate: 1, scale: 2, rotate: 4, rotateView: 8 };
// A press that moves less than this (screen pixels) is a click.
const CLICK_SLOP = 3;
// How near (screen pixels) an edge comes to a line before it snaps there.
const SNAP_REACH = 6;
const CORNERS = ['nw', 'ne', 'se', 'sw'];

const key = (id, layer) => `${layer}:${id}`;
const samePair = (a, b) => a[0] === b[0] && a[1] === b[1];

export class Stage {
  // `post` sends a message to the document page.
  constructor(root, post) {
    this.post = post;
    this.root = root;
    this.viewport = root.querySelector('#viewport');
    this.board = root.querySelector('#board');
    this.host = root.querySelector('#scene-host');
    this.overlay = root.querySelector('#overlay');
    this.rulerH = root.querySelector('#ruler-h');
    this.rulerV = root.querySelector('#ruler-v');
    this.entry = null;
    this.view = null;
    this.sync = null;
    this.records = new Map();
    this.selection = [];
    // The element the page last heard was under the pointer.
    this.focused = null;
    // Selections posted to the page; a sync says how many the page had
    // answered when it was sent.
    this.posted = 0;
    this.tools = 0;
    this.settings = { factor: 1, fit: false, rulers: true, snap: true };
    this.containerHandles = false;
    // The view camera's turn about x and y (degrees): the stage view
    // presets and the Rotate View tool; never part of the document.
    this.camera = [0, 0];
    this.gesture = null;
    // Elements whose nodes a gesture's preview wrote to ("layer:id"): a
    // refresh draws them again.
    this.touched = new Set();
    this.playing = false;
    this.styles = null;
    this.paths = new PathEditor(this, post);
    this.motion = new MotionPathAnchors(this);
    this.text = new TextEditing(this, post);
    // The element being drawn after the page asked for one.
    this.drawing = null;
    this.board.addEventListener('pointerdown', (event) => this.press(event));
    this.board.addEventListener('dblclick', (event) => this.doubleClick(event));
    this.board.addEventListener('contextmenu', (event) => this.contextMenu(event));
    this.viewport.addEventListener('wheel', (event) => this.wheel(event), { passive: false });
    this.viewport.addEventListener('scroll', () => this.text.placeToolbar());
    this.rulerH.addEventListener('pointerdown', (event) => this.pressRuler(event, 0));
    this.rulerV.addEventListener('pointerdown', (event) => this.pressRuler(event, 1));
    this.rulerH.addEventListener('contextmenu', (event) => this.rulerMenu(event, 0));
    this.rulerV.addEventListener('contextmenu', (event) => this.rulerMenu(event, 1));
    window.addEventListener('pointermove', (event) => (this.drawing ? this.drawing.move(event) : this.gesture?.move(event)));
    window.addEventListener('pointerup', (event) => (this.drawing ? this.drawing.release(event) : this.release(event)));
    window.addEventListener('pointercancel', () => this.cancelGesture());
    window.addEventListener('resize', () => this.placeBoard());
  }

  get sceneId() {
    return this.entry?.scene?.id ?? null;
  }

  // --- Drawing.

  // Draws an entry (null: an empty stage) at the sync's time.
  show(entry, sync) {
    this.cancelGesture();
    // A preview under way goes on in the new drawing from where it was.
    const playingAt = this.playing ? this.view?.time : undefined;
    this.view?.destroy();
    this.view = null;
    this.touched.clear();
    this.styles?.remove();
    this.styles = null;
    this.take(entry, sync);
    if (entry) {
      this.addStyles(entry);
      this.view = window.BrenxKesmo.canvas.render(this.host, entry, { time: sync?.time ?? 0, timelineId: sync?.timeline, canvas: true });
      if (this.playing) this.view?.play(playingAt ?? sync?.time);
    }
    this.shown();
  }

  // Draws a newer entry: only its changed elements when it is the drawn
  // scene with nothing but elements changed, else the whole of it.
  refresh(entry, sync) {
    this.cancelGesture();
    const options = { time: sync?.time ?? 0, timelineId: sync?.timeline, redraw: [...this.touched] };
    if (!entry || !this.view || this.playing || entry.scene?.id !== this.sceneId || !this.view.update(entry, options)) {
      this.show(entry, sync);
      return;
    }
    this.touched.clear();
    this.take(entry, sync);
    this.shown();
  }

  take(entry, sync) {
    this.entry = entry;
    this.sync = sync;
    this.records = new Map();
    if (!entry) return;
    this.index(entry.scene?.elems, 0, null);
    this.index(entry.acrossScene?.elems, 1, null);
  }

  shown() {
    this.selection = this.chosen(this.sync);
    this.paths.refreshed();
    // The edited text is laid over its element once, by `refreshed`.
    this.layBoard();
    this.drawOverlay();
    this.text.refreshed();
  }

  index(list, layer, parent) {
    if (!Array.isArray(list)) return;
    for (const record of list) {
      if (!record || typeof record !== 'object') continue;
      this.records.set(key(record.id, layer), { record, layer, parent });
      this.index(record.elems, layer, record);
    }
  }

  // The project's stylesheet and fonts, as style text only.
  addStyles(entry) {
    const style = document.createElement('style');
    let text = typeof entry.outputCss === 'string' ? entry.outputCss : '';
    for (const font of Array.isArray(entry.localFonts) ? entry.localFonts : []) {
      if (typeof font?.url !== 'string' || typeof font.family !== 'string') continue;
      text += `\n@font-face{font-family:${JSON.stringify(font.family)};src:url(${JSON.stringify(font.url)})}`;
    }
    style.textContent = text;
    document.head.appendChild(style);
    this.styles = style;
  }

  // A sync that keeps the scene: the playhead and the selection move; a
  // gesture under way is cancelled when either changes.
  follow(sync) {
    const before = this.sync;
    this.sync = sync;
    const selection = this.chosen(sync);
    const moved = before?.time !== sync.time;
    const reselected = selection.length !== this.selection.length || selection.some((p, i) => !samePair(p, this.selection[i]));
    if (sync.reset || moved || reselected) this.cancelGesture();
    this.selection = selection;
    if (moved && this.view && !this.playing) this.view.seek(sync.time);
    this.drawOverlay();
  }

  // A sync sent before the page answered every selection made here holds an
  // older choice than the stage's own, which the page will not sync back.
  chosen(sync) {
    const behind = Number.isInteger(sync?.answered) && sync.answered < this.posted;
    return this.known(behind ? this.selection : sync?.selection);
  }

  known(selection) {
    if (!Array.isArray(selection)) return [];
    return selection.filter((p) => Array.isArray(p) && this.records.has(key(p[0], p[1] === 1 ? 1 : 0))).map((p) => [p[0], p[1] === 1 ? 1 : 0]);
  }

  playback({ playing, time }) {
    if (!this.view) return;
    this.cancelGesture();
    if (playing) this.text.end();
    if (playing) {
      this.playing = true;
      this.view.play(time);
    } else {
      this.playing = false;
      this.view.pause();
      if (Number.isFinite(time)) this.view.seek(time);
    }
    this.drawOverlay();
  }

  // --- View settings.

  setView(settings) {
    const s = this.settings;
    if (Number.isFinite(settings.factor)) s.factor = clampZoom(settings.factor);
    for (const name of ['fit', 'rulers', 'snap']) if (typeof settings[name] === 'boolean') s[name] = settings[name];
    this.placeBoard();
  }

  // 0 front, 1 top, 2 side, 3 back to the front.
  setStageView(index) {
    const views = [[0, 0], [-90, 0], [0, 90], [0, 0]];
    if (!Number.isInteger(index) || !views[index]) return;
    this.camera = [...views[index]];
    this.placeBoard();
  }

  setTools(bits) {
    this.tools = Number.isInteger(bits) ? bits : 0;
    this.drawOverlay();
  }

  setContainerHandles(on) {
    this.containerHandles = on === true;
    this.drawOverlay();
  }

  containerSize() {
    const e = this.entry;
    return [Number.isFinite(e?.containerW) ? e.containerW : 0, Number.isFinite(e?.containerH) ? e.containerH : 0];
  }

  // The zoom the board shows at: the factor, or what fits the frame.
  zoom() {
    if (!this.settings.fit) return this.settings.factor;
    const [w, h] = this.containerSize();
    const box = this.viewport.getBoundingClientRect();
    if (w <= 0 || h <= 0 || box.width <= 0 || box.height <= 0) return 1;
    return clampZoom(Math.min((box.width - 40) / w, (box.height - 40) / h));
  }

  placeBoard() {
    this.layBoard();
    if (this.text?.active) this.text.place();
  }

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
  }

  // Ctrl+wheel: one zoom step, reported to the page.
  wheel(event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    this.settings.factor = zoomStep(this.zoom(), event.deltaY < 0 ? 1 : -1);
    this.settings.fit = false;
    this.placeBoard();
    this.post({ canvasViewState: { factor: this.settings.factor, fit: false } });
  }

  reportViewport() {
    if (this.sceneId === null) return;
    const z = this.zoom();
    const v = this.viewport;
    const left = v.scrollLeft / z;
    const top = v.scrollTop / z;
    this.post({ pasteViewport: { scene: this.sceneId, rect: [left, top, left + v.clientWidth / z, top + v.clientHeight / z] } });
  }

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
  }

  // --- Selection and handles.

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
  }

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
  }

  topElement(node) {
    let found = null;
    for (let n = node; n && n !== this.host; n = n.parentElement) {
      if (n.classList?.contains('ks-element') && n.parentElement?.classList.contains('ks-scene')) found = n;
    }
    if (!found) return null;
    const layer = found.closest('.ks-across') ? 1 : 0;
    return { id: Number(found.dataset.id), layer };
  }

  select(pairs) {
    this.selection = pairs;
    this.focused = pairs.at(-1) ?? null;
    this.posted += 1;
    this.drawOverlay();
    this.post({ selection: { scene: this.sceneId, elements: pairs.map((p) => [p[0], p[1]]) } });
  }

  // --- Gestures.

  stagePoint(event) {
    const r = this.board.getBoundingClientRect();
    const z = this.zoom();
    return [(event.clientX - r.left) / z, (event.clientY - r.top) / z];
  }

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
  }

  // A press on an element already selected changes no selection, but the
  // page's event handlers and alignment follow the element pressed.
  focus(picked) {
    if (this.focused && samePair(this.focused, picked)) return;
    this.focused = picked;
    this.post({ eventFocus: { scene: this.sceneId, target: picked } });
  }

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
  }

  begin(gesture, event) {
    // The gesture keeps the pointer when it leaves the frame.
    try {
      event.target.setPointerCapture?.(event.pointerId);
    } catch {
      // a pointer that is gone already ends with its own events
    }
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
  }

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
  }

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
  }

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
  }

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
  }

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
  }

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
  }

  pressRuler(event, axis) {
    const marker = event.target;
    if (!marker.classList?.contains('breakpoint') || !this.entry) return;
    if (event.button === 2) return;
    event.preventDefault();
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
  }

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
  }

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
  }

  release(event) {
    const g = this.gesture;
    if (!g || event.pointerId !== g.pointer) return;
    this.finishGesture();
  }

  // Ends the gesture under way: its command goes out (a press that never
  // moved is a click). Used by flushing too, with the button still down.
  finishGesture() {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.moved) g.finish();
    else g.click?.();
  }

  cancelGesture() {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    if (g.moved) g.undo();
  }

  // A command for the page; the preview stays until the page's answer
  // redraws the scene.
  send(actions) {
    if (actions.length === 0 || !this.entry) return;
    this.post({ command: stageCommand(commandContext(this.entry, this.sync), actions) });
  }

  nudge(dx, dy) {
    const actions = [];
    for (const pair of this.selection) {
      const g = this.geometry(pair);
      if (!g || g.record.locked) continue;
      actions.push(geometryAction(pair, moveChanges(g.stored, dx, dy, g.parent)));
    }
    this.send(actions);
  }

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
  }

  // --- Drawing.

  // The page asks for an element to be drawn on the shown scene.
  drawShape(request) {
    this.cancelDrawing();
    const type = request?.type;
    const tool = request?.shapeId;
    const known = ['rectangle', 'rounded_rectangle', 'ellipse'].includes(type) || (type === 'shape' && typeof request.shapeName === 'string') || (type === 'freeform' && Number.isInteger(tool) && tool >= 590 && tool <= 596);
    if (!known || request.scene !== this.sceneId || !this.entry) return;
    this.cancelGesture();
    this.drawing = new Drawing(this, request);
  }

  cancelDrawing() {
    this.drawing?.remove();
    this.drawing = null;
  }

  // Escape: a freeform with a path so far ends open, anything else is
  // dropped. False when nothing is being drawn.
  escapeDrawing() {
    if (!this.drawing) return false;
    this.drawing.escape();
    return true;
  }

  // A secondary click: what the page's context menu needs to know of the
  // element under the pointer, the selection and the paste point.
  contextMenu(event) {
    event.preventDefault();
    if (!this.entry || this.playing || this.paths.contextMenu(event)) return;
    const picked = this.pick(event.clientX, event.clientY);
    const kind = picked ? this.records.get(key(picked[0], picked[1]))?.record?.k : undefined;
    const z = this.zoom();
    const v = this.viewport;
    const left = v.scrollLeft / z;
    const top = v.scrollTop / z;
    this.post({
      canvasMenu: {
        scene: this.sceneId,
        items: this.selection.map((p) => `${p[0]},${p[1]}`),
        focused: picked,
        x: event.clientX,
        y: event.clientY,
        point: this.stagePoint(event),
        viewport: [left, top, left + v.clientWidth / z, top + v.clientHeight / z],
        image: kind === 0,
        editPath: kind === 9 || kind === 11,
        editText: TEXT_KINDS.has(kind),
      },
    });
  }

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
  }
}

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
    try {
      event.target.setPointerCapture?.(event.pointerId);
    } catch {
      // a pointer that is gone already ends with its own events
    }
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

function place(node, x, y, w, h) {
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

export { CODE };
