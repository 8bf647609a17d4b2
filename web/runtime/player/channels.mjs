// The animated channels of the player document by compact key: the model's
// channel code, the form of their values, and whether the model stores
// them as integers (display and integer properties are rounded after
// blending, halves away from zero).
//
// Forms: 'number' (a number, or a number text with a unit: "25%", "12px",
// "45deg", "3"), 'colour' ([r, g, b, a]), 'point' (the motion path's
// [x, y] with its anchors), 'path' (path data), 'text' (copied; switches at
// the end of a transition).

const table = [
  ['lt', 0, 'number'],
  ['rt', 1, 'number'],
  ['tp', 2, 'number'],
  ['b', 3, 'number'],
  ['w', 4, 'number'],
  ['h', 5, 'number'],
  ['pos', 6, 'point'],
  ['sX', 7, 'number'],
  ['sY', 8, 'number'],
  ['skX', 9, 'number'],
  ['skY', 10, 'number'],
  ['rZ', 11, 'number'],
  ['toX', 12, 'number'],
  ['toY', 13, 'number'],
  ['o', 14, 'number'],
  ['d', 15, 'number', true],
  ['lw', 16, 'number', true],
  ['lc', 17, 'colour'],
  ['fc', 18, 'colour'],
  ['ga', 19, 'number', true],
  ['gX', 20, 'number'],
  ['gY', 21, 'number'],
  ['tc', 23, 'colour'],
  ['thc', 24, 'colour'],
  ['fz', 25, 'number', true],
  ['ls', 26, 'number', true],
  ['ws', 27, 'number', true],
  ['lh', 28, 'number'],
  ['ti', 29, 'number', true],
  ['iX', 30, 'number'],
  ['iY', 31, 'number'],
  ['iW', 32, 'number'],
  ['iH', 33, 'number'],
  ['vol', 34, 'number'],
  ['tlr', 35, 'number'],
  ['trr', 36, 'number'],
  ['blr', 37, 'number'],
  ['brr', 38, 'number'],
  ['p', 60, 'path'],
  ['ts', 61, 'text'],
  ['crt', 63, 'number'],
  ['crr', 64, 'number'],
  ['crb', 65, 'number'],
  ['crl', 66, 'number'],
  ['cov', 67, 'number'],
  ['coc', 68, 'number'],
  ['ccr', 69, 'number'],
  ['shr', 71, 'number', true],
  ['sha', 72, 'number', true],
  ['shd', 73, 'number', true],
  ['shc', 74, 'colour'],
  ['fif', 75, 'number'],
  ['fhf', 76, 'number', true],
  ['fcf', 77, 'number'],
  ['frf', 78, 'number'],
  ['fsf', 79, 'number'],
  ['fpf', 80, 'number'],
  ['fgf', 81, 'number'],
  ['fbf', 82, 'number', true],
  ['toZ', 83, 'number'],
  ['tX', 84, 'number'],
  ['tY', 85, 'number'],
  ['tZ', 86, 'number'],
  ['rX', 87, 'number'],
  ['rY', 88, 'number'],
  ['sZ', 89, 'number'],
  ['psoX', 94, 'number'],
  ['psoY', 95, 'number'],
  ['psoZ', 96, 'number'],
  ['da', 100, 'text'],
  ['do', 101, 'number', true],
  ['ll', 102, 'number'],
];

export const CHANNELS = new Map(
  table.map(([key, code, form, integer]) => [key, { key, code, form, integer: integer === true }]),
);

// Position channels of effect presets move the element from where it
// stands instead of to where the effect was made.
export const RELATIVE_PRESET_KEYS = new Set(['lt', 'rt', 'tp', 'b', 'pos', 'tZ']);
