// Drawing on the stage in Chromium: after `drawShape` a drag draws a box
// kind and the freeform tools add their points; each drawing ends in one
// `insertElement` in stage coordinates, and Escape or `cancelBuilding`
// before a path exists inserts nothing.

import assert from 'node:assert/strict';
import { test, before, after } from 'node:test';

import { launchBrowser } from '../support/browser.mjs';
import { canvasDocument } from '../support/canvas_document.mjs';
import { box, project, scene, timeline } from '../support/project.mjs';
import { count, flushed, openStage, serveStage } from '../support/stage_page.mjs';

const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 1, pathKeyed: false, scene: 1 };

let browser;
let served;
before(async () => {
  browser = await launchBrowser();
  served = await serveStage(canvasDocument(project([scene(1, [box(1, { l: 100, t: 100, w: 120, h: 80 })], { timelines: [timeline()] })])));
});
after(async () => {
  await served?.close();
  await browser?.close();
});

async function openDrawingStage() {
  const opened = await openStage(browser, served, SYNC);
  await opened.page.evaluate(() => window.send({ canvasView: { snap: false } }));
  const b = await opened.frame.locator('#board').boundingBox();
  opened.at = (x, y) => [b.x + x, b.y + y];
  return opened;
}

const draw = (page, request) => page.evaluate((r) => window.send({ drawShape: { scene: 1, ...r } }), request);

// Presses at each stage point in turn; a point with a third member drags
// from there by that offset before releasing.
async function gesture(page, at, points, { shift = false } = {}) {
  if (shift) await page.keyboard.down('Shift');
  for (const [x, y, drag] of points) {
    await page.mouse.move(...at(x, y));
    await page.mouse.down();
    if (drag) for (let i = 1; i <= 10; i++) await page.mouse.move(...at(x + (drag[0] * i) / 10, y + (drag[1] * i) / 10));
    await page.mouse.up();
  }
  if (shift) await page.keyboard.up('Shift');
}

// The insertions among the messages sent while `act` ran.
async function insertions(page, act) {
  const from = await count(page);
  await act();
  return (await flushed(page, undefined, from)).filter((m) => 'insertElement' in m).map((m) => m.insertElement);
}

test('each box kind drawn by a drag is one insertion with its box in stage coordinates; Shift keeps it square', async () => {
  const { page, at } = await openDrawingStage();
  const rows = [
    [{ type: 'rectangle' }, [[300, 200, [80, 50]]], {}, { type: 'rectangle', properties: { x: 300, y: 200, width: 80, height: 50 } }],
    [{ type: 'rounded_rectangle' }, [[400, 300, [-60, -40]]], {}, { type: 'rounded_rectangle', properties: { x: 340, y: 260, width: 60, height: 40 } }],
    [{ type: 'ellipse' }, [[300, 200, [80, 50]]], { shift: true }, { type: 'ellipse', properties: { x: 300, y: 200, width: 80, height: 80 } }],
    [{ type: 'shape', shapeName: 'heart', shapeId: 56 }, [[120, 110, [40, 30]]], {}, { type: 'shape', properties: { x: 120, y: 110, width: 40, height: 30, shape_name: 'heart' } }],
  ];
  for (const [request, points, options, expected] of rows) {
    await draw(page, request);
    // The second drag is no drawing any more.
    const sent = await insertions(page, () => gesture(page, at, [...points, [500, 400, [30, 30]]], options));
    assert.deepEqual(sent, [{ scene: 1, changes: expected }], request.type);
  }
  // A click without a drag draws nothing yet; the drag after it does.
  await draw(page, { type: 'rectangle' });
  const sent = await insertions(page, () => gesture(page, at, [[300, 300], [300, 300, [20, 10]]]));
  assert.deepEqual(sent.map((s) => s.changes.properties), [{ x: 300, y: 300, width: 20, height: 10 }]);
  await page.close();
});

test('a freeform of each tool 590 to 596; a path left open ends without closing, one closed on its first point closes', async () => {
  const { page, at } = await openDrawingStage();
  const points = (s) => s.changes.properties.path.points;
  const check = (sent, tool, closed) => {
    assert.equal(sent.length, 1, `one insertion for ${tool}`);
    const { type, properties } = sent[0].changes;
    assert.equal(type, 'freeform');
    assert.equal(properties.freeform_tool, tool);
    assert.equal(properties.path.path_width, properties.width);
    assert.equal(properties.path.path_height, properties.height);
    const list = points(sent[0]);
    assert.equal(list[0].startpoint, true);
    assert.equal(list.at(-1).closepath, closed, `${tool} closed: ${closed}`);
    // Every point lies in the element's own box.
    for (const p of list) for (const [v, size] of [[p.x, properties.width], [p.y, properties.height]]) assert.ok(v >= 0 && v <= size, JSON.stringify(p));
    return properties;
  };

  for (const tool of [590, 591, 592]) {
    await draw(page, { type: 'freeform', shapeId: tool });
    const sent = await insertions(page, () => gesture(page, at, [[50, 60, [100, 40]]]));
    const p = check(sent, tool, false);
    assert.deepEqual([p.x, p.y, p.width, p.height], [50, 60, 100, 40]);
    assert.deepEqual(points(sent[0]).map((q) => [q.x, q.y]), [[0, 0], [100, 40]]);
  }

  // The pencil keeps the corner of an L and drops the points on its legs.
  await draw(page, { type: 'freeform', shapeId: 595 });
  const trail = await insertions(page, async () => {
    await page.mouse.move(...at(100, 300));
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(...at(100 + 10 * i, 300));
    for (let i = 1; i <= 10; i++) await page.mouse.move(...at(200, 300 + 10 * i));
    await page.mouse.up();
  });
  check(trail, 595, false);
  assert.deepEqual(points(trail[0]).map((q) => [q.x, q.y]), [[0, 0], [100, 0], [100, 100]]);

  // Straight segments by clicks, closed on the first point.
  await draw(page, { type: 'freeform', shapeId: 594 });
  const shape = await insertions(page, () => gesture(page, at, [[300, 100], [400, 100], [400, 200], [301, 101]]));
  const p594 = check(shape, 594, true);
  assert.deepEqual([p594.x, p594.y, p594.width, p594.height], [300, 100, 100, 100]);
  assert.equal(points(shape[0]).length, 3);

  // Curves: a drag after a click pulls the handles; Escape leaves it open.
  for (const tool of [593, 596]) {
    await draw(page, { type: 'freeform', shapeId: tool });
    const sent = await insertions(page, async () => {
      await gesture(page, at, [[300, 300], [400, 300, [0, 40]]]);
      await page.keyboard.press('Escape');
    });
    check(sent, tool, false);
    const [, second] = points(sent[0]);
    assert.ok(second.y2 - second.y > 30 && second.y - second.y1 > 30, JSON.stringify(second));
  }
  await page.close();
});

test('Escape before the first point, Escape with one point, and cancelBuilding insert nothing', async () => {
  const { page, frame, at } = await openDrawingStage();
  const cases = [
    ['rectangle by Escape', { type: 'rectangle' }, [], async () => page.keyboard.press('Escape')],
    ['pencil by Escape', { type: 'freeform', shapeId: 595 }, [], async () => page.keyboard.press('Escape')],
    ['one point by Escape', { type: 'freeform', shapeId: 594 }, [[300, 300]], async () => page.keyboard.press('Escape')],
    ['rectangle by cancelBuilding', { type: 'rectangle' }, [], () => page.evaluate(() => window.send({ stageView: 3, cancelBuilding: true }))],
    ['a path by cancelBuilding', { type: 'freeform', shapeId: 593 }, [[300, 300], [350, 320]], () => page.evaluate(() => window.send({ stageView: 3, cancelBuilding: true }))],
    ['another scene', { type: 'rectangle', scene: 2 }, [], async () => {}],
  ];
  for (const [name, request, before, cancel] of cases) {
    // Keys reach the stage while it has the focus.
    await frame.locator('#viewport').focus();
    await draw(page, request);
    const sent = await insertions(page, async () => {
      await gesture(page, at, before);
      await cancel();
      // What follows is an ordinary drag and an ordinary click.
      await gesture(page, at, [[500, 400, [40, 40]], [300, 300]]);
      await page.keyboard.press('Escape');
    });
    assert.deepEqual(sent, [], name);
  }
  await page.close();
});
