// Motion paths: a position record's `cp` anchors [x, y, x1, y1, x2, y2]
// make cubics (an anchor's outgoing handle to the next one's incoming
// handle), and the eased progress moves the element along their arc
// length. Each cubic is cut into chords once, one per 4 units of its
// control polygon (at most 65535); sampling then repeats the model's own
// walk over those chords, subtraction for subtraction, so that the page
// and the editor land on the same point.

function point(entry, x, y) {
  const px = entry[x];
  const py = entry[y];
  return typeof px === 'number' && Number.isFinite(px) && typeof py === 'number' && Number.isFinite(py)
    ? [px, py]
    : null;
}

function lerp(p, q, u) {
  return [(q[0] - p[0]) * u + p[0], (q[1] - p[1]) * u + p[1]];
}

function pointAt(c, u) {
  const a = lerp(c[0], c[1], u);
  const b = lerp(c[1], c[2], u);
  const d = lerp(c[2], c[3], u);
  return lerp(lerp(a, b, u), lerp(b, d, u), u);
}

function chordsOf(c) {
  const polygon =
    Math.hypot(c[1][0] - c[0][0], c[1][1] - c[0][1]) +
    Math.hypot(c[2][0] - c[1][0], c[2][1] - c[1][1]) +
    Math.hypot(c[3][0] - c[2][0], c[3][1] - c[2][1]);
  const n = Math.round(polygon / 4);
  return n > 0 ? Math.min(n, 65535) : 0;
}

function compileCubic(c) {
  const n = chordsOf(c);
  const m = n + 1;
  const xs = new Float64Array(m + 1);
  const ys = new Float64Array(m + 1);
  const lengths = new Float64Array(m);
  xs[0] = c[0][0];
  ys[0] = c[0][1];
  let length = 0;
  for (let i = 1; i <= m; i++) {
    const q = pointAt(c, i / m);
    xs[i] = q[0];
    ys[i] = q[1];
    const d = Math.hypot(q[0] - xs[i - 1], q[1] - ys[i - 1]);
    lengths[i - 1] = d;
    length += d;
  }
  return { xs, ys, lengths, length, end: c[3] };
}

// The route of a record's anchors, or null when it has fewer than two
// anchors or one without a numeric position.
export function compileRoute(anchors) {
  if (!Array.isArray(anchors) || anchors.length < 2) return null;
  const cubics = [];
  let total = 0;
  for (let i = 0; i + 1 < anchors.length; i++) {
    const from = anchors[i];
    const to = anchors[i + 1];
    if (!Array.isArray(from) || !Array.isArray(to)) return null;
    const p0 = point(from, 0, 1);
    const p3 = point(to, 0, 1);
    if (!p0 || !p3) return null;
    const cubic = compileCubic([p0, point(from, 4, 5) ?? p0, point(to, 2, 3) ?? p3, p3]);
    total += cubic.length;
    cubics.push(cubic);
  }
  return Number.isFinite(total) ? { cubics, total } : null;
}

// Writes into `out` (x, y, angle in degrees of the chord under the point)
// the place at an eased progress, clamped to [0, 1] so that an overshooting
// curve never leaves the route. `angle` keeps its value where the chord has
// no direction.
export function sampleRoute(route, eased, out) {
  const m = eased < 0 ? 0 : eased > 1 ? 1 : eased;
  let remaining = m * route.total;
  const cubics = route.cubics;
  let chosen = 0;
  while (chosen + 1 < cubics.length && cubics[chosen].length < remaining) {
    remaining -= cubics[chosen].length;
    chosen++;
  }
  const { xs, ys, lengths } = cubics[chosen];
  for (let i = 0; i < lengths.length; i++) {
    const d = lengths[i];
    if (d >= remaining && d > 0) {
      const f = remaining / d;
      const dx = xs[i + 1] - xs[i];
      const dy = ys[i + 1] - ys[i];
      out.x = xs[i] + dx * f;
      out.y = ys[i] + dy * f;
      out.angle = (Math.atan2(dy, dx) * 180) / Math.PI;
      return out;
    }
    remaining -= d;
  }
  const last = lengths.length - 1;
  const dx = xs[last + 1] - xs[last];
  const dy = ys[last + 1] - ys[last];
  if (dx !== 0 || dy !== 0) out.angle = (Math.atan2(dy, dx) * 180) / Math.PI;
  out.x = cubics[chosen].end[0];
  out.y = cubics[chosen].end[1];
  return out;
}
