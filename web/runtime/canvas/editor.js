// The stage: the shown scene drawn by the player runtime, the selection
// and its handles, and the gestures that become stage commands. A gesture
// is shown live on the drawing and sent once, when it ends; whatever comes
// back from the document page (a new scene, a refusal) redraws from the
// stage document, so a preview never outlives its gesture. The class holds
// the stage's state and its drawing of the scene; its other methods come
// from one module per concern.

import { CODE } from './kscommon.js';
import { addDocumentStyles } from './local-fonts.js';
import { MotionPathAnchors, PathEditor } from './path-menu.js';
import { TextEditing } from './text-toolbar.js';
import { key, samePair, selectionMethods } from './editor-selection.js';
import { overlayMethods } from './editor-overlay.js';
import { viewMethods } from './editor-view.js';
import { gestureMethods } from './editor-gestures.js';
import { drawingMethods } from './editor-drawing.js';
import { menuMethods } from './editor-menus.js';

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
    // The fitted zoom last reported to the page; null while not fitting.
    this.fitted = null;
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
    this.viewport.addEventListener('scroll', () => {
      this.text.placeToolbar();
      this.followScroll();
    });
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
    this.styles = addDocumentStyles(document, entry);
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
}

// Each concern's methods, laid on the class as its own are: not enumerable.
for (const methods of [selectionMethods, overlayMethods, viewMethods, gestureMethods, drawingMethods, menuMethods]) {
  for (const [name, descriptor] of Object.entries(Object.getOwnPropertyDescriptors(methods))) {
    Object.defineProperty(Stage.prototype, name, { ...descriptor, enumerable: false });
  }
}

export { CODE };
