// Colours are [red, green, blue, alpha], each 0 to 255. They blend with
// premultiplied components, as the model samples them, so a fade to a
// transparent colour does not pass through grey; a transparent end is kept
// as it is at its own end.

import { roundHalfAway } from './numbers.mjs';

function byte(value) {
  const n = Math.trunc(Number(value));
  return n > 0 ? (n < 255 ? n : 255) : 0;
}

function roundByte(value) {
  const n = roundHalfAway(value);
  return n > 0 ? (n < 255 ? n : 255) : 0;
}

// The four bytes of a colour value; null when it is no list.
export function colourBytes(value) {
  if (!Array.isArray(value)) return null;
  return [byte(value[0] ?? 0), byte(value[1] ?? 0), byte(value[2] ?? 0), byte(value[3] ?? 0)];
}

// The colour between a and b at an eased progress, written into `out`.
export function interpolateColour(a, b, e, out = [0, 0, 0, 0]) {
  const alphaA = a[3];
  const alphaB = b[3];
  const kept = alphaA === 0 && Math.abs(e) < 0.00001 ? a : alphaB === 0 && Math.abs(1 - e) < 0.00001 ? b : null;
  if (kept) {
    for (let i = 0; i < 4; i++) out[i] = kept[i];
    return out;
  }
  let alpha = alphaA + (alphaB - alphaA) * e;
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  const divisor = alpha === 0 ? 1 : alpha;
  out[3] = roundByte(alpha);
  for (let i = 0; i < 3; i++) {
    const pa = a[i] * alphaA;
    const pb = b[i] * alphaB;
    out[i] = roundByte((pa + (pb - pa) * e) / divisor);
  }
  return out;
}

// CSS text of a colour.
export function colourCss(c) {
  if (c[3] === 255) return `rgb(${c[0]},${c[1]},${c[2]})`;
  return `rgba(${c[0]},${c[1]},${c[2]},${+(c[3] / 255).toFixed(4)})`;
}
