// The 41 easing curves of key segments and transitions, by code: 0 linear,
// then code = 1 + 4 × family + kind (kinds in, out, in_out, out_in; families
// quad, cubic, quart, quint, sine, expo, circ, elastic, back, bounce). The
// formulas are the model's, term for term, so that the page and the editor
// put an element at the same place.

const PI = 3.141592653589793;
const TWO_PI = 6.283185307179586;
const BACK = 1.70158;
const IN_OUT_BACK = 2.5949095;
const ELASTIC = 0.3;
const IN_OUT_ELASTIC = 0.45;

const QUAD = 0;
const CUBIC = 1;
const QUART = 2;
const QUINT = 3;
const SINE = 4;
const EXPO = 5;
const CIRC = 6;
const ELASTIC_FAMILY = 7;
const BACK_FAMILY = 8;
const BOUNCE = 9;

function bounceOut(t) {
  const k = 7.5625;
  if (t < 0.36363636363636365) return k * t * t;
  if (t < 0.7272727272727273) {
    t -= 0.5454545454545454;
    return k * t * t + 0.75;
  }
  if (t < 0.9090909090909091) {
    t -= 0.8181818181818182;
    return k * t * t + 0.9375;
  }
  t -= 0.9545454545454546;
  return k * t * t + 0.984375;
}

function easeIn(family, t, s, p) {
  switch (family) {
    case QUAD:
      return t * t;
    case CUBIC:
      return t * t * t;
    case QUART:
      return t * t * t * t;
    case QUINT:
      return t * t * t * t * t;
    case SINE:
      return 1 - Math.cos((t * PI) / 2);
    case EXPO:
      return t === 0 ? 0 : Math.pow(2, 10 * (t - 1));
    case CIRC:
      return 1 - Math.sqrt(1 - t * t);
    case ELASTIC_FAMILY:
      if (t === 0 || t === 1) return t;
      return -(Math.pow(2, 10 * (t - 1)) * Math.sin(((t - 1 - p / 4) * TWO_PI) / p));
    case BACK_FAMILY:
      return t * t * ((s + 1) * t - s);
    case BOUNCE:
      return 1 - bounceOut(1 - t);
    default:
      return t;
  }
}

function easeOut(family, t, s, p) {
  switch (family) {
    case ELASTIC_FAMILY:
      if (t === 0 || t === 1) return t;
      return Math.pow(2, -10 * t) * Math.sin(((t - p / 4) * TWO_PI) / p) + 1;
    case BOUNCE:
      return bounceOut(t);
    default:
      return 1 - easeIn(family, 1 - t, s, p);
  }
}

// The eased progress of a code at a progress: the progress is clamped to
// [0, 1] first (NaN counts as 0) and its ends are kept for every code; a
// negative code gives 0 (a track holds), code 0, codes above 40 and codes
// that are no integer give the progress itself.
export function evaluateEasing(code, x) {
  if (!(x > 0)) x = 0;
  else if (x > 1) x = 1;
  if (x === 0 || x === 1) return x;
  if (!Number.isInteger(code)) return x;
  if (code < 0) return 0;
  if (code === 0 || code > 40) return x;
  const family = ((code - 1) / 4) | 0;
  const kind = (code - 1) % 4;
  if (family === SINE && kind === 2) return (1 - Math.cos(PI * x)) / 2;
  switch (kind) {
    case 0:
      return easeIn(family, x, BACK, ELASTIC);
    case 1:
      return easeOut(family, x, BACK, ELASTIC);
    case 2:
      if (x < 0.5) return easeIn(family, 2 * x, IN_OUT_BACK, IN_OUT_ELASTIC) / 2;
      return (easeOut(family, 2 * x - 1, IN_OUT_BACK, IN_OUT_ELASTIC) + 1) / 2;
    default:
      if (x < 0.5) return easeOut(family, 2 * x, BACK, ELASTIC) / 2;
      return (easeIn(family, 2 * x - 1, BACK, ELASTIC) + 1) / 2;
  }
}

// Scene transitions take -1 ("none") as linear: only tracks hold on a
// negative code.
export function transitionEasing(code, x) {
  return evaluateEasing(Number.isInteger(code) && code >= 0 ? code : 0, x);
}
