// Style records of the player document (`rp`: [h, v, record] per layout),
// read into plain groups, and the style of an element in a layout: the base
// layout's record, each group that the layout's own record holds put in
// its place, then the groups its `or` names set back to their defaults.
// The element's `ap` of a layout (media and symbol autoplay) rides along.

import { colourBytes } from './colour.mjs';
import { finite, parseLength } from './numbers.mjs';
import { readPathData } from './path_data.mjs';

const ZERO = Object.freeze({ value: 0, unit: 'px' });

// A length of a position or size: a number is pixels, a text carries its
// unit ("50%", "150a"); missing gives the fallback.
function length(value, fallback = ZERO) {
  if (typeof value === 'number') return Number.isFinite(value) ? { value, unit: 'px' } : fallback;
  const parsed = parseLength(value);
  if (!parsed) return fallback;
  return { value: parsed.value, unit: parsed.unit === '' ? 'px' : parsed.unit };
}

function part(list, index, size, defaults) {
  const p = Array.isArray(list) ? list[index] : undefined;
  if (!Array.isArray(p) || p.length === 0) return defaults;
  const out = defaults.slice();
  for (let i = 0; i < size; i++) out[i] = finite(p[i], defaults[i]);
  return out;
}

function colour(value) {
  return colourBytes(value) ?? [0, 0, 0, 0];
}

function stops(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const stop of list) {
    if (!Array.isArray(stop)) continue;
    out.push({ position: finite(stop[0]), colour: colour(stop.slice(1, 5)) });
  }
  return out;
}

const FILL_TYPES = ['stretch', 'center', 'fit', 'tile', 'fill'];
const RADIAL_SHAPES = ['circle', 'ellipse'];
const RADIAL_SIZES = ['closest-side', 'farthest-side', 'closest-corner', 'farthest-corner'];
const JOINS = new Set(['miter', 'round', 'bevel']);
const CAPS = new Set(['butt', 'round', 'square']);

// Readers of the groups of a style record, by key.
export const GROUPS = {
  r: (v) => ({
    left: length(v[0]),
    top: length(v[1]),
    width: v[2] === null || v[2] === undefined ? null : length(v[2]),
    height: v[3] === null || v[3] === undefined ? null : length(v[3]),
    pin: Number.isInteger(v[4]) && v[4] >= 0 && v[4] <= 3 ? v[4] : 0,
  }),
  t: (v) => {
    const [rx, ry, rz] = part(v, 0, 3, [0, 0, 0]);
    const [sx, sy, sz] = part(v, 1, 3, [100, 100, 100]);
    const [kx, ky] = part(v, 2, 2, [0, 0]);
    const [tx, ty, tz] = part(v, 3, 3, [0, 0, 0]);
    const [ox, oy, oz] = part(v, 4, 3, [50, 50, 0]);
    return { rx, ry, rz, sx, sy, sz, kx, ky, tx, ty, tz, ox, oy, oz };
  },
  f: (v) => {
    switch (v[0]) {
      case 1:
        return { kind: 'solid', colour: colour(v.slice(1, 5)) };
      case 2:
        if (v[1] === 1)
          return {
            kind: 'radial',
            x: finite(v[2], 50),
            y: finite(v[3], 50),
            stops: stops(v[4]),
            shape: RADIAL_SHAPES[v[5]] ?? 'ellipse',
            size: RADIAL_SIZES[v[6]] ?? 'farthest-corner',
          };
        return { kind: 'linear', angle: finite(v[2]), stops: stops(v[3]) };
      case 3:
        if (v.length < 2) return { kind: 'none' };
        return {
          kind: 'image',
          resource: v[1],
          fit: FILL_TYPES[v[2]] ?? 'stretch',
          width: finite(v[3]),
          height: finite(v[4]),
        };
      default:
        return { kind: 'none' };
    }
  },
  l: (v) => {
    if (v[0] === 'none' || typeof v[0] !== 'string' || v.length < 2) return null;
    const mode = Array.isArray(v[8]) ? v[8] : [0];
    return {
      style: v[0],
      width: finite(v[1]),
      colour: colour(v.slice(2, 6)),
      join: JOINS.has(v[6]) ? v[6] : 'miter',
      cap: CAPS.has(v[7]) ? v[7] : 'butt',
      mode: mode[0] === 1 || mode[0] === 2 ? mode[0] : 0,
      modeValue: finite(mode[1]),
    };
  },
  fe: (v) => [
    finite(v[0]),
    finite(v[1]),
    finite(v[2], 100),
    finite(v[3], 100),
    finite(v[4], 100),
    finite(v[5]),
    finite(v[6]),
    finite(v[7]),
  ],
  sh: (v) => ({ blur: finite(v[0]), angle: finite(v[1]), distance: finite(v[2]), colour: colour(v.slice(3, 7)) }),
  lr: (v) => [length(v[0]), length(v[1]), length(v[2]), length(v[3])],
  pso: (v) => ({ x: finite(v[0], 50), y: finite(v[1], 50), z: finite(v[2], 1200) }),
  s: (v) => ({
    type: Number.isInteger(v[0]) ? v[0] : 0,
    // AutoShapes carry adjustments second, freeforms their path.
    adjustments: Array.isArray(v[1]) && !Array.isArray(v[1][0]) ? v[1].map((a) => finite(a)) : null,
    path: readPathData(v[1]),
    endArrow: Number.isInteger(v[2]) ? v[2] : 0,
    endSize: finite(v[3], 4),
    startArrow: Number.isInteger(v[4]) ? v[4] : 0,
    startSize: finite(v[5], 4),
  }),
  txt: (v) => ({
    html: typeof v[0] === 'string' ? v[0] : '',
    fonts: typeof v[1] === 'string' ? v[1] : '',
    size: Number.isFinite(v[2]) ? v[2] : null,
    colour: colourBytes(v[3]),
    highlight: colourBytes(v[4]),
    bold: v[5] === 'bold',
    italic: v[6] === 1,
    underline: v[7] === 1,
    strikeout: v[8] === 1,
    alignH: v[9],
    alignV: v[10],
    lineHeight: Number.isFinite(v[11]) ? v[11] : null,
    indent: Number.isFinite(v[12]) ? v[12] : null,
    wordSpacing: Number.isFinite(v[13]) ? v[13] : null,
    letterSpacing: Number.isFinite(v[14]) ? v[14] : null,
  }),
  ir: (v) => [length(v[0], null), length(v[1], null), length(v[2], null), length(v[3], null)],
  o: (v) => finite(v, 100),
  d: (v) => (v === 0 ? 0 : 1),
  of: (v) => (v === 1 || v === 2 || v === 3 ? v : 0),
  c: (v) => (typeof v === 'string' && v !== '' ? v : 'auto'),
  wc: (v) => {
    if (!Array.isArray(v)) return null;
    if (v[0] === 1) return { kind: 'rect', values: [length(v[1]), length(v[2]), length(v[3]), length(v[4])] };
    if (v[0] === 2) return { kind: 'circle', values: [length(v[1])] };
    if (v[0] === 3) return { kind: 'oval', values: [length(v[1]), length(v[2])] };
    return null;
  },
  cl: (v) => (typeof v === 'string' ? v : ''),
  tl: (v) => (typeof v === 'string' ? v : ''),
  tb: (v) => (Number.isInteger(v) && v >= -1 ? v : null),
};

// The groups a layout may set back to their defaults (`or`), with those
// defaults; every other group is absent when not written.
const DEFAULTS = {
  t: GROUPS.t([]),
  sh: null,
  wc: null,
  o: 100,
  of: 0,
  d: 1,
  cl: '',
  tb: null,
  c: 'auto',
  tl: '',
};

// Keys a style record may hold beside its groups.
export const STYLE_MEMBERS = new Set([...Object.keys(GROUPS), 'ap', 'or']);

function defaultStyle() {
  return {
    r: null,
    t: DEFAULTS.t,
    f: { kind: 'none' },
    l: null,
    fe: null,
    sh: null,
    lr: null,
    pso: null,
    s: null,
    txt: null,
    ir: null,
    o: 100,
    d: 1,
    of: 0,
    c: 'auto',
    wc: null,
    cl: '',
    tl: '',
    tb: null,
    ap: undefined,
  };
}

// Groups of one value; the others are lists.
const SINGLE_VALUES = new Set(['o', 'd', 'of', 'c', 'cl', 'tl', 'tb']);

function apply(style, record) {
  for (const key in record) {
    const read = GROUPS[key];
    if (read) {
      const value = record[key];
      style[key] = read(SINGLE_VALUES.has(key) || Array.isArray(value) ? value : []);
    } else if (key === 'ap' && typeof record.ap === 'boolean') {
      style.ap = record.ap;
    }
  }
}

// The style of an element in layout (h, v) from its `rp` entries.
export function resolveStyle(rp, h, v) {
  const style = defaultStyle();
  if (!Array.isArray(rp)) return style;
  let base = null;
  let own = null;
  for (const entry of rp) {
    if (!Array.isArray(entry) || entry[2] === null || typeof entry[2] !== 'object') continue;
    if (base === null && entry[0] === 0 && entry[1] === 0) base = entry[2];
    if (own === null && entry[0] === h && entry[1] === v) own = entry[2];
  }
  if (base) apply(style, base);
  if (own && own !== base) {
    apply(style, own);
    if (Array.isArray(own.or)) for (const key of own.or) if (key in DEFAULTS) style[key] = DEFAULTS[key];
  }
  return style;
}
