// One scene of a document on the page: its element views, the states of
// its timelines, and the slot the document moves and fades in
// transitions. It answers its views' questions (resources, addresses,
// symbols) through its document.

import { channelValue } from './animation.mjs';
import { ElementView, beginFrameWrites, endFrameWrites } from './element_view.mjs';
import { TimelineState } from './timeline.mjs';

export class SceneView {
  constructor(model, doc, index) {
    this.model = model;
    this.doc = doc;
    this.index = index;
    this.layer = model.layer;
    this.threeD = model.t3d;
    this.views = new Map();
    this.timelines = model.timelines.map((t, i) => new TimelineState(t, i, this));
    this.layers = [];
    this.root = new ElementView(model, this, null);
    for (const view of this.root.walk()) if (!view.isScene && !this.views.has(view.id)) this.views.set(view.id, view);
    const slot = document.createElement('div');
    slot.className = model.layer === 1 ? 'ks-slot ks-across' : 'ks-slot';
    slot.dataset.scene = String(model.id);
    // The across-scene layer lies over the scene: the pointer reaches
    // through it but for its elements.
    slot.style.cssText = `position:absolute;left:0;top:0;width:100%;height:100%${model.layer === 1 ? ';pointer-events:none' : ''}`;
    slot.appendChild(this.root.node);
    this.slot = slot;
    this.layout = null;
    this.media = [];
    for (const view of this.views.values()) if (view.media) this.media.push(view.media);
    // The main timeline's change count when it last ran to its end by
    // itself: its media play on past that end.
    this.ranOut = -1;
    this.mediaTime = 0;
    // Whether the scene's time moves for its media, and how fast: what
    // the symbols shown in it play their own media by.
    this.mediaRunning = false;
    this.mediaPace = 1;
  }

  get main() {
    return this.timelines[0];
  }

  // The scene's own time: 0 at the start of its incoming transition, its
  // main timeline's 0 at the transition's end.
  sceneTime() {
    return this.doc.sceneTime(this);
  }

  setLayout(h, v) {
    const key = `${h},${v}`;
    if (this.layout === key) return;
    this.layout = key;
    this.pair = [h, v];
    this.root.setLayout(h, v);
  }

  // Shown again: every timeline from its start, no run-time changes.
  restart() {
    for (const t of this.timelines) t.reset();
    this.root.clearForced();
    for (const view of this.views.values()) if (view.symbol) view.symbol.restart();
    for (const medium of this.media) medium.reset();
    this.ranOut = -1;
    this.mediaTime = 0;
  }

  mediaShown() {
    for (const medium of this.media) medium.show();
  }

  mediaHidden() {
    for (const medium of this.media) medium.hide();
  }

  // Moves the scene's media to its time: they play while the main
  // timeline plays forward, or after it ran to its end by itself, and
  // while the scene's incoming transition draws it (`incoming`, whether
  // the document plays).
  mediaFrame(dt, incoming) {
    const main = this.main;
    const T = this.sceneTime();
    let running;
    let pace = 1;
    if (incoming !== undefined) {
      running = incoming;
      this.mediaTime = T;
    } else if (main.playing) {
      running = !main.backward;
      pace = main.speed;
      this.mediaTime = T;
    } else {
      running = this.ranOut === main.changes;
      this.mediaTime = running ? Math.max(T, this.mediaTime + dt) : T;
    }
    this.mediaAt(this.mediaTime, running, pace);
  }

  // The media at scene time T; a symbol's scene is moved here by its
  // instance's playhead.
  mediaAt(T, running, pace) {
    this.mediaRunning = running;
    this.mediaPace = pace;
    for (const medium of this.media) medium.frame(T, running, pace);
  }

  // The animation layers of the timelines that play here, lowest first:
  // the main timeline, then the others in the order they were started.
  ownLayers(acrossKeys, out) {
    const [h, v] = this.pair;
    const active = this.timelines.filter((t) => t.index === 0 || t.order > 0 || t.changes > 0);
    active.sort((a, b) => a.order - b.order || a.index - b.index);
    for (const t of active) {
      out.push({ animations: t.animations(h, v), time: t.time, acrossKeys });
    }
    return out;
  }

  // Lays the scene out in W × H and writes what changed; `extra` are layers
  // from elsewhere (a scene's timelines over the across-scene layer).
  render(W, H, extra) {
    const layers = this.ownLayers(false, []);
    if (extra) for (const layer of extra) layers.push(layer);
    beginFrameWrites();
    try {
      this.root.render(W, H, layers, W !== this.width || H !== this.height);
    } finally {
      endFrameWrites();
    }
    this.width = W;
    this.height = H;
  }

  // Questions of the element views.
  warn(message) {
    this.doc.warn(message);
  }

  resource(id, kind) {
    return this.doc.top.resource(id, kind);
  }

  imageAddress(resource) {
    return this.doc.top.imageAddress(resource);
  }

  address(file) {
    return this.doc.top.address(file);
  }

  fillAddress(id) {
    const resource = this.resource(id, 0);
    return resource ? this.imageAddress(resource) : null;
  }

  createSymbol(view) {
    return this.doc.createSymbol(view, this);
  }

  channelValue(c, time, style) {
    return channelValue(c, time, staticValueOf(c.channel.key, style.static), (key, value) => style.pixelsOf(key, value));
  }

  // Timelines report here.
  runTrigger(actions, timeline, time) {
    this.doc.runTrigger(actions, this, timeline, time);
  }

  timelineEnded(timeline) {
    if (timeline.index === 0 && !timeline.backward) this.ranOut = timeline.changes;
    this.doc.timelineEnded(this, timeline);
  }

  timelineEvent(timeline, code) {
    this.doc.timelineEvent(this, timeline, code);
  }
}

// Where a position channel of an effect preset starts from when the
// element has no track of its own: its stored place.
function staticValueOf(key, style) {
  switch (key) {
    case 'lt':
    case 'rt':
      return style.r ? style.r.left : null;
    case 'tp':
    case 'b':
      return style.r ? style.r.top : null;
    case 'pos':
      return { x: style.t.tx, y: style.t.ty };
    case 'tZ':
      return { value: style.t.tz, unit: 'px' };
    default:
      return null;
  }
}
