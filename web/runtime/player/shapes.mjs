// The outlines of the 42 AutoShapes of the shape library, drawn in the
// box's pixels from the shape code and its adjustments (fractions of the
// box, as the library's defaults are; a callout's tail tip may lie outside
// the box), and the arrow heads of freeform lines. Outlines are path data
// ({points, width, height}, each point [x, y, x1, y1, x2, y2, flag]), the
// form freeforms carry, so that one drawing routine serves both and the
// stage can turn an outline into a freeform as it is drawn.

const KAPPA = 0.5522847498307936;

const DEFAULTS = {
  12: [0.5],
  13: [-1, 2],
  14: [-1, 2],
  15: [0.5, 0.5],
  16: [0.5, 0.5],
  17: [0.5, 0.5],
  18: [0.5, 0.5],
  19: [-1, 1.5],
  20: [0.5],
  25: [0.5, 0.5],
  26: [0.5, 0.5],
  27: [0.75, 0.25, 0.6, 0.35],
  28: [0.4, 0.3, 0.75, 0.55],
  29: [0.2, 0.25, 0.4, 0.35],
  30: [0.4, 0.3, 0.25, 0.45],
  31: [0.25, 0.5],
  32: [0.25],
  33: [0.5],
  53: [0.5],
  57: [0.3],
  61: [0.5],
  73: [0.25],
  75: [0.2, 0],
  81: [0.5],
  82: [0.5],
  83: [0.5],
  85: [0.5],
  89: [0.5],
  101: [0.5],
};

const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);

// A builder of subpaths: straight lines and cubics in pixels.
class Outline {
  constructor(w, h) {
    this.points = [];
    this.width = w;
    this.height = h;
  }

  move(x, y) {
    this.close();
    this.points.push([x, y, x, y, x, y, 1]);
    this.open = this.points.length - 1;
    return this;
  }

  line(x, y) {
    this.points.push([x, y, x, y, x, y, 0]);
    return this;
  }

  curve(x1, y1, x2, y2, x, y) {
    const last = this.points[this.points.length - 1];
    last[4] = x1;
    last[5] = y1;
    this.points.push([x, y, x2, y2, x, y, 0]);
    return this;
  }

  // A quarter of an ellipse around (cx, cy) from angle a (0 right, 90
  // down) to a ± 90, in the turning direction of `sweep` (1 or -1).
  quarter(cx, cy, rx, ry, a, sweep) {
    const r = (deg) => (deg * Math.PI) / 180;
    const b = a + 90 * sweep;
    const [ca, sa, cb, sb] = [Math.cos(r(a)), Math.sin(r(a)), Math.cos(r(b)), Math.sin(r(b))];
    const k = KAPPA * sweep;
    return this.curve(
      cx + rx * (ca - k * sa),
      cy + ry * (sa + k * ca),
      cx + rx * (cb + k * sb),
      cy + ry * (sb - k * cb),
      cx + rx * cb,
      cy + ry * sb,
    );
  }

  polygon(list) {
    this.move(list[0][0], list[0][1]);
    for (let i = 1; i < list.length; i++) this.line(list[i][0], list[i][1]);
    return this.close();
  }

  // Closes the open subpath: its last point joins the first straight.
  close() {
    if (this.open === undefined) return this;
    const first = this.points[this.open];
    const last = this.points[this.points.length - 1];
    if (last !== first) {
      if (last[0] === first[0] && last[1] === first[1] && this.points.length - this.open > 1) {
        // A last point on the first one: the first takes its incoming handle.
        first[2] = last[2];
        first[3] = last[3];
        this.points.pop();
        this.points[this.points.length - 1][6] = this.points.length - 1 === this.open ? 1 : 2;
        if (this.points.length - 1 !== this.open) this.points[this.points.length - 1][6] = 2;
      } else {
        last[6] = 2;
      }
    }
    this.open = undefined;
    return this;
  }

  done() {
    this.close();
    return { points: this.points, width: this.width, height: this.height };
  }
}

function ellipse(o, cx, cy, rx, ry) {
  o.move(cx + rx, cy);
  for (let i = 0; i < 4; i++) o.quarter(cx, cy, rx, ry, i * 90, 1);
  return o.close();
}

function roundedRect(o, x, y, w, h, r) {
  r = Math.max(0, Math.min(r, w / 2, h / 2));
  if (r === 0) return o.polygon([[x, y], [x + w, y], [x + w, y + h], [x, y + h]]);
  o.move(x + r, y).line(x + w - r, y).quarter(x + w - r, y + r, r, r, 270, 1);
  o.line(x + w, y + h - r).quarter(x + w - r, y + h - r, r, r, 0, 1);
  o.line(x + r, y + h).quarter(x + r, y + h - r, r, r, 90, 1);
  o.line(x, y + r).quarter(x + r, y + r, r, r, 180, 1);
  return o.close();
}

function star(o, w, h, count, a) {
  const base = { 4: 0.76, 5: 0.764, 6: 1.155, 8: 1.4, 12: 1.6, 24: 1.7 }[count];
  const inner = Math.min(0.95, Math.max(0.05, a * base));
  const list = [];
  for (let i = 0; i < count * 2; i++) {
    const angle = -Math.PI / 2 + (i * Math.PI) / count;
    const r = i % 2 === 0 ? 1 : inner;
    list.push([w / 2 + (w / 2) * r * Math.cos(angle), h / 2 + (h / 2) * r * Math.sin(angle)]);
  }
  return o.polygon(list);
}

function regular(o, w, h, sides, start) {
  const list = [];
  for (let i = 0; i < sides; i++) {
    const angle = start + (i * 2 * Math.PI) / sides;
    list.push([w / 2 + (w / 2) * Math.cos(angle), h / 2 + (h / 2) * Math.sin(angle)]);
  }
  return o.polygon(list);
}

// A block arrow along +x in a box of length L and thickness T, mapped by
// `map` into the box; `two` puts a head at both ends.
function blockArrow(o, L, T, shaft, head, two, map) {
  const s = clamp01(shaft) * T;
  const hl = Math.min(L / (two ? 2 : 1), Math.max(0, head) * T);
  const y0 = (T - s) / 2;
  const y1 = (T + s) / 2;
  const list = two
    ? [[0, T / 2], [hl, 0], [hl, y0], [L - hl, y0], [L - hl, 0], [L, T / 2], [L - hl, T], [L - hl, y1], [hl, y1], [hl, T]]
    : [[0, y0], [L - hl, y0], [L - hl, 0], [L, T / 2], [L - hl, T], [L - hl, y1], [0, y1]];
  return o.polygon(list.map(map));
}

// A box with an arrow pointing out of it along +x: the box spans the
// length up to `edge`, the head starts at `headAt`; `shaft` and `head` are
// half thicknesses, fractions of the box's thickness.
function arrowCallout(o, L, T, headAt, shaft, edge, head, map) {
  const e = clamp01(edge) * L;
  const b = Math.max(e, clamp01(headAt) * L);
  const s = clamp01(shaft) * T;
  const k = Math.max(s, clamp01(head) * T);
  const c = T / 2;
  const list = [[0, 0], [e, 0], [e, c - s], [b, c - s], [b, c - k], [L, c], [b, c + k], [b, c + s], [e, c + s], [e, T], [0, T]];
  return o.polygon(list.map(map));
}

// The point of a callout's tail: adjustments give it relative to the box
// centre in half sizes (-1 the left or top edge, 2 beyond the far edge).
function tail(w, h, ax, ay) {
  return [w / 2 + (ax * w) / 2, h / 2 + (ay * h) / 2];
}

// A rounded box, clockwise from the top left, with the tail of a callout
// let out of the side it points past (a fifth of that side wide).
function callout(o, w, h, ax, ay, radius) {
  const [tx, ty] = tail(w, h, ax, ay);
  const r = Math.max(0, Math.min(radius, w / 2, h / 2));
  const inside = tx >= 0 && tx <= w && ty >= 0 && ty <= h;
  const dx = (tx - w / 2) / (w || 1);
  const dy = (ty - h / 2) / (h || 1);
  const side = inside ? null : Math.abs(dy) >= Math.abs(dx) ? (dy > 0 ? 'bottom' : 'top') : dx > 0 ? 'right' : 'left';
  const spot = (from, to, at, half) => Math.max(from + half, Math.min(to - half, at));
  const tailOn = (name, along, length, point) => {
    if (side !== name) return;
    const half = length * 0.1;
    const centre = spot(r, length - r, along, half);
    for (const [offset, tip] of [[-half, false], [0, true], [half, false]])
      o.line(...(tip ? [tx, ty] : point(centre + offset)));
  };
  o.move(r, 0);
  tailOn('top', (w / 2 + tx) / 2, w, (x) => [x, 0]);
  o.line(w - r, 0);
  if (r > 0) o.quarter(w - r, r, r, r, 270, 1);
  tailOn('right', (h / 2 + ty) / 2, h, (y) => [w, y]);
  o.line(w, h - r);
  if (r > 0) o.quarter(w - r, h - r, r, r, 0, 1);
  tailOn('bottom', w - (w / 2 + tx) / 2, w, (x) => [w - x, h]);
  o.line(r, h);
  if (r > 0) o.quarter(r, h - r, r, r, 90, 1);
  tailOn('left', h - (h / 2 + ty) / 2, h, (y) => [0, h - y]);
  o.line(0, r);
  if (r > 0) o.quarter(r, r, r, r, 180, 1);
  return o.close();
}

// Cubics along an ellipse from angle a0 to a1 (radians, a1 > a0), in
// pieces of at most a quarter turn.
function arc(o, cx, cy, rx, ry, a0, a1) {
  const pieces = Math.max(1, Math.ceil((a1 - a0) / (Math.PI / 2) - 1e-9));
  const step = (a1 - a0) / pieces;
  const k = (4 / 3) * Math.tan(step / 4);
  for (let i = 0; i < pieces; i++) {
    const s = a0 + i * step;
    const e = s + step;
    o.curve(
      cx + rx * (Math.cos(s) - k * Math.sin(s)),
      cy + ry * (Math.sin(s) + k * Math.cos(s)),
      cx + rx * (Math.cos(e) + k * Math.sin(e)),
      cy + ry * (Math.sin(e) - k * Math.cos(e)),
      cx + rx * Math.cos(e),
      cy + ry * Math.sin(e),
    );
  }
  return o;
}

function ovalCallout(o, w, h, ax, ay) {
  const [tx, ty] = tail(w, h, ax, ay);
  const rx = w / 2;
  const ry = h / 2;
  const nx = (tx - rx) / (rx || 1);
  const ny = (ty - ry) / (ry || 1);
  if (nx * nx + ny * ny <= 1) return ellipse(o, rx, ry, rx, ry);
  const angle = Math.atan2(ny, nx);
  const from = angle + 0.25;
  o.move(rx + rx * Math.cos(from), ry + ry * Math.sin(from));
  arc(o, rx, ry, rx, ry, from, from + 2 * Math.PI - 0.5);
  o.line(tx, ty);
  return o.close();
}

const identity = ([x, y]) => [x, y];

const builders = {
  11: (o, w, h) => o.polygon([[0, 0], [w, 0], [w, h], [0, h]]),
  12: (o, w, h, a) => roundedRect(o, 0, 0, w, h, (clamp01(a[0]) * Math.min(w, h)) / 2),
  13: (o, w, h, a) => callout(o, w, h, a[0], a[1], 0),
  14: (o, w, h, a) => callout(o, w, h, a[0], a[1], Math.min(w, h) * 0.15),
  15: (o, w, h, a) => blockArrow(o, w, h, a[0], a[1], false, identity),
  16: (o, w, h, a) => blockArrow(o, w, h, a[0], a[1], false, ([x, y]) => [w - x, y]),
  17: (o, w, h, a) => blockArrow(o, h, w, a[0], a[1], false, ([x, y]) => [y, h - x]),
  18: (o, w, h, a) => blockArrow(o, h, w, a[0], a[1], false, ([x, y]) => [y, x]),
  19: (o, w, h, a) => ovalCallout(o, w, h, a[0], a[1]),
  20: (o, w, h, a) => {
    const i = (clamp01(a[0]) * Math.min(w, h)) / 2;
    return o.polygon([[i, 0], [w - i, 0], [w - i, i], [w, i], [w, h - i], [w - i, h - i], [w - i, h], [i, h], [i, h - i], [0, h - i], [0, i], [i, i]]);
  },
  21: (o, w, h) => ellipse(o, w / 2, h / 2, w / 2, h / 2),
  22: (o, w, h) => o.polygon([[w / 2, 0], [w, h / 2], [w / 2, h], [0, h / 2]]),
  25: (o, w, h, a) => blockArrow(o, w, h, a[0], a[1], true, identity),
  26: (o, w, h, a) => blockArrow(o, h, w, a[0], a[1], true, ([x, y]) => [y, x]),
  27: (o, w, h, a) => arrowCallout(o, w, h, a[0], a[1], a[2], a[3], identity),
  28: (o, w, h, a) => arrowCallout(o, h, w, a[2], a[1], a[3], a[0], ([x, y]) => [y, x]),
  29: (o, w, h, a) => arrowCallout(o, w, h, 1 - a[0], a[1], 1 - a[2], a[3], ([x, y]) => [w - x, y]),
  30: (o, w, h, a) => arrowCallout(o, h, w, 1 - a[2], a[1], 1 - a[3], a[0], ([x, y]) => [y, h - x]),
  31: (o, w, h, a) => {
    const s = clamp01(a[1]) * h;
    const hl = Math.min(w, h / 2);
    const n = Math.min(w - hl, clamp01(a[0]) * Math.min(w, h));
    const y0 = (h - s) / 2;
    const y1 = (h + s) / 2;
    return o.polygon([[0, y0], [w - hl, y0], [w - hl, 0], [w, h / 2], [w - hl, h], [w - hl, y1], [0, y1], [n, h / 2]]);
  },
  32: (o, w, h, a) => {
    const d = clamp01(a[0]) * w;
    return o.polygon([[0, 0], [w - d, 0], [w, h / 2], [w - d, h], [0, h], [d, h / 2]]);
  },
  33: (o, w, h, a) => o.polygon([[clamp01(a[0]) * w, 0], [w, h], [0, h]]),
  34: (o, w, h) => o.polygon([[0, 0], [w, h], [0, h]]),
  35: (o, w, h) => o.polygon([[w * 0.2, 0], [w, 0], [w * 0.8, h], [0, h]]),
  41: (o, w, h) => regular(o, w, h, 5, -Math.PI / 2),
  42: (o, w, h) => o.polygon([[w * 0.25, 0], [w * 0.75, 0], [w, h / 2], [w * 0.75, h], [w * 0.25, h], [0, h / 2]]),
  44: (o, w, h) => {
    const x = w * 0.2929;
    const y = h * 0.2929;
    return o.polygon([[x, 0], [w - x, 0], [w, y], [w, h - y], [w - x, h], [x, h], [0, h - y], [0, y]]);
  },
  53: (o, w, h, a) => {
    const r = (clamp01(a[0]) * Math.min(w, h)) / 2;
    o.move(r, 0).line(w - r, 0).quarter(w, 0, r, r, 180, -1);
    o.line(w, h - r).quarter(w, h, r, r, 270, -1);
    o.line(r, h).quarter(0, h, r, r, 0, -1);
    o.line(0, r).quarter(0, 0, r, r, 90, -1);
    return o.close();
  },
  56: (o, w, h) => {
    o.move(w / 2, h * 0.25);
    o.curve(w * 0.5, h * 0.05, w * 0.15, -h * 0.05, w * 0.04, h * 0.2);
    o.curve(-w * 0.08, h * 0.4, w * 0.2, h * 0.7, w / 2, h);
    o.curve(w * 0.8, h * 0.7, w * 1.08, h * 0.4, w * 0.96, h * 0.2);
    o.curve(w * 0.85, -h * 0.05, w * 0.5, h * 0.05, w / 2, h * 0.25);
    return o.close();
  },
  57: (o, w, h, a) => {
    const t = clamp01(a[0]);
    // The outer half ellipse on the left, the inner one bowing the same way.
    o.move(w, 0);
    o.curve(w - w * (1 + KAPPA) * 0.5, 0, 0, h / 2 - (h / 2) * KAPPA, 0, h / 2);
    o.curve(0, h / 2 + (h / 2) * KAPPA, w - w * (1 + KAPPA) * 0.5, h, w, h);
    const inner = w * t;
    o.curve(w - inner * KAPPA * 1.6, h, w - inner, h / 2 + (h / 2) * KAPPA, w - inner, h / 2);
    o.curve(w - inner, h / 2 - (h / 2) * KAPPA, w - inner * KAPPA * 1.6, 0, w, 0);
    return o.close();
  },
  61: (o, w, h, a) => {
    const i = (clamp01(a[0]) * w) / 2;
    return o.polygon([[i, 0], [w - i, 0], [w, h], [0, h]]);
  },
  69: (o, w, h) => o.polygon([[0, 0], [w, 0], [w, h * 0.8], [w / 2, h], [0, h * 0.8]]),
  71: (o, w, h) => {
    o.move(w * 0.17, 0).line(w * 0.83, 0);
    o.curve(w * 0.83 + w * 0.17 * KAPPA * 1.2, 0, w, h * 0.25, w, h / 2);
    o.curve(w, h * 0.75, w * 0.83 + w * 0.17 * KAPPA * 1.2, h, w * 0.83, h);
    o.line(w * 0.17, h).line(0, h / 2);
    return o.close();
  },
  72: (o, w, h) => o.polygon([[w * 0.2, 0], [w, 0], [w, h], [0, h], [0, h * 0.2]]),
  73: (o, w, h, a) => {
    const d = clamp01(a[0]) * w;
    return o.polygon([[0, 0], [w - d, 0], [w, h / 2], [w - d, h], [0, h]]);
  },
  74: (o, w, h) => {
    const r = w / 6;
    o.move(r, 0).line(w, 0);
    o.curve(w - r * KAPPA * 1.6, h * 0.25, w - r * KAPPA * 1.6, h * 0.75, w, h);
    o.line(r, h);
    o.curve(r - r * KAPPA * 1.6, h * 0.75, r - r * KAPPA * 1.6, h * 0.25, r, 0);
    return o.close();
  },
  75: (o, w, h, a) => {
    const amp = clamp01(a[0]) * h * 0.5;
    const shift = Math.max(-1, Math.min(1, a[1] ?? 0)) * w * 0.1;
    const top = amp;
    const bottom = h - amp;
    o.move(shift > 0 ? shift : 0, top);
    o.curve(w * 0.33 + shift, top - 2 * amp, w * 0.66 + shift, top + 2 * amp, w + (shift < 0 ? shift : 0), top);
    o.line(w - (shift > 0 ? shift : 0), bottom);
    o.curve(w * 0.66 - shift, bottom + 2 * amp, w * 0.33 - shift, bottom - 2 * amp, shift < 0 ? -shift : 0, bottom);
    return o.close();
  },
  81: (o, w, h, a) => star(o, w, h, 4, a[0]),
  82: (o, w, h, a) => star(o, w, h, 5, a[0]),
  83: (o, w, h, a) => star(o, w, h, 6, a[0]),
  85: (o, w, h, a) => star(o, w, h, 8, a[0]),
  89: (o, w, h, a) => star(o, w, h, 12, a[0]),
  101: (o, w, h, a) => star(o, w, h, 24, a[0]),
};

export const SHAPE_TYPES = Object.keys(builders).map(Number);

// The outline of an AutoShape in a box of w × h pixels; an unknown code
// draws the box's rectangle.
export function shapeOutline(type, adjustments, w, h) {
  const defaults = DEFAULTS[type] ?? [];
  const a = defaults.map((d, i) => (Array.isArray(adjustments) && Number.isFinite(adjustments[i]) ? adjustments[i] : d));
  const build = builders[type] ?? builders[11];
  return build(new Outline(w, h), w, h, a).done();
}

// An arrow head at the tip (x, y) of a line arriving along the direction
// (dx, dy): its outline and whether it is filled. Types: 1 arrow, 2 open,
// 3 stealth, 4 diamond, 5 oval; sizes 0 to 8 grow with the line's width.
export function arrowHead(type, size, x, y, dx, dy, lineWidth) {
  const length = Math.hypot(dx, dy);
  if (!(length > 0) || type < 1 || type > 5) return null;
  const ux = dx / length;
  const uy = dy / length;
  const scale = Math.max(1, lineWidth) * (2 + Math.max(0, Math.min(8, size)) * 0.75);
  const at = (along, across) => [x - ux * along * scale - uy * across * scale, y - uy * along * scale + ux * across * scale];
  const o = new Outline(0, 0);
  switch (type) {
    case 1:
      o.polygon([at(0, 0), at(1.6, 0.8), at(1.6, -0.8)]);
      return { outline: o.done(), filled: true };
    case 2:
      o.move(...at(1.6, 0.8)).line(...at(0, 0)).line(...at(1.6, -0.8));
      return { outline: { points: o.points, width: 0, height: 0 }, filled: false };
    case 3:
      o.polygon([at(0, 0), at(1.8, 0.9), at(1.2, 0), at(1.8, -0.9)]);
      return { outline: o.done(), filled: true };
    case 4:
      o.polygon([at(0, 0), at(0.8, 0.6), at(1.6, 0), at(0.8, -0.6)]);
      return { outline: o.done(), filled: true };
    default: {
      const [cx, cy] = at(0.6, 0);
      ellipse(o, cx, cy, 0.6 * scale, 0.6 * scale);
      return { outline: o.done(), filled: true };
    }
  }
}
