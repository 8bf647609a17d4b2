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
