// The page's nodes of one element (or scene) and their writing. A view
// writes a style property only when its text changed since it last wrote
// it, and an element that nothing animates is written once per layout or
// parent size.

import { bindTextPresets } from './animation.mjs';
import { ElementCalls } from './element_calls.mjs';
import { BORDER_INSIDE, ElementStyle, SVG_KINDS } from './element_style.mjs';
import { NODE_OWNERS } from './events.mjs';
import { MediaView } from './media.mjs';
import { resolveStyle } from './styles.mjs';
import { TextUnits, splitUnits, splittable } from './text_effects.mjs';

const SVG = 'http://www.w3.org/2000/svg';

// Which groups of CSS a channel changes.
const BOX = 1;
const TRANSFORM = 2;
const ORIGIN = 4;
const OPACITY = 8;
const VISIBILITY = 16;
const BACKGROUND = 32;
const BORDER = 64;
const RADIUS = 128;
const FILTER = 256;
const SHADOW = 512;
const CLIP = 1024;
const TEXT = 2048;
const IMAGE = 4096;
const OUTLINE = 8192;
const PERSPECTIVE = 16384;
const MEDIA = 32768;
const ALL = 65535;
// What depends on the box's size.
const SIZED = BOX | CLIP | IMAGE | OUTLINE;
// What moves without a new layout of the box.
const MOTION = TRANSFORM | ORIGIN | OPACITY | VISIBILITY;

const CHANNEL_GROUPS = {
  lt: BOX, rt: BOX, tp: BOX, b: BOX, w: BOX, h: BOX,
  pos: TRANSFORM, sX: TRANSFORM, sY: TRANSFORM, sZ: TRANSFORM, skX: TRANSFORM, skY: TRANSFORM,
  rZ: TRANSFORM, rX: TRANSFORM, rY: TRANSFORM, tX: TRANSFORM, tY: TRANSFORM, tZ: TRANSFORM,
  toX: ORIGIN, toY: ORIGIN, toZ: ORIGIN,
  o: OPACITY, d: VISIBILITY,
  fc: BACKGROUND, ga: BACKGROUND, gX: BACKGROUND, gY: BACKGROUND,
  lw: BORDER | BOX | OUTLINE, lc: BORDER | OUTLINE, da: OUTLINE, do: OUTLINE, ll: OUTLINE,
  tlr: RADIUS, trr: RADIUS, blr: RADIUS, brr: RADIUS,
  fif: FILTER, fhf: FILTER, fcf: FILTER, frf: FILTER, fsf: FILTER, fpf: FILTER, fgf: FILTER, fbf: FILTER,
  shr: SHADOW | FILTER, sha: SHADOW | FILTER, shd: SHADOW | FILTER, shc: SHADOW | FILTER,
  crt: CLIP, crr: CLIP, crb: CLIP, crl: CLIP, cov: CLIP, coc: CLIP, ccr: CLIP,
  tc: TEXT, thc: TEXT, fz: TEXT, ls: TEXT, ws: TEXT, lh: TEXT, ti: TEXT, ts: TEXT,
  iX: IMAGE, iY: IMAGE, iW: IMAGE, iH: IMAGE,
  p: OUTLINE,
  psoX: PERSPECTIVE, psoY: PERSPECTIVE, psoZ: PERSPECTIVE,
  vol: MEDIA,
};

export function channelGroups(animation) {
  if (animation.groups === undefined) {
    let groups = 0;
    for (const c of animation.channels) groups |= CHANNEL_GROUPS[c.channel.key] ?? 0;
    animation.groups = groups;
  }
  return animation.groups;
}

// Values a fresh node has already.
const INITIAL = { transform: 'none', 'transform-origin': '50% 50% 0px' };

const CAMEL_NAMES = new Map();

function camelName(name) {
  let camel = CAMEL_NAMES.get(name);
  if (camel === undefined) CAMEL_NAMES.set(name, (camel = name.replace(/-([a-z])/g, (_, c) => c.toUpperCase())));
  return camel;
}

// The transform and opacity texts of a frame's walk, written in one run
// after it: the page's setters run back to back, not between the walk's
// own work. Nothing reads styles during the walk.
const frameWrites = { depth: 0, n: 0, styles: [], names: [], values: [] };

export function beginFrameWrites() {
  frameWrites.depth++;
}

export function endFrameWrites() {
  if (--frameWrites.depth > 0) return;
  const { styles, names, values, n } = frameWrites;
  frameWrites.n = 0;
  for (let i = 0; i < n; i++) {
    writeMotion(styles[i], names[i], values[i]);
    styles[i] = null;
    values[i] = null;
  }
}

// The named setter costs the page less than setProperty, and a
// written-out one less again than a store under a computed name, which
// sees too many names to stay fast.
function writeMotion(style, name, value) {
  if (value === '') style.removeProperty(name);
  else if (name === 'transform') style.transform = value;
  else style.opacity = value;
}

// Writes style properties and attribute sets of one node, each only when
// it changed.
class Writer {
  // With `gather`, the first write collects its declarations into one
  // text that the page parses once (`pending`, null once written).
  constructor(node, gather = false) {
    this.node = node;
    // The declaration object stays the node's own: read once, not at
    // every write.
    this.style = node.style;
    this.last = new Map();
    this.groups = new Map();
    this.pending = gather ? '' : null;
    this.later = null;
    this.transformText = undefined;
    this.opacityText = undefined;
  }

  set(name, value) {
    if (this.pending === null) {
      const style = this.style;
      if (name[0] === '-') style.setProperty(name, value);
      else style[camelName(name)] = value;
    } else if (INITIAL[name] === value) {
      // The page's own value: nothing to write.
    } else if (/[;{}]/.test(value)) {
      // Not to be spliced into a declaration list: set on its own.
      (this.later ??= []).push([name, value]);
    } else {
      this.pending += `${name}:${value};`;
    }
  }

  // Ends the first write.
  flush() {
    if (this.pending === null) return;
    const text = this.pending;
    this.pending = null;
    if (text !== '') this.style.cssText += text;
    if (this.later) for (const [name, value] of this.later) this.style.setProperty(name, value);
    this.later = null;
  }

  prop(name, value) {
    if (name === 'transform' || name === 'opacity') {
      this.motion(name, value);
      return;
    }
    if (this.last.get(name) === value) return;
    this.last.set(name, value);
    if (value === '') {
      if (this.pending === null) this.style.removeProperty(name);
    } else {
      this.set(name, value);
    }
  }

  // The two that change every frame: their last texts are kept in fields,
  // and during a walk they are written with the frame's other motion.
  motion(name, value) {
    if (name === 'transform') {
      if (this.transformText === value) return;
      this.transformText = value;
    } else {
      if (this.opacityText === value) return;
      this.opacityText = value;
    }
    if (this.pending !== null) {
      if (value !== '') this.set(name, value);
    } else if (frameWrites.depth > 0) {
      const i = frameWrites.n++;
      frameWrites.styles[i] = this.style;
      frameWrites.names[i] = name;
      frameWrites.values[i] = value;
    } else {
      writeMotion(this.style, name, value);
    }
  }

  group(name, pairs) {
    let key = '';
    for (const [p, v] of pairs) key += `${p}:${v};`;
    const held = this.groups.get(name);
    if (held && held.key === key) return;
    if (held) for (const [p] of held.pairs) if (!pairs.some((q) => q[0] === p)) this.style.removeProperty(p);
    for (const [p, v] of pairs) this.set(p, v);
    this.groups.set(name, { key, pairs });
  }

  attr(name, value) {
    const k = `@${name}`;
    if (this.last.get(k) === value) return;
    this.last.set(k, value);
    if (value === null) this.node.removeAttribute(name);
    else this.node.setAttribute(name, value);
  }
}

const TAG = /^[a-zA-Z][a-zA-Z0-9-]*$/;
// Widget addresses that would run script in the page are not loaded.
const SCRIPT_SCHEME = /^\s*(javascript|data|vbscript):/i;

export class ElementView {
  // `host` is the scene view: resources, warnings, symbols.
  constructor(record, host, parent) {
    this.record = record;
    this.host = host;
    this.parent = parent;
    this.kind = record.kind;
    this.id = record.id;
    this.isScene = this.kind === 8;
    this.style = new ElementStyle(this.kind, this.isScene);
    this.forced = null;
    this.calls = null;
    this.pair = [0, 0];
    this.dirty = ALL;
    this.animated = false;
    // The groups of the channels laid over the look last time.
    this.applied = 0;
    this.lastWidth = -1;
    this.lastHeight = -1;
    this.children = [];
    this.symbol = null;
    this.media = null;
    // The letters and words of a text effect, split with the first text.
    this.units = null;
    this.build();
    for (const child of record.elems ?? []) this.children.push(new ElementView(child, host, this));
    for (const child of this.children) (this.content ?? this.node).appendChild(child.node);
  }

  build() {
    const kind = this.kind;
    let node;
    if (kind === 12) {
      const ch = Array.isArray(this.record.ch) ? this.record.ch : [];
      node = document.createElement(typeof ch[0] === 'string' && TAG.test(ch[0]) ? ch[0] : 'div');
      if (typeof ch[1] === 'string') node.innerHTML = ch[1];
    } else {
      node = document.createElement('div');
    }
    node.className = this.isScene ? 'ks-scene' : 'ks-element';
    node.setAttribute('data-id', String(this.id));
    this.node = node;
    NODE_OWNERS.set(node, this);
    this.writer = new Writer(node, true);
    // Written with the first look, in the same text.
    this.writer.pending = `position:absolute;box-sizing:${BORDER_INSIDE.has(kind) ? 'border-box' : 'content-box'};${this.host.threeD ? 'transform-style:preserve-3d;' : ''}`;
    if (kind === 0) this.buildImage();
    if (SVG_KINDS.has(kind)) this.buildShape();
    if (kind === 3) this.buildWidget();
    if (kind === 7) this.symbol = this.host.createSymbol(this);
    if (kind === 1 || kind === 2) this.media = new MediaView(this);
  }

  buildImage() {
    this.node.style.overflow = 'hidden';
    this.setPicture(this.record.rs, false);
  }

  // The picture of an image resource; an inline SVG only where the record
  // asks for it, else an <img> (or a background, as the record says).
  setPicture(id, swapped) {
    const resource = this.host.resource(id, 0);
    const url = resource ? this.host.imageAddress(resource) : null;
    const it = Number.isFinite(this.record.it) ? Math.round(this.record.it) : 0;
    let picture;
    if (it === 2 && !swapped && resource && resource.svg) {
      picture = document.createElement('div');
      picture.innerHTML = resource.svg;
      const svg = picture.querySelector('svg');
      if (svg) {
        svg.setAttribute('width', '100%');
        svg.setAttribute('height', '100%');
        svg.setAttribute('preserveAspectRatio', 'none');
      }
    } else if (it === 1 || it === 2) {
      picture = document.createElement('img');
      picture.alt = '';
      if (url) picture.src = url;
    } else {
      picture = document.createElement('div');
      if (url) {
        picture.style.backgroundImage = `url("${url.replace(/["\\]/g, '\\$&')}")`;
        picture.style.backgroundSize = '100% 100%';
        picture.style.backgroundRepeat = 'no-repeat';
      }
    }
    picture.className = 'ks-picture';
    picture.style.position = 'absolute';
    picture.style.display = 'block';
    if (this.picture) this.picture.node.replaceWith(picture);
    else this.node.appendChild(picture);
    this.picture = new Writer(picture);
    this.swapped = swapped;
    this.dirty |= IMAGE;
  }

  // Shows another image resource (a run-time change).
  setImage(id) {
    if (this.kind !== 0 || !this.host.resource(id, 0)) return;
    this.setPicture(id, true);
  }

  buildShape() {
    const fill = document.createElement('div');
    fill.className = 'ks-fill';
    fill.style.position = 'absolute';
    fill.style.inset = '0';
    this.fill = new Writer(fill);
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('class', 'ks-outline');
    svg.style.position = 'absolute';
    svg.style.left = '0';
    svg.style.top = '0';
    svg.style.overflow = 'visible';
    svg.style.pointerEvents = 'none';
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('fill', 'none');
    svg.appendChild(path);
    this.svg = new Writer(svg);
    this.path = new Writer(path);
    this.arrows = [];
    this.node.appendChild(fill);
    this.node.appendChild(svg);
  }

  buildWidget() {
    const frame = document.createElement('iframe');
    frame.className = 'ks-widget';
    frame.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;border:0';
    const r = this.record;
    // On the stage a widget is project content in the editor's page: it
    // runs sandboxed in an origin of its own, and addresses elsewhere only
    // show themselves.
    const stage = this.host.doc.top.model.canvas === true;
    if (stage) frame.setAttribute('sandbox', 'allow-scripts');
    if (stage && r.HTMLWidgetType !== 2 && r.HTMLWidgetType !== 1 && r.useresource !== true) {
      const note = document.createElement('div');
      note.className = 'ks-widget-address';
      note.style.cssText = 'position:absolute;inset:0;overflow:hidden;font:12px sans-serif;padding:4px;background:#f4f4f4;color:#555';
      note.textContent = typeof r.url === 'string' ? r.url : '';
      this.node.appendChild(note);
      return;
    }
    if (r.HTMLWidgetType === 2) {
      frame.srcdoc = typeof r.srcdoc === 'string' ? r.srcdoc : '';
    } else if (r.HTMLWidgetType === 1 || r.useresource === true) {
      const resource = this.host.resource(r.rs, 7);
      if (resource) frame.src = this.host.address(resource.file);
    } else if (typeof r.url === 'string' && r.url !== '' && !SCRIPT_SCHEME.test(r.url)) {
      frame.src = r.url;
    }
    this.node.appendChild(frame);
  }

  ensureText() {
    if (this.text) return;
    const block = document.createElement('div');
    block.className = 'ks-text';
    block.style.cssText = 'position:absolute;inset:0;display:flex;flex-direction:column;overflow-wrap:break-word';
    const inner = document.createElement('div');
    inner.className = 'ks-html';
    block.appendChild(inner);
    this.node.appendChild(block);
    this.text = new Writer(block);
    this.html = new Writer(inner);
    this.htmlText = null;
  }

  // The static style of the layout (h, v).
  setLayout(h, v) {
    this.pair = [h, v];
    this.restyle();
    this.dirty = ALL;
    for (const child of this.children) child.setLayout(h, v);
    if (this.symbol) this.symbol.markLayout();
  }

  restyle() {
    const resolved = resolveStyle(this.record.rp, this.pair[0], this.pair[1]);
    this.style.setStyle(this.calls ? this.calls.patchStatic(resolved) : resolved);
  }

  // A run-time change: `change(calls)` sets members of the element's
  // ElementCalls and answers whether it took.
  change(change) {
    const calls = this.calls ?? new ElementCalls();
    if (!change(calls)) return false;
    this.calls = calls;
    this.restyle();
    this.dirty = ALL;
    return true;
  }

  setForcedVisible(visible) {
    this.forced = visible;
    this.dirty |= VISIBILITY;
  }

  clearForced() {
    this.forced = null;
    this.dirty |= VISIBILITY;
    if (this.calls) {
      this.calls = null;
      this.restyle();
      this.dirty = ALL;
    }
    if (this.swapped) this.setPicture(this.record.rs, false);
    for (const child of this.children) child.clearForced();
  }

  visible() {
    return this.forced !== null ? this.forced : !this.style.hidden();
  }

  // Lays the element out in its parent's content box (W × H) and writes
  // what changed. `layers` are the animations that apply, lowest first:
  // [{animations: Map, time}] looked up by `key`.
  render(W, H, layers, parentResized) {
    const style = this.style;
    let groups = this.dirty;
    let animated = false;
    let channels = 0;
    // The one layer that animates the element, when only one does.
    let only = null;
    let onlyLayer = null;
    let textLayers = null;
    if (this.record.taf && this.units === null) this.prepareUnits();
    for (let i = 0; i < layers.length; i++) {
      const animation = layers[i].animations.get(layers[i].acrossKeys ? this.acrossKey : this.plainKey);
      if (animation && !animation.bound) bindTextPresets(animation, (ta) => (this.units ? this.units.count(ta) : 0));
      if (animation && animation.text.length > 0) (textLayers ??= []).push({ entries: animation.text, time: layers[i].time });
      if (animation && animation.channels.length > 0) {
        channels |= channelGroups(animation);
        only = animated ? null : animation;
        onlyLayer = layers[i];
        animated = true;
      }
    }
    groups |= channels;
    if (parentResized) groups |= SIZED;
    if (this.animated && !animated) groups = ALL;
    this.animated = animated;
    if ((groups & ~MOTION) === 0 && (this.applied & ~MOTION) === 0 && groups !== 0) {
      // Only the transform, opacity or display change: the box stays.
      style.resetMotion();
      if (only) this.applyAnimation(only, onlyLayer.time);
      else for (let i = 0; i < layers.length; i++) this.applyLayer(layers[i]);
      style.fresh = false;
      this.applied = channels;
      this.write(groups);
    } else if (groups !== 0) {
      this.applied = channels;
      if (!style.fresh) style.reset();
      if (animated) for (let i = 0; i < layers.length; i++) this.applyLayer(layers[i]);
      if (this.calls) this.calls.apply(style);
      style.layout(W, H);
      if (style.width !== this.lastWidth || style.height !== this.lastHeight) groups |= SIZED;
      this.write(groups);
    }
    const resized = style.width !== this.lastWidth || style.height !== this.lastHeight;
    this.lastWidth = style.width;
    this.lastHeight = style.height;
    this.dirty = 0;
    if (this.units && (textLayers || this.units.touched.size > 0)) this.units.play(textLayers ?? [], (key, value) => style.pixelsOf(key, value));
    for (let i = 0; i < this.children.length; i++) this.children[i].render(style.width, style.height, layers, resized);
    if (this.symbol) this.symbol.render(style.width, style.height);
  }

  applyLayer(layer) {
    const animation = layer.animations.get(layer.acrossKeys ? this.acrossKey : this.plainKey);
    if (animation) this.applyAnimation(animation, layer.time);
  }

  applyAnimation(animation, time) {
    const style = this.style;
    const channels = animation.channels;
    for (let i = 0; i < channels.length; i++) {
      const c = channels[i];
      const value = c.direct ? c.direct.valueAt(time) : this.host.channelValue(c, time, style);
      if (value !== null && value !== undefined) style.apply(c.channel.key, value);
    }
  }

  write(groups) {
    const s = this.style;
    const w = this.writer;
    if (groups & BOX) w.group('box', s.boxCss());
    if (groups & TRANSFORM) w.prop('transform', s.transformCss());
    if (groups & ORIGIN) w.prop('transform-origin', s.originCss());
    if (groups & OPACITY) w.prop('opacity', s.opacityCss());
    if (groups & VISIBILITY) {
      const shown = this.visible();
      w.prop('visibility', shown ? '' : 'hidden');
      w.prop('pointer-events', shown ? (this.host.layer === 1 && !this.isScene ? 'auto' : '') : 'none');
    }
    const fillTarget = this.fill ?? w;
    if (groups & BACKGROUND) fillTarget.group('background', s.backgroundCss((id) => this.host.fillAddress(id)));
    if (groups & BORDER) w.group('border', s.borderCss());
    if (groups & RADIUS) w.group('radius', s.radiusCss());
    if (groups & FILTER) w.prop('filter', s.filterCss());
    if (groups & SHADOW) w.prop('box-shadow', s.boxShadowCss());
    if (groups & CLIP) w.prop('clip-path', s.clipCss());
    if (groups === ALL) {
      w.prop('overflow', this.kind === 0 ? 'hidden' : s.overflowCss());
      w.prop('cursor', s.static.c === 'auto' ? '' : s.static.c);
      w.attr('class', [this.isScene ? 'ks-scene' : 'ks-element', s.static.cl].filter(Boolean).join(' '));
      w.attr('title', s.static.tl === '' ? null : s.static.tl);
      w.attr('tabindex', s.static.tb === null ? null : String(s.static.tb));
    }
    if (this.isScene && groups & PERSPECTIVE) w.group('perspective', this.host.threeD ? s.perspectiveCss() : []);
    if (groups & TEXT) this.writeText();
    if (this.picture && groups & IMAGE) this.writeImage();
    if (this.fill && groups & (OUTLINE | BACKGROUND | BORDER)) this.writeOutline();
    w.flush();
  }

  // Splits the text into the units its effects play (`taf`: 1 letters,
  // 2 words), once, before the first frame counts them.
  prepareUnits() {
    const flags = this.record.taf & 3;
    const shape = this.style.static.s;
    if (!flags || !splittable(this.kind, shape ? shape.type : 0) || !this.style.static.txt) {
      this.units = false;
      return;
    }
    this.ensureText();
    this.htmlText = this.style.html;
    this.html.node.innerHTML = this.htmlText;
    this.units = new TextUnits(splitUnits(this.html.node, flags), this.id);
  }

  writeText() {
    const css = this.style.textCss();
    if (!css && !this.text) return;
    this.ensureText();
    this.text.group('text', css ?? []);
    this.html.prop('background-color', this.style.highlightCss());
    const html = this.style.html;
    if (html !== this.htmlText) {
      this.htmlText = html;
      this.html.node.innerHTML = html;
      // A text changed by its track: the effects play over its new units
      // (the box keeps the run it was given for the first).
      if (this.units) this.units = new TextUnits(splitUnits(this.html.node, this.record.taf & 3), this.id);
    }
  }

  writeImage() {
    const [x, y, w, h] = this.style.imagePlace();
    this.picture.group('place', [
      ['left', `${x}px`],
      ['top', `${y}px`],
      ['width', `${w}px`],
      ['height', `${h}px`],
    ]);
  }

  writeOutline() {
    const s = this.style;
    const { d, arrows } = s.outline();
    this.fill.prop('clip-path', d === '' ? 'inset(50%)' : `path("${d}")`);
    this.svg.attr('width', String(Math.max(0, s.width)));
    this.svg.attr('height', String(Math.max(0, s.height)));
    const stroke = s.stroke();
    const p = this.path;
    p.attr('d', d);
    p.attr('stroke', stroke ? stroke.colour : 'none');
    p.attr('stroke-width', stroke ? String(stroke.width) : null);
    p.attr('stroke-linejoin', stroke ? stroke.join : null);
    p.attr('stroke-linecap', stroke ? stroke.cap : null);
    p.attr('stroke-dasharray', stroke && stroke.dash ? stroke.dash : null);
    p.attr('stroke-dashoffset', stroke && stroke.offset !== '0' ? stroke.offset : null);
    p.attr('pathLength', stroke && stroke.partial ? '100' : null);
    while (this.arrows.length > arrows.length) this.arrows.pop().node.remove();
    arrows.forEach((arrow, i) => {
      let a = this.arrows[i];
      if (!a) {
        a = new Writer(document.createElementNS(SVG, 'path'));
        this.svg.node.appendChild(a.node);
        this.arrows.push(a);
      }
      a.attr('d', arrow.d);
      a.attr('fill', arrow.filled && stroke ? stroke.colour : 'none');
      a.attr('stroke', stroke ? stroke.colour : 'none');
      a.attr('stroke-width', stroke ? String(stroke.width) : null);
      a.attr('stroke-linejoin', 'miter');
    });
  }

  // How timelines name the element: its id (the scene itself "s"), and
  // for an element of the across-scene layer in a scene's timeline "a<id>".
  get plainKey() {
    return this.isScene ? 's' : this.id;
  }

  get acrossKey() {
    return this.isScene ? null : `a${this.id}`;
  }

  // Every view of the element tree, parents first.
  *walk() {
    yield this;
    for (const child of this.children) yield* child.walk();
  }
}
