// One channel's segment records, compiled once into arrays and evaluated
// at a time with a cursor (times mostly move forward, so the record of the
// last frame or its neighbour is usually the one wanted).
//
// The value at time T: the last record (in record order) whose `t` is at
// most T; before every record, the first record's start value; while that
// record's transition runs (T < t + d), the blend from its start to its end
// value at the eased progress; after it, its end value. This is the model's
// sampling of the keys the records were made from.

import { colourBytes, interpolateColour } from './colour.mjs';
import { evaluateEasing } from './easing.mjs';
import { compileRoute, sampleRoute } from './motion.mjs';
import { parseLength, roundHalfAway } from './numbers.mjs';
import { blendPaths, matchPoints, readPathData } from './path_data.mjs';

function blend(a, b, e) {
  let r = a + e * (b - a);
  if (Number.isFinite(r)) return r;
  r = a * (1 - e) + b * e;
  if (Number.isFinite(r)) return r;
  return e < 0.5 ? a : b;
}

function readPoint(value) {
  if (!Array.isArray(value)) return null;
  const [x, y] = value;
  return Number.isFinite(x) && Number.isFinite(y) ? [x, y] : null;
}

const readers = {
  number: parseLength,
  colour: colourBytes,
  point: readPoint,
  path: readPathData,
  text: (value) => (value === undefined ? null : value),
};

export class Track {
  // `records` are the channel's segment records; throws a TypeError when
  // they cannot be read in the channel's form.
  constructor(channel, records) {
    if (!Array.isArray(records) || records.length === 0) throw new TypeError('no records');
    const n = records.length;
    const read = readers[channel.form];
    this.channel = channel;
    this.n = n;
    this.t = new Float64Array(n);
    this.d = new Float64Array(n);
    this.es = new Array(n);
    this.s = new Array(n);
    this.e = new Array(n);
    this.orient = new Uint8Array(n);
    this.cursor = 0;
    this.at = NaN;
    this.answer = null;
    for (let i = 0; i < n; i++) {
      const r = records[i];
      if (r === null || typeof r !== 'object' || Array.isArray(r)) throw new TypeError('record');
      if (!Number.isFinite(r.t) || !Number.isFinite(r.d ?? 0)) throw new TypeError('time');
      this.t[i] = r.t;
      this.d[i] = r.d > 0 ? r.d : 0;
      this.es[i] = Number.isInteger(r.es) ? r.es : 0;
      const s = read(r.s);
      const e = read(r.e);
      if (s === null || e === null) throw new TypeError('value');
      this.s[i] = s;
      this.e[i] = e;
      this.orient[i] = r.ao === 1 ? 1 : 0;
    }
    if (channel.form === 'point') this.compileRoutes(records);
    if (channel.form === 'path') this.compileMorphs(records);
    // The time of the first record and the end of the last, for the choice
    // between the tracks of one channel.
    this.first = this.t[0];
    this.last = this.t[n - 1] + this.d[n - 1];
    this.out =
      channel.form === 'colour'
        ? [0, 0, 0, 0]
        : channel.form === 'number'
          ? { value: 0, unit: '' }
          : { x: 0, y: 0, angle: 0, orient: 0 };
    this.morph = null;
  }

  compileRoutes(records) {
    const n = this.n;
    this.routes = new Array(n).fill(null);
    this.angleAfter = new Float64Array(n);
    let angle = 0;
    let firstAngle = null;
    const probe = { x: 0, y: 0, angle: 0 };
    for (let i = 0; i < n; i++) {
      if (this.d[i] > 0) {
        const route = compileRoute(records[i].cp);
        this.routes[i] = route;
        if (route) {
          probe.angle = angle;
          angle = sampleRoute(route, 0, probe).angle;
          if (firstAngle === null) firstAngle = angle;
          angle = sampleRoute(route, 1, probe).angle;
        }
      }
      this.angleAfter[i] = angle;
    }
    this.angleBefore = firstAngle ?? 0;
  }

  compileMorphs(records) {
    this.morphs = new Array(this.n).fill(null);
    for (let i = 0; i < this.n; i++) {
      if (this.d[i] === 0 || records[i].dm === 1) continue;
      const s = this.s[i];
      const e = this.e[i];
      this.morphs[i] = s.points.length === e.points.length ? [s, e] : matchPoints(s, e);
    }
  }

  // The index of the last record whose time is at most T, or -1.
  find(T) {
    const t = this.t;
    const n = this.n;
    let c = this.cursor;
    if (c < n && t[c] <= T && (c + 1 === n || t[c + 1] > T)) return c;
    if (c + 1 < n && t[c + 1] <= T && (c + 2 === n || t[c + 2] > T)) return (this.cursor = c + 1);
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (t[mid] <= T) lo = mid + 1;
      else hi = mid;
    }
    this.cursor = lo > 0 ? lo - 1 : 0;
    return lo - 1;
  }

  // The value at T. Numbers come as {value, unit} records shared between
  // calls (copy what is kept); colours as a shared [r, g, b, a]; points as
  // a shared {x, y, angle, orient}.
  // A track shared by elements animated alike is asked for one time again
  // and again: the last answer stands until the time changes or `forget`.
  valueAt(T) {
    if (T === this.at) return this.answer;
    this.at = T;
    return (this.answer = this.sample(T));
  }

  // For a caller that changed the shared answer.
  forget() {
    this.at = NaN;
  }

  sample(T) {
    const i = this.find(T);
    if (i < 0) return this.edge(0, false);
    if (T < this.t[i] + this.d[i]) {
      const p = evaluateEasing(this.es[i], (T - this.t[i]) / this.d[i]);
      return this.between(i, p);
    }
    return this.edge(i, true);
  }

  edge(i, end) {
    const value = end ? this.e[i] : this.s[i];
    switch (this.channel.form) {
      case 'number':
        return this.number(value.value, value.unit);
      case 'colour':
        return this.copyColour(value);
      case 'point': {
        const out = this.out;
        out.x = value[0];
        out.y = value[1];
        out.angle = end ? this.angleAfter[i] : this.angleBefore;
        out.orient = this.orient[i];
        return out;
      }
      default:
        return value;
    }
  }

  between(i, p) {
    const s = this.s[i];
    const e = this.e[i];
    switch (this.channel.form) {
      case 'number':
        return this.number(blend(s.value, e.value, p), s.unit || e.unit);
      case 'colour':
        return interpolateColour(s, e, p, this.out);
      case 'point': {
        const out = this.out;
        out.orient = this.orient[i];
        const route = this.routes[i];
        const m = p < 0 ? 0 : p > 1 ? 1 : p;
        if (route) return sampleRoute(route, m, out);
        out.x = s[0] + m * (e[0] - s[0]);
        out.y = s[1] + m * (e[1] - s[1]);
        return out;
      }
      case 'path': {
        const pair = this.morphs[i];
        if (!pair) return p >= 1 ? e : s;
        this.morph = blendPaths(pair[0], pair[1], p, this.morph);
        return this.morph;
      }
      default:
        return p >= 1 ? e : s;
    }
  }

  number(value, unit) {
    const out = this.out;
    out.value = this.channel.integer ? roundHalfAway(value) : value;
    out.unit = unit;
    return out;
  }

  copyColour(c) {
    const out = this.out;
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out[3] = c[3];
    return out;
  }
}
