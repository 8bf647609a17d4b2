// Draws the shape gallery's icons from the shapes' own outlines: one SVG per
// gallery entry, named by its icon, in the folder given.
//
//   node tools/icons/shape_gallery.mjs <folder>   writes <folder>/<icon>.svg
//   node tools/icons/shape_gallery.mjs --list     prints the icon names

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { shapeGroups } from '../../web/ui/editor/desktop-menus.js';
import { shapeOutline } from '../../web/runtime/player/shapes.mjs';
import { pathToSvg } from '../../web/runtime/player/path_data.mjs';

const shapes = JSON.parse(readFileSync(new URL('../../src/project/data/element_data.json', import.meta.url), 'utf8')).shapes;
const entries = shapeGroups.flatMap(([, rows]) => rows);

// The outline in a 24-pixel box, fitted with its tails into a 32-pixel icon.
export function galleryIcon(id) {
  const shape = shapes[id];
  if (!shape) throw new Error(`No shape ${id}`);
  const outline = shapeOutline(shape.autoshapeType, shape.adjustments, 24, 24);
  const xs = outline.points.map((p) => p[0]);
  const ys = outline.points.map((p) => p[1]);
  const [left, top] = [Math.min(0, ...xs), Math.min(0, ...ys)];
  const [right, bottom] = [Math.max(24, ...xs), Math.max(24, ...ys)];
  const scale = 26 / Math.max(right - left, bottom - top);
  const dx = 16 - ((left + right) / 2) * scale;
  const dy = 16 - ((top + bottom) / 2) * scale;
  const d = pathToSvg(outline, scale, scale, dx, dy);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n` +
    `<path d="${d}" fill="#2f7fc8" fill-opacity="0.3" stroke="#2f7fc8" stroke-width="1.25" stroke-linejoin="round"/>\n</svg>\n`;
}

const [argument] = process.argv.slice(2);
if (argument === '--list') console.log(entries.map(([, , icon]) => icon).join(';'));
else if (argument) {
  mkdirSync(argument, { recursive: true });
  for (const [id, , icon] of entries) writeFileSync(path.join(argument, `${icon}.svg`), galleryIcon(id));
}
