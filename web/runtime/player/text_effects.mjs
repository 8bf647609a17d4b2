// Effects that run over the letters or words of a text: the text is split
// once into spans (".kslu" a letter, ".ksw" a word), and each unit plays
// the effect's tracks delayed by its rank in the chosen order. The box
// itself plays those tracks after the last unit when the effect asks for
// it; the channels a unit cannot show (rotation, highlight) stay on the box.

import { evaluateEasing } from './easing.mjs';
import { colourCss } from './colour.mjs';

// Unicode White_Space, written out: JavaScript's \s holds U+FEFF and lacks
// U+0085, which the model's word counts do not.
const SPACES = /[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/gu;

const LETTERS = 1;
const WORDS = 2;

// Printable ASCII: every character is a letter of its own.
const PLAIN = /^[!-~]*$/;

let graphemes = null;
function letterPieces(word) {
  if (PLAIN.test(word)) return word.split('');
  graphemes ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  const out = [];
  for (const { segment } of graphemes.segment(word)) out.push(segment);
  return out;
}

// The channels a text unit plays; the others act on the box.
export const UNIT_KEYS = new Set(['lt', 'rt', 'tp', 'b', 'pos', 'sX', 'sY', 'skX', 'skY', 'toX', 'toY', 'o', 'd', 'tc', 'fz', 'ls', 'toZ', 'tX', 'tY', 'tZ', 'rX', 'rY', 'sZ']);

// Whether an element may be split: text, box shapes, shapes and
// freeforms, but not the freeform drawings (590 to 592), which hold no text.
export function splittable(kind, shapeType) {
  if (kind === 11) return !(shapeType >= 590 && shapeType <= 592);
  return kind === 4 || kind === 5 || kind === 9;
}

function unitSpan(className, text) {
  const span = document.createElement('span');
  span.className = className;
  // Inline blocks take transforms; the text inside keeps the page's look.
  span.style.display = 'inline-block';
  span.textContent = text;
  return span;
}

function wordNode(word, flags, units) {
  let holder;
  if (flags & WORDS) {
    holder = unitSpan('ksw', '');
    units.words.push(holder);
  } else {
    // Letters alone: the word still breaks as one piece, and a letter's
    // change stays inside its word's box.
    holder = document.createElement('span');
    holder.style.display = 'inline-block';
  }
  if (flags & LETTERS) {
    for (const letter of letterPieces(word)) {
      const span = unitSpan('kslu', letter);
      units.letters.push(span);
      holder.appendChild(span);
    }
  } else {
    holder.textContent = word;
  }
  return holder;
}

// The words and letters of an HTML text, as the effects split it: the
// white-space separated pieces of each text node, and their graphemes.
// The markup is parsed inertly (a template runs nothing).
export function countUnits(html) {
  const template = document.createElement('template');
  template.innerHTML = typeof html === 'string' ? html : '';
  const walker = document.createTreeWalker(template.content, NodeFilter.SHOW_TEXT);
  let words = 0;
  let letters = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (const word of node.data.split(SPACES)) {
      if (word === '') continue;
      words++;
      letters += letterPieces(word).length;
    }
  }
  return { words, letters };
}

// Splits the text nodes under `root` into unit spans (`flags`: 1 letters,
// 2 words, 3 both); white space stays outside them. Gives
// {letters: [span], words: [span]} in document order.
export function splitUnits(root, flags) {
  const units = { letters: [], words: [] };
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node);
  for (const node of texts) {
    const text = node.data;
    const out = document.createDocumentFragment();
    let at = 0;
    SPACES.lastIndex = 0;
    for (let m = SPACES.exec(text); ; m = SPACES.exec(text)) {
      const end = m ? m.index : text.length;
      if (end > at) out.appendChild(wordNode(text.slice(at, end), flags, units));
      if (!m) break;
      out.appendChild(document.createTextNode(m[0]));
      at = m.index + m[0].length;
    }
    node.replaceWith(out);
  }
  return units;
}

// A small seeded generator (mulberry32), so a random order is the same on
// every load.
function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The rank of each of n units for direction `to` (the stored codes: −2
// random, −3 from start, −4 from end, −5 from center, −6 to center, −7
// from position, −8 to position; above −2 random too), `tp` the position as
// a percent of the unit list, `seed` the random order's seed. Units of one
// rank start together. Gives {ranks: Int32Array, m: the largest rank}.
export function unitRanks(n, to, tp, seed) {
  const ranks = new Int32Array(n);
  let m = 0;
  const direction = Number.isInteger(to) ? (to > -2 ? -2 : to) : -3;
  if (direction === -2) {
    const order = Array.from({ length: n }, (_, i) => i);
    const random = seededRandom(seed);
    for (let i = n - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [order[i], order[j]] = [order[j], order[i]];
    }
    order.forEach((unit, rank) => (ranks[unit] = rank));
    return { ranks, m: Math.max(0, n - 1) };
  }
  // Every other order is a distance from a place in the list, maybe reversed.
  let distance;
  let reverse = false;
  switch (direction) {
    case -4:
      distance = (i) => n - 1 - i;
      break;
    case -5:
    case -6:
      // Twice the distance from the middle, halved down: equal distances
      // share a rank for odd and even lengths alike.
      distance = (i) => Math.abs(2 * i - (n - 1)) >> 1;
      reverse = direction === -6;
      break;
    case -7:
    case -8: {
      const percent = Number.isFinite(tp) ? tp : 0;
      const p = Math.min(Math.max(Math.round((percent / 100) * (n - 1)), 0), Math.max(0, n - 1));
      distance = (i) => Math.abs(i - p);
      reverse = direction === -8;
      break;
    }
    default:
      distance = (i) => i;
  }
  for (let i = 0; i < n; i++) {
    ranks[i] = distance(i);
    if (ranks[i] > m) m = ranks[i];
  }
  if (reverse) for (let i = 0; i < n; i++) ranks[i] = m - ranks[i];
  return { ranks, m };
}

// The time the units of a preset spread over: (n − 1) per-unit delays,
// truncated to whole milliseconds as the model counts them. `td` is
// seconds when the preset spans no time (the stored milliseconds with the
// decimal point moved, so moved back the same way), else percent of its
// span `d`.
export function unitSpread(options, n) {
  if (n < 2) return 0;
  const td = Number.isFinite(options.td) ? options.td : 0;
  const d = Number.isFinite(options.d) ? options.d : 0;
  let u;
  if (d === 0) {
    const text = String(td);
    u = text.includes('e') ? td * 1000 : Number(`${text}e3`);
  } else {
    u = (td / 100) * d;
  }
  // A delay too long to count saturates, as the model's end does.
  const g = Math.trunc((n - 1) * u);
  if (Number.isNaN(g) || g <= 0) return 0;
  return Math.min(g, Number.MAX_SAFE_INTEGER);
}

// The delay of each unit: ease(de, rank ÷ m) × g.
export function unitDelays(options, n, seed) {
  const g = unitSpread(options, n);
  const { ranks, m } = unitRanks(n, options.to, options.tp, seed);
  const delays = new Float64Array(n);
  const de = Number.isInteger(options.de) ? options.de : 0;
  for (let i = 0; i < n; i++) delays[i] = m === 0 ? 0 : evaluateEasing(de, ranks[i] / m) * g;
  return { delays, g };
}

const RELATIVE = new Set(['lt', 'rt', 'tp', 'b', 'pos', 'tZ']);

// One unit's look at a moment, reset before its channels are laid over it.
class UnitLook {
  constructor(span) {
    this.span = span;
    this.transformText = '';
    this.opacityText = '';
    this.originText = '';
    this.visibilityText = '';
    this.colourText = '';
    this.sizeText = '';
    this.spacingText = '';
    this.phase = -1;
    this.reset();
  }

  reset() {
    this.tx = 0;
    this.ty = 0;
    this.tz = 0;
    this.rx = 0;
    this.ry = 0;
    this.kx = 0;
    this.ky = 0;
    this.sx = 100;
    this.sy = 100;
    this.sz = 100;
    this.ox = null;
    this.oy = null;
    this.oz = null;
    this.opacity = 100;
    this.display = 1;
    this.colour = null;
    this.size = null;
    this.spacing = null;
  }
}

const px = (n) => `${Math.round(n * 1000) / 1000}px`;
const num = (n) => `${Math.round(n * 100000) / 100000}`;

function transformText(u) {
  let css = '';
  if (u.tz !== 0) css += `translate3d(${px(u.tx)},${px(u.ty)},${px(u.tz)}) `;
  else if (u.tx !== 0 || u.ty !== 0) css += `translate(${px(u.tx)},${px(u.ty)}) `;
  if (u.rx !== 0) css += `rotateX(${num(u.rx)}deg) `;
  if (u.ry !== 0) css += `rotateY(${num(u.ry)}deg) `;
  if (u.kx !== 0) css += `skewX(${num(u.kx)}deg) `;
  if (u.ky !== 0) css += `skewY(${num(u.ky)}deg) `;
  if (u.sz !== 100) css += `scale3d(${num(u.sx / 100)},${num(u.sy / 100)},${num(u.sz / 100)})`;
  else if (u.sx !== 100 || u.sy !== 100) css += `scale(${num(u.sx / 100)},${num(u.sy / 100)})`;
  return css.trimEnd();
}

function lay(u, key, v, origin, pixels) {
  switch (key) {
    case 'lt':
      u.tx += pixels(key, v) - pixels(key, origin);
      break;
    case 'rt':
      u.tx -= pixels(key, v) - pixels(key, origin);
      break;
    case 'tp':
      u.ty += pixels(key, v) - pixels(key, origin);
      break;
    case 'b':
      u.ty -= pixels(key, v) - pixels(key, origin);
      break;
    case 'pos':
      u.tx += v.x - origin.x;
      u.ty += v.y - origin.y;
      break;
    case 'tZ':
      u.tz += v.value - origin.value;
      break;
    case 'tX':
      u.tx += v.value;
      break;
    case 'tY':
      u.ty += v.value;
      break;
    case 'sX':
      u.sx = v.value;
      break;
    case 'sY':
      u.sy = v.value;
      break;
    case 'sZ':
      u.sz = v.value;
      break;
    case 'skX':
      u.kx = v.value;
      break;
    case 'skY':
      u.ky = v.value;
      break;
    case 'rX':
      u.rx = v.value;
      break;
    case 'rY':
      u.ry = v.value;
      break;
    case 'toX':
      u.ox = v.unit === '%' ? v.value : v.value * 100;
      break;
    case 'toY':
      u.oy = v.unit === '%' ? v.value : v.value * 100;
      break;
    case 'toZ':
      u.oz = v.value;
      break;
    case 'o':
      u.opacity = v.value;
      break;
    case 'd':
      u.display = v.value;
      break;
    case 'tc':
      u.colour = colourCss(v);
      break;
    case 'fz':
      u.size = v.value;
      break;
    case 'ls':
      u.spacing = v.value;
      break;
  }
}

function write(u) {
  const style = u.span.style;
  let transform = transformText(u);
  // A unit back at rest keeps a transform: dropping it would lay the whole
  // text out again.
  if (transform === '' && u.transformText !== '') transform = 'translate(0px,0px)';
  if (transform !== u.transformText) style.transform = u.transformText = transform;
  const opacity = u.opacity === 100 ? '' : num(Math.max(0, Math.min(100, u.opacity)) / 100);
  if (opacity !== u.opacityText) style.opacity = u.opacityText = opacity;
  const origin = u.ox === null && u.oy === null && u.oz === null ? '' : `${num(u.ox ?? 50)}% ${num(u.oy ?? 50)}% ${px(u.oz ?? 0)}`;
  if (origin !== u.originText) style.transformOrigin = u.originText = origin;
  // A unit faded out is not painted at all.
  const visibility = u.display === 0 || u.opacity <= 0 ? 'hidden' : '';
  if (visibility !== u.visibilityText) style.visibility = u.visibilityText = visibility;
  const colour = u.colour ?? '';
  if (colour !== u.colourText) style.color = u.colourText = colour;
  const size = u.size === null ? '' : px(u.size);
  if (size !== u.sizeText) style.fontSize = u.sizeText = size;
  const spacing = u.spacing === null ? '' : px(u.spacing);
  if (spacing !== u.spacingText) style.letterSpacing = u.spacingText = spacing;
}

// The units of one element and the text presets that run over them.
export class TextUnits {
  // `units` from splitUnits; `seed` the element's id.
  constructor(units, seed) {
    this.seed = Number.isFinite(seed) ? seed : 0;
    this.lists = { 1: units.letters.map((s) => new UnitLook(s)), 2: units.words.map((s) => new UnitLook(s)) };
    this.touched = new Set();
    this.layers = null;
  }

  count(ta) {
    return this.lists[ta] ? this.lists[ta].length : 0;
  }

  // Delays of a preset's units, kept on the preset's compiled entry.
  bind(entry) {
    const n = this.count(entry.options.ta);
    const seed = (this.seed * 31 + entry.id) | 0;
    const { delays, g } = unitDelays(entry.options, n, seed);
    entry.delays = delays;
    entry.spread = g;
    entry.units = this;
    entry.first = Math.min(...entry.channels.map((c) => c.track.first));
    entry.last = Math.max(...entry.channels.map((c) => c.track.last));
    entry.origins = entry.channels.map((c) => (RELATIVE.has(c.channel.key) ? copyValue(c.track.valueAt(entry.options.t ?? c.track.first)) : null));
  }

  // Plays the text presets of the layers ([{entries, time}]) on the units.
  // `pixels(key, value)` turns a position into pixels of the element's parent.
  play(layers, pixels) {
    const touched = new Set();
    let same = this.layers !== null && this.layers.length === layers.length;
    for (let l = 0; l < layers.length; l++) {
      if (same && this.layers[l] !== layers[l].entries) same = false;
      for (const entry of layers[l].entries) {
        touched.add(entry.options.ta);
        if (entry.units !== this) this.bind(entry);
      }
    }
    this.layers = layers.map((layer) => layer.entries);
    for (const ta of this.touched) if (!touched.has(ta)) for (const u of this.lists[ta]) (u.reset(), write(u), (u.phase = -1));
    this.touched = touched;
    for (const ta of touched) {
      const list = this.lists[ta];
      for (let i = 0; i < list.length; i++) {
        const u = list[i];
        // Before its run or after it a unit holds its look: a unit that
        // stays there under the same presets is not looked at again.
        let phase = 0;
        let active = false;
        for (const { entries, time } of layers) {
          for (const entry of entries) {
            if (entry.options.ta !== ta) continue;
            const local = time - entry.delays[i];
            if (local < entry.first) phase = phase * 3;
            else if (local > entry.last) phase = phase * 3 + 2;
            else active = true;
          }
        }
        if (same && !active && u.phase === phase) continue;
        u.phase = active ? -1 : phase;
        u.reset();
        // Across timelines the later one wins; within one, the presets of a
        // channel take turns as the box's do.
        for (const { entries, time } of layers) {
          for (const group of channelGroups(entries, ta)) {
            const [entry, k] = group.length === 1 ? group[0] : governing(group, time, i);
            const c = entry.channels[k];
            lay(u, c.channel.key, c.track.sample(time - entry.delays[i]), entry.origins[k], pixels);
          }
        }
        write(u);
      }
    }
  }
}

// The [entry, channel index] pairs of a layer's presets over units of kind
// `ta`, grouped by channel in preset order; kept on the list.
function channelGroups(entries, ta) {
  entries.groups ??= {};
  let groups = entries.groups[ta];
  if (groups) return groups;
  const byKey = new Map();
  for (const entry of entries) {
    if (entry.options.ta !== ta) continue;
    entry.channels.forEach((c, k) => {
      if (!byKey.has(c.channel.key)) byKey.set(c.channel.key, []);
      byKey.get(c.channel.key).push([entry, k]);
    });
  }
  return (entries.groups[ta] = [...byKey.values()]);
}

// The pair that governs unit i at T: the last one running, else the one
// that ended latest (the earlier on equal ends), a waiting one only when
// nothing else claims the channel.
function governing(group, T, i) {
  let held = null;
  let heldRank = -1;
  let heldEnd = 0;
  for (const pair of group) {
    const [entry, k] = pair;
    const track = entry.channels[k].track;
    const local = T - entry.delays[i];
    const r = local >= track.first && local <= track.last ? 2 : local > track.last ? 1 : 0;
    const end = track.last + entry.delays[i];
    if (held === null || r === 2 || r > heldRank || (r === 1 && heldRank === 1 && end > heldEnd)) {
      held = pair;
      heldRank = r;
      heldEnd = end;
    }
  }
  return held;
}

function copyValue(value) {
  if (value === null || typeof value !== 'object') return value;
  return 'x' in value ? { x: value.x, y: value.y } : { value: value.value, unit: value.unit };
}
