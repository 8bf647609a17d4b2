// The theme as a whole: the two themes of the application's table hold the
// same roles and every pair a page shows together reads at the WCAG
// contrast ratios; the pages' one theme file holds every role with the Dark
// theme's colour; no style sheet of a page writes a colour of its own, and
// every theme property a page names exists.

import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const read = (file) => readFileSync(path.join(root, file), 'utf8');
const table = JSON.parse(read('src/app/data/appearance.json'));
const themes = Object.entries(table.themes);
const themeFile = 'web/ui/shared/theme.css';

function filesUnder(folder, ending) {
  return readdirSync(path.join(root, folder), { recursive: true })
    .filter((name) => name.endsWith(ending))
    .map((name) => path.join(folder, name));
}
const pageSheets = [...filesUnder('web/ui', '.css'), ...filesUnder('web/runtime/canvas', '.css')];

// --- Colours and their contrast -----------------------------------------

function channels(text) {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  assert.ok(match, `${text} is a #rrggbb colour`);
  return match.slice(1).map((part) => parseInt(part, 16));
}

// A role's colour as [r, g, b, alpha 0-1]: "#rrggbb", {rgb, alpha 0-255},
// or the "rgba(r, g, b, a)" a page is given for the latter.
function colourOf(value) {
  if (typeof value !== 'string') return [...channels(value.rgb), value.alpha / 255];
  const rgba = /^rgba\((\d+), (\d+), (\d+), ([\d.]+)\)$/.exec(value);
  return rgba ? rgba.slice(1).map(Number) : [...channels(value), 1];
}
const sameColour = (a, b) => a.every((part, index) => Math.abs(part - b[index]) < (index === 3 ? 0.001 : 0.5));

// A colour with alpha laid over an opaque one.
function over([r, g, b, a], [br, bg, bb]) {
  return [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a), 1];
}

function luminance([r, g, b]) {
  const linear = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a, b) {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

// Each theme's roles, the timeline's kinds among them ("track.position.bar").
function rolesOf(theme) {
  const palette = theme.timeline_palette;
  const tracks = { scene: palette.scene, locked: palette.locked, ...palette.categories };
  const roles = { ...theme.colors };
  for (const [kind, parts] of Object.entries(tracks))
    for (const [part, value] of Object.entries(parts)) roles[`track.${kind}.${part}`] = value;
  return roles;
}

// What the pages show together: [foreground, backgrounds, least ratio].
// Text needs 4.5:1, the parts of controls and the marks of a state 3:1
// (disabled text is exempt). A background with alpha lies over the panel,
// a stage colour with alpha over the stage.
const surfaces = ['surface.window', 'surface.panel', 'surface.field', 'surface.menu', 'surface.hover'];
const keyframes = ['position', 'transform', 'color', 'filter', 'text'].map((kind) => `track.${kind}.keyframe`);
const pairs = [
  ['text.primary', [...surfaces, 'surface.pressed', 'selection'], 4.5],
  ['text.secondary', surfaces, 4.5],
  ['accent.text', ['accent'], 4.5],
  ['danger', ['surface.window', 'surface.panel'], 4.5],
  ['success', ['surface.window', 'surface.panel'], 4.5],
  ['tooltip.text', ['tooltip.background'], 4.5],
  ['ruler.text', ['ruler.background'], 4.5],
  ['track.scene.text', ['track.scene.bar'], 4.5],
  ['track.locked.text', ['track.locked.bar'], 3],
  ['border.strong', ['surface.window', 'surface.panel', 'surface.field'], 3],
  ['focus', [...surfaces, 'surface.pressed'], 3],
  ['accent', ['surface.window', 'surface.panel'], 3],
  ['warning', ['surface.panel'], 3],
  ['stage.pasteboard', ['stage.background'], 3],
  ['stage.selection', ['stage.background'], 3],
  ['stage.breakpoint', ['ruler.background'], 3],
  ...keyframes.map((role) => [role, ['surface.panel', 'surface.window'], 3]),
];

test('both themes hold the same roles, each a colour', () => {
  const [[, first], ...others] = themes;
  const names = Object.keys(rolesOf(first)).sort();
  for (const [name, theme] of others) assert.deepEqual(Object.keys(rolesOf(theme)).sort(), names, name);
  for (const [name, theme] of themes)
    for (const [role, value] of Object.entries(rolesOf(theme))) assert.doesNotThrow(() => colourOf(value), `${name} ${role}`);
});

test('every pair a page shows together reads at the WCAG contrast ratios, in both themes', () => {
  const failing = [];
  for (const [name, theme] of themes) {
    const roles = rolesOf(theme);
    const base = (role) => colourOf(roles[role.startsWith('stage.') ? 'stage.background' : 'surface.panel']);
    const solid = (role) => {
      assert.ok(role in roles, `${name} has ${role}`);
      const colour = colourOf(roles[role]);
      return colour[3] < 1 ? over(colour, base(role)) : colour;
    };
    for (const [foreground, backgrounds, least] of pairs) {
      for (const background of backgrounds) {
        const ratio = contrast(solid(foreground), solid(background));
        if (ratio < least) failing.push(`${name}: ${foreground} on ${background} ${ratio.toFixed(2)} < ${least}`);
      }
    }
  }
  assert.deepEqual(failing, []);
});

test('the contrast ratio is the WCAG one', () => {
  assert.equal(contrast([0, 0, 0], [255, 255, 255]), 21);
  assert.equal(contrast([119, 119, 119], [255, 255, 255]).toFixed(2), '4.48');
  assert.equal(contrast(over([0, 0, 0, 0.5], [255, 255, 255]), [255, 255, 255]).toFixed(2), '3.98');
});

// --- The theme file and the pages' style sheets -------------------------

const withoutComments = (text) => text.replace(/\/\*[\s\S]*?\*\//g, '');

// [property, value] of every declaration of a style sheet.
function declarations(text) {
  const found = [];
  for (const [, body] of withoutComments(text).matchAll(/\{([^{}]*)\}/g)) {
    for (const part of body.split(';')) {
      const colon = part.indexOf(':');
      if (colon > 0) found.push([part.slice(0, colon).trim(), part.slice(colon + 1).trim()]);
    }
  }
  return found;
}

const named = `aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown
  burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod
  darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon
  darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey
  dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey
  honeydew hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral
  lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue
  lightslategray lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine
  mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise
  mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered
  orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple
  rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue
  slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow
  yellowgreen accentcolor accentcolortext activetext buttonborder buttonface buttontext canvas canvastext field
  fieldtext graytext highlight highlighttext linktext mark marktext selecteditem selecteditemtext visitedtext`.split(/\s+/);
const colourProperty = /^(color|background(-color)?|border(-(top|right|bottom|left|block|inline)(-(start|end))?)?(-color)?|outline(-color)?|box-shadow|text-shadow|fill|stroke|accent-color|caret-color|column-rule(-color)?|text-decoration(-color)?|scrollbar-color|filter|--.*)$/;
const namedColour = new RegExp(`(^|[\\s,(])(${named.join('|')})($|[\\s,)])`, 'i');

// The colours a declaration writes itself, whatever its custom properties hold.
function literalColours([property, value]) {
  const own = value.replace(/url\([^)]*\)/g, '');
  const found = [...own.matchAll(/#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color|color-mix)\(/gi)].map((m) => m[0]);
  if (colourProperty.test(property)) {
    const word = namedColour.exec(own.replace(/var\(--[\w-]+/g, ''));
    if (word) found.push(word[2]);
  }
  return found;
}

test('no style sheet of a page writes a colour of its own: each takes the theme\'s', () => {
  const written = [];
  for (const file of pageSheets) {
    if (file === themeFile) continue;
    for (const declaration of declarations(read(file)))
      for (const colour of literalColours(declaration)) written.push(`${file}: ${declaration.join(': ')} (${colour})`);
  }
  assert.deepEqual(written, []);
});

test('the check finds the colours a style sheet can write', () => {
  const sheet = `.a { color: #fff; } .b { background: var(--ks-x, rgba(0, 0, 0, .2)); } .c { border: 1px solid GrayText; }
    .d { box-shadow: 0 1px 2px black; } .e { grid-template-areas: "left canvas right"; color: currentColor; }
    #f { background: url("#fff.png") var(--ks-surface-panel); outline: 2px solid transparent; --tint: hsl(0 0% 50%); }`;
  assert.deepEqual(declarations(sheet).flatMap(literalColours), ['#fff', 'rgba(', 'GrayText', 'black', 'hsl(']);
});

const themeDeclarations = new Map(declarations(read(themeFile)));

test('the theme file holds every role with the Dark theme\'s colour, and no colour that no theme changes', () => {
  const dark = rolesOf(table.themes.Dark);
  const wrong = [];
  for (const [role, value] of Object.entries(dark)) {
    const property = `--ks-${role.replaceAll('.', '-')}`;
    const declared = themeDeclarations.get(property);
    let same = false;
    try {
      same = sameColour(colourOf(declared ?? ''), colourOf(value));
    } catch {
      // not a colour
    }
    if (!same) wrong.push(`${property}: ${declared} for ${JSON.stringify(value)}`);
  }
  const roles = new Set(Object.keys(dark).map((role) => `--ks-${role.replaceAll('.', '-')}`));
  for (const declaration of themeDeclarations)
    if (literalColours(declaration).length && !roles.has(declaration[0])) wrong.push(`${declaration[0]} is no role`);
  assert.deepEqual(wrong, []);
});

// The stage page lives on its own server: it takes the roles it is sent,
// and its own file gives the Dark ones until then.
test('the pages name only properties of the theme file; the stage only roles, with its defaults the Dark ones', () => {
  const dark = rolesOf(table.themes.Dark);
  const stageDefaults = JSON.parse(read('web/runtime/canvas/theme.json'));
  const property = (role) => `--ks-${role.replaceAll('.', '-')}`;
  const stageProperties = new Set(Object.keys(stageDefaults).map(property));
  const unknown = [];
  for (const file of [...pageSheets, ...filesUnder('web/ui', '.js'), ...filesUnder('web/runtime/canvas', '.js')]) {
    const stage = file.startsWith('web/runtime/canvas/');
    for (const [, name] of read(file).matchAll(/var\((--ks-[\w-]+)/g)) {
      const known = stage ? stageProperties.has(name) || ['--ks-toolbar-gap', '--ks-toolbar-radius'].includes(name) : themeDeclarations.has(name);
      if (!known) unknown.push(`${file}: ${name}`);
    }
  }
  for (const [role, value] of Object.entries(stageDefaults))
    if (!(role in dark) || !sameColour(colourOf(value), colourOf(dark[role])))
      unknown.push(`theme.json: ${role} ${JSON.stringify(value)}`);
  assert.deepEqual([...new Set(unknown)], []);
});

test('every page takes the theme file before its own style sheets', () => {
  const pages = filesUnder('web/ui', 'index.html');
  assert.ok(pages.length >= 5);
  for (const page of pages) {
    const sheets = [...read(page).matchAll(/<link rel="stylesheet" href="([^"]+)">/g)].map((m) => m[1]);
    assert.equal(sheets[0], '/shared/theme.css', page);
  }
});
