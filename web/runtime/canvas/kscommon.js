// What the stage knows of its document and sends back: the numbers of an
// element's box as the stage document stores them, and the commands a
// finished gesture becomes. Pure functions; the stage page and its tests
// share them.

// Geometry codes of the set-geometry action.
export const CODE = Object.freeze({ x: 0, y: 2, width: 4, height: 5, scaleX: 7, scaleY: 8, rotate: 11, originX: 12, originY: 13 });

export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 4;
const CONTAINER_MIN = 1;
const CONTAINER_MAX = 10000;

const finite = (value, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

// One stored length: {value, percent}: a number is pixels, a text with
// "%" a percent of the parent; "auto" (or nothing) is a percent-like
// automatic size whose number the stage cannot change by dragging.
export function storedLength(value) {
  if (typeof value === 'number') return { value: finite(value), percent: false, auto: false };
  if (typeof value === 'string') {
    const match = /^(-?[\d.]+(?:e-?\d+)?)(%|px)?$/.exec(value.trim());
    if (match) return { value: Number(match[1]), percent: match[2] === '%', auto: false };
  }
  return { value: 0, percent: false, auto: true };
}

// The box members of a stage record, as stored: `r` [left, top, width,
// height, pin] and the transform `t` (scales and origin in percent).
export function storedBox(record) {
  const r = Array.isArray(record?.r) ? record.r : [];
  const t = Array.isArray(record?.t) ? record.t : [];
  const part = (i, n, fallback) => {
    const list = Array.isArray(t[i]) ? t[i] : [];
    return fallback.map((d, k) => (k < n ? finite(list[k], d) : d));
  };
  const [, , rotate] = part(0, 3, [0, 0, 0]);
  const [scaleX, scaleY] = part(1, 3, [100, 100, 100]);
  const [originX, originY] = part(4, 3, [50, 50, 0]);
  return {
    left: storedLength(r[0]),
    top: storedLength(r[1]),
    width: storedLength(r[2]),
    height: storedLength(r[3]),
    pin: Number.isInteger(r[4]) ? r[4] : 0,
    rotate,
    scaleX,
    scaleY,
    originX,
    originY,
  };
}

// The stored number after moving a length by `px` pixels, where one
// percent is `pxPerPercent` pixels of the parent.
function movedLength(length, px, pxPerPercent) {
  if (length.percent) return length.value + (pxPerPercent > 0 ? px / pxPerPercent : 0);
  return length.value + px;
}

// A stored number as the set-geometry action takes it: pixels as they
// are, percent and automatic sizes as the stored fraction × 100, which is
// the percent number.
const sent = (n) => Math.round(n * 1000) / 1000;

// [code, value] pairs of a move by (dx, dy) stage pixels. Pins on the
// right or the bottom count from that side.
export function moveChanges(box, dx, dy, parent) {
  const sx = box.pin === 1 || box.pin === 2 ? -1 : 1;
  const sy = box.pin === 2 || box.pin === 3 ? -1 : 1;
  return [
    [CODE.x, sent(movedLength(box.left, sx * dx, parent.width / 100))],
    [CODE.y, sent(movedLength(box.top, sy * dy, parent.height / 100))],
  ];
}

// [code, value] pairs of a box resized to w × h pixels (its size before
// was w0 × h0 pixels). With `keepRatio` the stored ratio holds, following
// the larger change.
export function resizeChanges(box, [w0, h0], [w, h], parent, keepRatio) {
  let width = Math.max(0, w);
  let height = Math.max(0, h);
  if (keepRatio && w0 > 0 && h0 > 0) {
    const ratio = w0 / h0;
    if (Math.abs(width / w0 - 1) >= Math.abs(height / h0 - 1)) height = width / ratio;
    else width = height * ratio;
  }
  const toStored = (length, px, px0, pxPerPercent) => {
    if (length.percent) return sent(Math.max(0, length.value + (pxPerPercent > 0 ? (px - px0) / pxPerPercent : 0)));
    return sent(px);
  };
  return [
    [CODE.width, toStored(box.width, width, w0, parent.width / 100)],
    [CODE.height, toStored(box.height, height, h0, parent.height / 100)],
  ];
}

export function rotateChanges(degrees) {
  return [[CODE.rotate, sent(degrees)]];
}

// Scales as fractions (1.5), sent × 100.
export function scaleChanges(sx, sy) {
  return [
    [CODE.scaleX, sent(sx * 100)],
    [CODE.scaleY, sent(sy * 100)],
  ];
}

// The rotation origin as fractions of the box (0.5 the middle), sent × 100
// like the scales.
export function originChanges(fx, fy) {
  return [
    [CODE.originX, sent(fx * 100)],
    [CODE.originY, sent(fy * 100)],
  ];
}

// The context every command carries: the shown scene, the last sync's time
// and timeline, and the layout being edited.
export function commandContext(entry, sync) {
  const b = entry?.breakpoints && typeof entry.breakpoints === 'object' ? entry.breakpoints : {};
  const responsive = b.responsiveMode === true;
  return {
    sceneId: entry?.scene?.id ?? null,
    symbolResourceId: Number.isInteger(entry?.symbolResourceId) ? entry.symbolResourceId : -1,
    editorTime: finite(sync?.time),
    editorTimeline: Number.isInteger(sync?.timeline) ? sync.timeline : 1,
    responsive,
    hLayoutId: responsive ? finite(b.hCurrentId) : 0,
    vLayoutId: responsive ? finite(b.vCurrentId) : 0,
  };
}

export function stageCommand(context, actions, text) {
  const command = { ...context, actions };
  if (typeof text === 'string') command.text = text;
  return command;
}

const param = (type, value) => ({ type, value });

// One set-geometry action: p0 the element, p1 to p3 unused, p4 the codes,
// then their values.
export function geometryAction([id, layer], changes) {
  return {
    cmd: 1000,
    params: [param(8, [id, layer]), param(1, 0), param(1, 0), param(1, 0), param(8, changes.map(([code]) => code)), ...changes.map(([, value]) => param(2, value))],
  };
}

// The container's width (59) or height (60), in whole pixels.
export function containerAction(code, value) {
  const v = Math.min(CONTAINER_MAX, Math.max(CONTAINER_MIN, Math.round(finite(value, CONTAINER_MIN))));
  return { cmd: code, params: [param(1, v)] };
}

// A breakpoint moved: axis 0 horizontal, 1 vertical.
export function breakpointAction(axis, id, value) {
  return { cmd: 91, params: [param(1, axis), param(1, id), param(1, Math.max(0, Math.round(finite(value))))] };
}

export function clampZoom(factor) {
  const f = finite(factor, 1);
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, f));
}

// One zoom step in (1) or out (-1): 0.1, rounded to two decimals, kept
// between the limits, as the view menu steps.
export function zoomStep(factor, direction) {
  return clampZoom(Math.round((clampZoom(factor) + 0.1 * Math.sign(direction)) * 100) / 100);
}

// The shift that brings the nearest of a moving box's edges or centre
// (`edges`: left, middle, right, or top, middle, bottom) onto one of the
// `lines` no farther than `reach`; 0 when none is that near.
export function snapShift(edges, lines, reach) {
  let best = 0;
  let distance = reach;
  for (const edge of edges)
    for (const line of lines) {
      const d = line - edge;
      if (Math.abs(d) <= distance) {
        distance = Math.abs(d);
        best = d;
      }
    }
  return best;
}

// --- Drawing new elements.

// Freeform tools: lines are one drag, the pencil follows the pointer, the
// others add a point per click (curves take handles from a drag).
export const LINE_TOOLS = new Set([590, 591, 592]);
export const PENCIL_TOOL = 595;
export const STRAIGHT_TOOL = 594;
const TWO = (n) => Math.round(n * 100) / 100;

// The box dragged from one stage point to another; a square of the longer
// side when `square`.
export function dragBox([x0, y0], [x1, y1], square) {
  let dx = x1 - x0;
  let dy = y1 - y0;
  if (square) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = (dx < 0 ? -1 : 1) * side;
    dy = (dy < 0 ? -1 : 1) * side;
  }
  return { x: TWO(Math.min(x0, x0 + dx)), y: TWO(Math.min(y0, y0 + dy)), width: TWO(Math.abs(dx)), height: TWO(Math.abs(dy)) };
}

// The insertion of a drawn box kind ("rectangle", "rounded_rectangle",
// "ellipse", or "shape" with its library name).
export function boxInsertion(type, shapeName, box) {
  const properties = { x: box.x, y: box.y, width: box.width, height: box.height };
  if (type === 'shape') properties.shape_name = shapeName;
  return { type, properties };
}

// A freeform path from points [x, y, x1, y1, x2, y2, flag] in stage
// pixels (x1, y1 the incoming handle, x2, y2 the outgoing one; flag 1
// starts a subpath, 2 closes it there): the box that holds them, handles
// included, and the path in that box's own pixels.
export function freeformPath(points) {
  const xs = points.flatMap((p) => [p[0], p[2], p[4]]);
  const ys = points.flatMap((p) => [p[1], p[3], p[5]]);
  const left = TWO(Math.min(...xs));
  const top = TWO(Math.min(...ys));
  // A straight line still gets a box one pixel across.
  const width = Math.max(1, TWO(Math.max(...xs) - left));
  const height = Math.max(1, TWO(Math.max(...ys) - top));
  const rows = points.map((p, i) => ({
    x: TWO(p[0] - left),
    y: TWO(p[1] - top),
    x1: TWO(p[2] - left),
    y1: TWO(p[3] - top),
    x2: TWO(p[4] - left),
    y2: TWO(p[5] - top),
    startpoint: i === 0 || p[6] === 1,
    closepath: p[6] === 2,
  }));
  return { x: left, y: top, width, height, path: { points: rows, path_width: width, path_height: height } };
}

// The insertion of a drawn freeform, one subpath, closed or open.
export function freeformInsertion(tool, points, closed) {
  const flagged = points.map((p, i) => (closed && i === points.length - 1 ? [...p.slice(0, 6), 2] : p.slice(0, 6)));
  const { path, ...box } = freeformPath(flagged);
  return { type: 'freeform', properties: { ...box, freeform_tool: tool, path } };
}

function distanceToSegment([px, py], [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / length));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The pointer's trail kept to the points that hold it within `tolerance`
// (Douglas-Peucker); the ends always stay.
export function simplifyTrail(trail, tolerance) {
  if (trail.length <= 2) return trail.slice();
  let worst = 0;
  let at = 0;
  for (let i = 1; i < trail.length - 1; i++) {
    const d = distanceToSegment(trail[i], trail[0], trail[trail.length - 1]);
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  if (worst <= tolerance) return [trail[0], trail[trail.length - 1]];
  return [...simplifyTrail(trail.slice(0, at + 1), tolerance).slice(0, -1), ...simplifyTrail(trail.slice(at), tolerance)];
}

// --- Text edits.

// Element kinds whose text the stage edits: texts, boxes, shapes, freeforms.
export const TEXT_KINDS = new Set([4, 5, 9, 11]);
export const TEXT_ELEMENT = 4;

const whole = (value) => (typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : null);
const bytes = (list) => [0, 1, 2, 3].map((i) => Math.min(255, Math.max(0, Math.round(finite(Array.isArray(list) ? list[i] : 0)))));

// The box-wide formats of a stage record's text (`txt`), as the text
// command carries them. The font list comes quoted for CSS; the command
// takes the family names as the document writes them.
export function textFormatsOf(record) {
  const t = Array.isArray(record?.txt) ? record.txt : [];
  const family =
    typeof t[1] === 'string'
      ? t[1]
          .split(',')
          .map((part) => part.trim().replace(/^['"]|['"]$/g, '').replace(/\\(.)/g, '$1'))
          .join(',')
      : '';
  return {
    bold: t[5] === 'bold',
    italic: t[6] === 1,
    underline: t[7] === 1,
    strikeout: t[8] === 1,
    size: whole(t[2]),
    family,
    colour: bytes(t[3]),
    highlight: bytes(t[4]),
    wordSpacing: whole(t[13]),
    letterSpacing: whole(t[14]),
  };
}

// The text command: the new HTML with the box-wide formats, then the
// text's word and letter counts for its effects; `fit` ({height,
// minHeight}) only for a text element.
export function textCommand(context, [id, layer], html, f, units, fit) {
  const text = (value) => param(5, value);
  const integer = (value) => param(1, value);
  const flag = (value) => param(4, value === true);
  const format = {
    cmd: 1008,
    isUndoCmd: false,
    params: [
      param(8, [id, layer]),
      text(html),
      flag(f.bold),
      flag(f.italic),
      flag(f.underline),
      flag(f.strikeout),
      integer(f.size),
      text(f.family),
      ...f.colour.map(integer),
      ...f.highlight.map(integer),
      integer(f.wordSpacing),
      integer(f.letterSpacing),
    ],
  };
  const counts = { cmd: 118, isUndoCmd: false, params: [text(JSON.stringify({ id, sceneLayer: layer })), integer(units.words), integer(units.letters)] };
  const command = stageCommand(context, [format, counts]);
  if (fit) command.textFit = fit;
  return command;
}
