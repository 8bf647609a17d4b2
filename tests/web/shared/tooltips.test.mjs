// Where a tip goes beside its element: below when it fits, else above,
// else on the roomier side; never across the element, and inside the
// window's width.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { tipPlace } from '../../../web/ui/shared/tooltips.js';

const view = { width: 400, height: 300 };
const size = { width: 120, height: 30 };
const anchor = (left, top, height = 20) => ({ left, top, right: left + 60, bottom: top + height });

test('a tip lies below, above or on the roomier side of its element, inside the window', () => {
  const rows = [
    ['room below', anchor(10, 100), { left: 10, top: 126 }],
    ['no room below', anchor(10, 260), { left: 10, top: 224 }],
    ['at the right edge', anchor(350, 100), { left: 280, top: 126 }],
    ['tall, room above only', anchor(10, 40, 250), { left: 10, top: 4 }],
    // Room on neither side: the tip goes where there is more, still off the
    // element.
    ['tall, no room either side', anchor(10, 20, 250), { left: 10, top: 276 }],
  ];
  for (const [name, box, wanted] of rows) {
    const place = tipPlace(box, size, view, 6);
    assert.deepEqual(place, wanted, name);
    assert.ok(place.top >= box.bottom || place.top + size.height <= box.top, `${name}: off the element`);
  }
});
