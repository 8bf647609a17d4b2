// Numbers as the player document carries them: plain JSON numbers, or
// short texts with a unit ("50%", "150a", "12px", "45deg", "3"). Every
// rounding follows the model's rule, halves away from zero, which
// Math.round does not (it rounds -12.5 to -12).

export function roundHalfAway(x) {
  return x < 0 ? -Math.round(-x) : Math.round(x);
}

export function clamp(x, low, high) {
  return x < low ? low : x > high ? high : x;
}

export function finite(value, fallback = 0) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function isInteger(value) {
  return typeof value === 'number' && Number.isInteger(value);
}

// An optional sign, digits, an optional fraction and an optional unit.
const lengthText = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*(px|deg|%|a)?\s*$/;

// {value, unit} of a number or a number text, unit '' for a bare number;
// null when the value is neither.
export function parseLength(value) {
  if (typeof value === 'number') return Number.isFinite(value) ? { value, unit: '' } : null;
  if (typeof value !== 'string') return null;
  const match = lengthText.exec(value);
  if (!match) return null;
  const number = Number(match[1]);
  return Number.isFinite(number) ? { value: number, unit: match[2] ?? '' } : null;
}

// The number of a value with or without its unit; the fallback when it
// has none.
export function numberOf(value, fallback = 0) {
  const length = parseLength(value);
  return length ? length.value : fallback;
}
