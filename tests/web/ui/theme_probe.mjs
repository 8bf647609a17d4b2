// A theme in which every role has a colour of its own, and the in-page check
// that every colour a page paints is one of them: a colour written in a page,
// set by a script or left to the engine's defaults shows up by name.

import { appearance } from './themed_settings.mjs';

const two = (value) => value.toString(16).padStart(2, '0');

// The Dark theme's roles, each given a colour no other role has (alpha kept).
export function probeTheme() {
  const dark = appearance.themes.Dark;
  let index = 0;
  const mark = (value) => {
    index += 1;
    const rgb = `#${two(20 + index)}${two(250 - index)}${two(60 + 2 * index)}`;
    return typeof value === 'string' ? rgb : { rgb, alpha: value.alpha };
  };
  const colors = Object.fromEntries(Object.entries(dark.colors).map(([role, value]) => [role, mark(value)]));
  const part = (parts) => Object.fromEntries(Object.entries(parts).map(([name, value]) => [name, mark(value)]));
  const palette = dark.timeline_palette;
  const timeline_palette = {
    scene: part(palette.scene),
    locked: part(palette.locked),
    categories: Object.fromEntries(Object.entries(palette.categories).map(([kind, parts]) => [kind, part(parts)])),
  };
  // The page's colour scheme follows the Dark theme's panel.
  colors['surface.panel'] = dark.colors['surface.panel'];
  return { colors, timeline_palette };
}

// Every [r, g, b] of a theme, for the page to compare with.
export function probeColours({ colors, timeline_palette }) {
  const all = [...Object.values(colors), ...Object.values(timeline_palette.scene), ...Object.values(timeline_palette.locked),
    ...Object.values(timeline_palette.categories).flatMap((parts) => Object.values(parts))];
  return all.map((value) => {
    const text = typeof value === 'string' ? value : value.rgb;
    return [1, 3, 5].map((at) => parseInt(text.slice(at, at + 2), 16));
  });
}

// In the page: the painted colours of the shown elements under `root` (but
// those under `skip`) that are not among `allowed`, each as
// "tag#id.class property colour". Transparent paints nothing.
export function paintedOutsideTheme([allowed, root, skip]) {
  const known = new Set(allowed.map((rgb) => rgb.join(',')));
  const found = new Set();
  const colours = (text) => [...String(text).matchAll(/rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)/g)]
    .filter((m) => m[4] === undefined || Number(m[4]) > 0)
    .map((m) => [m[1], m[2], m[3]].map((part) => Math.round(Number(part))).join(','));
  const name = (node) => `${node.tagName.toLowerCase()}${node.id ? `#${node.id}` : ''}${[...node.classList].map((c) => `.${c}`).join('')}`;
  const shapes = new Set(['path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'text']);
  for (const node of document.querySelector(root).querySelectorAll('*')) {
    if (skip && node.closest(skip)) continue;
    if (!node.getClientRects().length) continue;
    const style = getComputedStyle(node);
    if (style.visibility === 'hidden') continue;
    const painted = [['background-color', style.backgroundColor], ['box-shadow', style.boxShadow]];
    const ownText = [...node.childNodes].some((child) => child.nodeType === 3 && child.textContent.trim());
    if (ownText || node.matches('input, select, textarea, button')) painted.push(['color', style.color]);
    for (const side of ['top', 'right', 'bottom', 'left'])
      if (parseFloat(style[`border-${side}-width`]) > 0 && style[`border-${side}-style`] !== 'none')
        painted.push([`border-${side}-color`, style[`border-${side}-color`]]);
    if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) painted.push(['outline-color', style.outlineColor]);
    if (node.matches('input[type="checkbox"], input[type="radio"], input[type="range"], progress')) painted.push(['accent-color', style.accentColor]);
    if (shapes.has(node.tagName.toLowerCase())) painted.push(['fill', style.fill], ['stroke', style.stroke]);
    for (const [property, value] of painted)
      for (const colour of colours(value)) if (!known.has(colour)) found.add(`${name(node)} ${property} rgb(${colour})`);
  }
  return [...found];
}
