// Lays out the effect artwork grid from the shipped catalogue, so that no
// cell can drift from the catalogue's order: one cell per distinct artwork
// name, in catalogue order (a category's name before its effects'), after
// cell 0, which is the custom effects' picture and the fallback.
//
//   node tools/presets/preset_effects.mjs <catalogue.json> <folder>
//     writes <folder>/editor/preset-effects.json
//
// The JSON maps each artwork key ("custom", a category, an effect's
// "Category/Name") to the [x, y] pixel offset of its cell in the 32-pixel
// sheet, 10 cells to a row.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const CELL = 32;
export const PER_ROW = 10;

const offset = (cell, size = CELL) => [size * (cell % PER_ROW), size * Math.floor(cell / PER_ROW)];

// The cells of a catalogue: {cells: [artwork name or "custom", ...], keys:
// {key: cell}}. A category takes the cell of the effect whose artwork it
// shares; two effects with one artwork name share its cell.
export function artworkCells(catalogue) {
  const cells = ['custom'];
  const byName = new Map([['custom', 0]]);
  const keys = { custom: 0 };
  const cellOf = (name) => {
    if (typeof name !== 'string' || name === '') throw new Error('An effect artwork name is missing');
    if (!byName.has(name)) {
      byName.set(name, cells.length);
      cells.push(name);
    }
    return byName.get(name);
  };
  for (const category of catalogue.presets ?? []) {
    keys[category.category] = cellOf(category.bitmap);
    for (const effect of category.effects ?? []) keys[`${category.category}/${effect.name}`] = cellOf(effect.bitmap);
  }
  return { cells, keys };
}

export function presetEffects(catalogue) {
  const { keys } = artworkCells(catalogue);
  return Object.fromEntries(Object.entries(keys).map(([key, cell]) => [key, offset(cell)]));
}

// The sheets themselves (preset-effects.png at 32 pixels and
// preset-effects-16.png at 16, the same grid) are laid out here from one
// drawing per name of `artworkCells(...).cells`, once the drawings exist;
// until then the pages draw no picture in a cell.

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [source, folder] = process.argv.slice(2);
  if (!source || !folder) {
    console.error('usage: preset_effects.mjs <catalogue.json> <folder>');
    process.exit(2);
  }
  const catalogue = JSON.parse(readFileSync(source, 'utf8'));
  mkdirSync(path.join(folder, 'editor'), { recursive: true });
  writeFileSync(path.join(folder, 'editor', 'preset-effects.json'), `${JSON.stringify(presetEffects(catalogue))}\n`);
}
