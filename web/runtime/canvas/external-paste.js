// Content copied in another program and pasted on the stage: SVG markup
// becomes freeform shapes placed at the paste point (or, when the user
// keeps vector images whole, one image), anything else a text. Markup is
// only ever read by an inert parser: nothing pasted enters the stage's own
// document, and pasted HTML gives its plain text alone.

import { freeformPath } from './kscommon.js';

const SHAPES = 'path, rect, circle, ellipse, line, polyline, polygon';
// Shapes inside these are drawn only through a reference, if at all.
const UNDRAWN = 'defs, clipPath, mask, symbol, pattern, marker';
// Control points of a quarter circle as cubics.
const KAPPA = 0.5522847498;
const NUMBER = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g;

const numbers = (text) => (String(text ?? '').match(NUMBER) ?? []).map(Number);
const length = (element, name, fallback = 0) => {
  const value = parseFloat(element.getAttribute(name) ?? '');
  return Number.isFinite(value) ? value : fallback;
};

// The paste content for an `externalPaste` request: {kind: "shapes",
// items}, {kind: "image", value} or {kind: "text", value, x, y}.
export function externalPasteContent({ value, point, freeform }) {
  const text = typeof value === 'string' ? value : '';
  const [x, y] = Array.isArray(point) && point.every(Number.isFinite) ? point : [0, 0];
  const markup = /^\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!doctype[^>]*>\s*)?<svg[\s>]/i.test(text);
  const svg = markup ? parseSvg(text) : null;
  if (svg) {
    if (freeform === false) return { kind: 'image', value: text };
    const items = svgItems(svg, [x, y]);
    if (items.length > 0) return { kind: 'shapes', items };
    return { kind: 'image', value: text };
  }
  // SVG that does not parse is pasted as the text it is (stored escaped).
  return { kind: 'text', value: markup ? text : plainText(text), x, y };
}

function parseSvg(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = doc.documentElement;
  if (!root || root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length > 0) return null;
  return root;
}

// Text that holds markup keeps what a reader would see: scripts, styles,
// frames and embedded objects are dropped with their content.
function plainText(text) {
  if (!/<[a-z!/][^>]*>/i.test(text)) return text;
  const doc = new DOMParser().parseFromString(text, 'text/html');
  for (const node of doc.querySelectorAll('script, style, iframe, frame, frameset, object, embed, noscript, template')) node.remove();
  for (const br of doc.querySelectorAll('br')) br.replaceWith('\n');
  return (doc.body?.textContent ?? '').trim();
}

// The SVG's user units on the stage: its view box's corner at the point,
// scaled to its width and height when both are given.
function placement(svg, [x, y]) {
  const box = numbers(svg.getAttribute('viewBox'));
  const [minX, minY, w, h] = box.length === 4 ? box : [0, 0, 0, 0];
  const width = length(svg, 'width', NaN);
  const height = length(svg, 'height', NaN);
  const sx = w > 0 && Number.isFinite(width) ? width / w : 1;
  const sy = h > 0 && Number.isFinite(height) ? height / h : 1;
  return new DOMMatrix().translate(x, y).scale(sx, sy).translate(-minX, -minY);
}

function svgItems(svg, point) {
  const base = placement(svg, point);
  const items = [];
  for (const element of svg.querySelectorAll(SHAPES)) {
    if (element.closest(UNDRAWN)) continue;
    const matrix = base.multiply(transformOf(element, svg));
    const subpaths = outline(element);
    const points = [];
    for (const { anchors, closed } of subpaths) {
      if (anchors.length < 2) continue;
      anchors.forEach((a, i) => {
        const [px, py] = apply(matrix, a[0], a[1]);
        const [ix, iy] = apply(matrix, a[2], a[3]);
        const [ox, oy] = apply(matrix, a[4], a[5]);
        const flag = i === 0 ? 1 : closed && i === anchors.length - 1 ? 2 : 0;
        points.push([px, py, ix, iy, ox, oy, flag]);
      });
    }
    if (points.length < 2) continue;
    const { path, ...box } = freeformPath(points);
    const scale = Math.sqrt(Math.abs(matrix.a * matrix.d - matrix.b * matrix.c)) || 1;
    items.push({ ...box, path, ...paint(element, scale) });
  }
  return items;
}

function apply(m, x, y) {
  return [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
}

// The element's own transform and its groups', outermost first.
function transformOf(element, svg) {
  let matrix = new DOMMatrix();
  for (let node = element; node && node !== svg; node = node.parentElement) matrix = transformList(node.getAttribute('transform')).multiply(matrix);
  return matrix;
}

function transformList(text) {
  let m = new DOMMatrix();
  for (const [, name, args] of String(text ?? '').matchAll(/(matrix|translate|scale|rotate|skewX|skewY)\s*\(([^)]*)\)/g)) {
    const n = numbers(args);
    if (name === 'matrix' && n.length === 6) m = m.multiply(new DOMMatrix(n));
    else if (name === 'translate') m = m.translate(n[0] ?? 0, n[1] ?? 0);
    else if (name === 'scale') m = m.scale(n[0] ?? 1, n[1] ?? n[0] ?? 1);
    else if (name === 'rotate') m = n.length === 3 ? m.translate(n[1], n[2]).rotate(n[0]).translate(-n[1], -n[2]) : m.rotate(n[0] ?? 0);
    else if (name === 'skewX') m = m.skewX(n[0] ?? 0);
    else if (name === 'skewY') m = m.skewY(n[0] ?? 0);
  }
  return m;
}

// Straight anchors: both handles on the point.
const corner = (x, y) => [x, y, x, y, x, y];

function ellipse(cx, cy, rx, ry) {
  const kx = rx * KAPPA;
  const ky = ry * KAPPA;
  return [
    {
      anchors: [
        [cx + rx, cy, cx + rx, cy - ky, cx + rx, cy + ky],
        [cx, cy + ry, cx + kx, cy + ry, cx - kx, cy + ry],
        [cx - rx, cy, cx - rx, cy + ky, cx - rx, cy - ky],
        [cx, cy - ry, cx - kx, cy - ry, cx + kx, cy - ry],
      ],
      closed: true,
    },
  ];
}

// Subpaths of anchors [x, y, inX, inY, outX, outY] in the element's units.
function outline(element) {
  const n = (name) => length(element, name);
  switch (element.localName) {
    case 'rect': {
      const [x, y, w, h] = [n('x'), n('y'), n('width'), n('height')];
      if (!(w > 0 && h > 0)) return [];
      return [{ anchors: [corner(x, y), corner(x + w, y), corner(x + w, y + h), corner(x, y + h)], closed: true }];
    }
    case 'circle':
      return n('r') > 0 ? ellipse(n('cx'), n('cy'), n('r'), n('r')) : [];
    case 'ellipse':
      return n('rx') > 0 && n('ry') > 0 ? ellipse(n('cx'), n('cy'), n('rx'), n('ry')) : [];
    case 'line':
      return [{ anchors: [corner(n('x1'), n('y1')), corner(n('x2'), n('y2'))], closed: false }];
    case 'polyline':
    case 'polygon': {
      const list = numbers(element.getAttribute('points'));
      const anchors = [];
      for (let i = 0; i + 1 < list.length; i += 2) anchors.push(corner(list[i], list[i + 1]));
      return [{ anchors, closed: element.localName === 'polygon' }];
    }
    default:
      return pathOutline(element.getAttribute('d') ?? '');
  }
}

// Path data read command by command; quadratic curves become cubics and
// arcs straight segments to their end points.
function pathOutline(d) {
  const tokens = String(d).match(/[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g) ?? [];
  const subpaths = [];
  let current = null;
  let at = [0, 0];
  let start = [0, 0];
  let lastControl = null; // the previous curve's second control point
  let lastQuad = null;
  let command = '';
  let i = 0;
  const take = (count) => {
    const values = [];
    for (let k = 0; k < count; k++) {
      const v = Number(tokens[i]);
      if (!Number.isFinite(v)) return null;
      values.push(v);
      i++;
    }
    return values;
  };
  const last = () => current.anchors[current.anchors.length - 1];
  const lineTo = (x, y) => {
    current.anchors.push(corner(x, y));
    at = [x, y];
  };
  const curveTo = (c1x, c1y, c2x, c2y, x, y) => {
    const previous = last();
    previous[4] = c1x;
    previous[5] = c1y;
    current.anchors.push([x, y, c2x, c2y, x, y]);
    at = [x, y];
    lastControl = [c2x, c2y];
  };
  while (i < tokens.length) {
    if (/^[A-Za-z]$/.test(tokens[i])) command = tokens[i++];
    else if (!command) break;
    const relative = command === command.toLowerCase();
    const [ox, oy] = relative ? at : [0, 0];
    const upper = command.toUpperCase();
    if (upper === 'Z') {
      if (current) close(current);
      at = start;
      current = null;
      lastControl = lastQuad = null;
      if (i < tokens.length && !/^[A-Za-z]$/.test(tokens[i])) i++;
      continue;
    }
    if (!current && upper !== 'M') {
      current = { anchors: [corner(...at)], closed: false };
      subpaths.push(current);
    }
    let values;
    let curve = false;
    let quad = false;
    if (upper === 'M') {
      if (!(values = take(2))) break;
      current = { anchors: [corner(values[0] + ox, values[1] + oy)], closed: false };
      subpaths.push(current);
      at = start = [values[0] + ox, values[1] + oy];
      command = relative ? 'l' : 'L';
    } else if (upper === 'L') {
      if (!(values = take(2))) break;
      lineTo(values[0] + ox, values[1] + oy);
    } else if (upper === 'H') {
      if (!(values = take(1))) break;
      lineTo(values[0] + (relative ? at[0] : 0), at[1]);
    } else if (upper === 'V') {
      if (!(values = take(1))) break;
      lineTo(at[0], values[0] + (relative ? at[1] : 0));
    } else if (upper === 'C') {
      if (!(values = take(6))) break;
      curveTo(values[0] + ox, values[1] + oy, values[2] + ox, values[3] + oy, values[4] + ox, values[5] + oy);
      curve = true;
    } else if (upper === 'S') {
      if (!(values = take(4))) break;
      const c1 = lastControl ? [2 * at[0] - lastControl[0], 2 * at[1] - lastControl[1]] : at;
      curveTo(c1[0], c1[1], values[0] + ox, values[1] + oy, values[2] + ox, values[3] + oy);
      curve = true;
    } else if (upper === 'Q' || upper === 'T') {
      let q;
      let end;
      if (upper === 'Q') {
        if (!(values = take(4))) break;
        q = [values[0] + ox, values[1] + oy];
        end = [values[2] + ox, values[3] + oy];
      } else {
        if (!(values = take(2))) break;
        q = lastQuad ? [2 * at[0] - lastQuad[0], 2 * at[1] - lastQuad[1]] : at;
        end = [values[0] + ox, values[1] + oy];
      }
      const from = at;
      curveTo(from[0] + (2 / 3) * (q[0] - from[0]), from[1] + (2 / 3) * (q[1] - from[1]), end[0] + (2 / 3) * (q[0] - end[0]), end[1] + (2 / 3) * (q[1] - end[1]), end[0], end[1]);
      lastQuad = q;
      quad = true;
    } else if (upper === 'A') {
      if (!(values = take(7))) break;
      lineTo(values[5] + ox, values[6] + oy);
    } else break;
    if (!curve) lastControl = null;
    if (!quad) lastQuad = null;
  }
  return subpaths;
}

// A closing segment that ends on the start point gives its handle to the
// start point instead of doubling it.
function close(subpath) {
  const a = subpath.anchors;
  const first = a[0];
  const end = a[a.length - 1];
  if (a.length > 2 && Math.abs(end[0] - first[0]) < 1e-9 && Math.abs(end[1] - first[1]) < 1e-9) {
    first[2] = end[2];
    first[3] = end[3];
    a.pop();
  }
  subpath.closed = true;
}

// The fill and stroke an element is drawn with, its groups' counting too.
function paint(element, scale) {
  const fill = paintValue(element, 'fill') ?? 'black';
  const stroke = paintValue(element, 'stroke') ?? 'none';
  const width = parseFloat(paintValue(element, 'stroke-width') ?? '1');
  const background = fill === 'none' ? { fill: 'none' } : { fill: 'solid', color: colour(fill) };
  const border = stroke === 'none' ? { style: 'none' } : { style: 'solid', width: Math.round((Number.isFinite(width) ? width : 1) * scale * 100) / 100, color: colour(stroke) };
  return { background, border };
}

function paintValue(element, name) {
  for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
    const own = styleValue(node.getAttribute('style'), name) ?? node.getAttribute(name);
    if (own !== null && own !== undefined && own.trim() !== '' && own.trim() !== 'inherit') return own.trim();
  }
  return null;
}

function styleValue(style, name) {
  for (const part of String(style ?? '').split(';')) {
    const colon = part.indexOf(':');
    if (colon > 0 && part.slice(0, colon).trim().toLowerCase() === name) return part.slice(colon + 1).trim();
  }
  return null;
}

let context = null;
// A CSS colour as "#rrggbb" (or the canvas's rgba text for a translucent
// one); a paint server or anything unreadable is black.
function colour(text) {
  context ??= document.createElement('canvas').getContext('2d');
  context.fillStyle = '#000000';
  if (!/^url\(/i.test(text)) context.fillStyle = text;
  return context.fillStyle;
}
