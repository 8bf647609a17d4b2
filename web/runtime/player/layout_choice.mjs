// Which responsive layout a size selects, and which animations a timeline
// plays in it.

// The id of the entry [id, threshold] with the greatest threshold that is
// at most the size (the later one among equal thresholds); 0 when none.
export function selectBreakpoint(list, size) {
  if (!Array.isArray(list)) return 0;
  let best = null;
  let bestThreshold = -1;
  for (const entry of list) {
    if (!Array.isArray(entry)) continue;
    const threshold = entry[1];
    if (!Number.isInteger(threshold) || threshold < 0 || threshold > size) continue;
    if (threshold >= bestThreshold) {
      best = entry;
      bestThreshold = threshold;
    }
  }
  return best && Number.isInteger(best[0]) ? best[0] : 0;
}

// The layout pair [h, v] that breakpoints `b` select for a width and a
// height.
export function layoutPair(b, width, height) {
  if (!b || typeof b !== 'object') return [0, 0];
  return [selectBreakpoint(b.h, width), selectBreakpoint(b.v, height)];
}

// The animation list of a timeline's `ra` for a layout: the entry of the
// pair, else the base layout's, else none.
export function layoutAnimations(timeline, h, v) {
  const ra = timeline && Array.isArray(timeline.ra) ? timeline.ra : [];
  let base = null;
  for (const entry of ra) {
    if (!Array.isArray(entry)) continue;
    if (entry[0] === h && entry[1] === v) return Array.isArray(entry[2]) ? entry[2] : [];
    if (base === null && entry[0] === 0 && entry[1] === 0) base = entry;
  }
  return base && Array.isArray(base[2]) ? base[2] : [];
}
