// Where "Paste Path" puts a copied path on the edited one: the placements
// of its menu, each a rectangle in stage pixels made from the copied
// path's rectangle and the edited element's box.

// [English text, placement id], in menu order.
export const PLACEMENTS = Object.freeze([
  ['Paste Path (Keep Source Size)', 'source-size'],
  ['Top Left', 'top-left'],
  ['Top Right', 'top-right'],
  ['Bottom Left', 'bottom-left'],
  ['Bottom Right', 'bottom-right'],
  ['Center', 'center'],
  ['Keep Source Position', 'source-position'],
]);

// `source` and `target` are [x, y, width, height]. "fit" stretches the path
// onto the target box; the source size lands on the target's top-left; the
// corners and the centre fit the path into the target keeping its aspect;
// the source position keeps the copied rectangle.
export function placedRect(placement, source, target) {
  const [sx, sy, sw, sh] = source;
  const [tx, ty, tw, th] = target;
  if (placement === 'fit') return [tx, ty, tw, th];
  if (placement === 'source-size') return [tx, ty, sw, sh];
  if (placement === 'source-position') return [sx, sy, sw, sh];
  const scale = sw > 0 && sh > 0 ? Math.min(tw / sw, th / sh) : 1;
  const w = sw * scale;
  const h = sh * scale;
  const x = { 'top-left': tx, 'bottom-left': tx, 'top-right': tx + tw - w, 'bottom-right': tx + tw - w, center: tx + (tw - w) / 2 }[placement];
  const y = { 'top-left': ty, 'top-right': ty, 'bottom-left': ty + th - h, 'bottom-right': ty + th - h, center: ty + (th - h) / 2 }[placement];
  return x === undefined || y === undefined ? [tx, ty, tw, th] : [x, y, w, h];
}
