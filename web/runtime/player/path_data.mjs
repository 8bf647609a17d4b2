// Path data: [points, pathW, pathH], each point [x, y, x1, y1, x2, y2]
// with an optional flag (1 a subpath starts, 2 the subpath closes there).
// The cubic from a point to the next uses the point's outgoing handle
// (x2, y2) and the next one's incoming handle (x1, y1); a closing point
// adds the cubic back to its subpath's start. Paths are drawn in the box's
// own pixels, so strokes keep their width whatever the box's aspect.

import { finite } from './numbers.mjs';

function readPoint(entry) {
  if (!Array.isArray(entry)) return null;
  const p = new Array(7);
  for (let i = 0; i < 6; i++) p[i] = finite(entry[i]);
  p[6] = entry[6] === 1 || entry[6] === 2 ? entry[6] : 0;
  return p;
}

// {points, width, height} of a path data value; null when it is none.
export function readPathData(value) {
  if (!Array.isArray(value) || !Array.isArray(value[0])) return null;
  const points = [];
  for (const entry of value[0]) {
    const p = readPoint(entry);
    if (p) points.push(p);
  }
  return { points, width: finite(value[1]), height: finite(value[2]) };
}

function number(n) {
  // Short, exact enough for a screen, and never "1e-7".
  return Math.abs(n) < 1e-6 ? '0' : String(Math.round(n * 1000) / 1000);
}

// SVG path text of a path scaled by (sx, sy) and moved by (dx, dy).
export function pathToSvg(path, sx = 1, sy = 1, dx = 0, dy = 0) {
  const X = (v) => number(v * sx + dx);
  const Y = (v) => number(v * sy + dy);
  const pts = path.points;
  let d = '';
  let start = null;
  for (let i = 0; i < pts.length; i++) {
    const p = pts[i];
    if (i === 0 || p[6] === 1 || start === null) {
      d += `M${X(p[0])} ${Y(p[1])}`;
      start = p;
    } else {
      const q = pts[i - 1];
      d += `C${X(q[4])} ${Y(q[5])} ${X(p[2])} ${Y(p[3])} ${X(p[0])} ${Y(p[1])}`;
    }
    if (p[6] === 2) {
      d += `C${X(p[4])} ${Y(p[5])} ${X(start[2])} ${Y(start[3])} ${X(start[0])} ${Y(start[1])}Z`;
      start = null;
    }
  }
  return d;
}

// The scale that maps a path's drawing box onto a box of w × h pixels
// (1:1 on an axis whose size is 0).
export function pathScale(path, w, h) {
  return [path.width > 0 ? w / path.width : 1, path.height > 0 ? h / path.height : 1];
}

// The points of the cubics one can split: [index of the start point,
// index of the end point, closing] for every cubic of the path.
function cubicsOf(points) {
  const cubics = [];
  let start = -1;
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    if (i === 0 || p[6] === 1 || start < 0) start = i;
    else cubics.push([i - 1, i, false]);
    if (p[6] === 2) {
      if (i !== start) cubics.push([i, start, true]);
      start = -1;
    }
  }
  return cubics;
}

function polygonLength(a, b) {
  return (
    Math.hypot(a[4] - a[0], a[5] - a[1]) +
    Math.hypot(b[2] - a[4], b[3] - a[5]) +
    Math.hypot(b[0] - b[2], b[1] - b[3])
  );
}

// Splits the longest cubic at its middle (de Casteljau); false when the
// path has no cubic to split.
function splitLongest(points) {
  const cubics = cubicsOf(points);
  if (cubics.length === 0) return false;
  let best = cubics[0];
  let bestLength = -1;
  for (const c of cubics) {
    const length = polygonLength(points[c[0]], points[c[1]]);
    if (length > bestLength) {
      best = c;
      bestLength = length;
    }
  }
  const [i, j, closing] = best;
  const a = points[i];
  const b = points[j];
  const mid = (p, q) => [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
  const h1 = mid([a[0], a[1]], [a[4], a[5]]);
  const h2 = mid([a[4], a[5]], [b[2], b[3]]);
  const h3 = mid([b[2], b[3]], [b[0], b[1]]);
  const l = mid(h1, h2);
  const r = mid(h2, h3);
  const q = mid(l, r);
  const inserted = [q[0], q[1], l[0], l[1], r[0], r[1], 0];
  a[4] = h1[0];
  a[5] = h1[1];
  b[2] = h3[0];
  b[3] = h3[1];
  if (closing) {
    inserted[6] = 2;
    a[6] = a[6] === 2 ? 0 : a[6];
  }
  points.splice(i + 1, 0, inserted);
  return true;
}

function copyPath(path) {
  return { points: path.points.map((p) => p.slice()), width: path.width, height: path.height };
}

// Two paths brought to the same number of points by splitting the longest
// cubics of the shorter one; null when that cannot be done.
export function matchPoints(from, to) {
  const a = copyPath(from);
  const b = copyPath(to);
  const shorter = a.points.length < b.points.length ? a : b;
  const longer = shorter === a ? b : a;
  while (shorter.points.length < longer.points.length) {
    if (!splitLongest(shorter.points)) return null;
  }
  return [a, b];
}

// The path between two paths of equal point counts at a progress (flags
// from the start path until the end is reached).
export function blendPaths(a, b, e, out) {
  const n = a.points.length;
  if (!out || out.points.length !== n) out = copyPath(a);
  const flags = e >= 1 ? b : a;
  for (let i = 0; i < n; i++) {
    const p = a.points[i];
    const q = b.points[i];
    const r = out.points[i];
    for (let k = 0; k < 6; k++) r[k] = p[k] + e * (q[k] - p[k]);
    r[6] = flags.points[i][6];
  }
  out.width = a.width + e * (b.width - a.width);
  out.height = a.height + e * (b.height - a.height);
  return out;
}
