// The geometry fixtures that both engines place against the model: the
// stored mixed case and four made here, each with the times it is sampled
// at. `expectBoxes` compares a page's boxes with the model's corners.

import assert from 'node:assert/strict';

import { askOracle } from './oracle.mjs';
import { fixtureDocument } from './page_case.mjs';
import { animation, box, project, scene, timeline, track } from './project.mjs';

const STROKE = (width) => ({ style: 1, width, color: -16777216, joinType: 0, capType: 0, drawingMode: 0 });
const path = (l, t, w, h, [unitX, unitY, unitW, unitH] = [0, 0, 0, 0], coordinateType = 0) => ({ l, t, w, h, unitX, unitY, unitW, unitH, coordinateType });

function element(id, type, values, children) {
  const made = box(id, { type, values });
  if (children) made.children = children;
  return made;
}

// Every pin with pixel, percent and automatic ("a") sizes.
function units() {
  const children = [0, 1, 2, 3].flatMap((pin) => [
    element(10 + pin, 5, { path: path(20, 30, 120, 40, [0, 0, 0, 0], pin) }),
    element(20 + pin, 5, { path: path(0.1, 0.2, 0.15, 0.1, [1, 1, 1, 1], pin) }),
    element(30 + pin, 5, { path: path(0.3, 60, 1.5, 50, [1, 0, 2, 0], pin) }),
    element(40 + pin, 5, { path: path(200, 0.4, 80, 0.5, [0, 1, 0, 2], pin) }),
  ]);
  return project([scene(1, children)]);
}

// Groups with borders holding each kind: the border is inside the box for
// text, rectangles, shapes and freeforms, outside it for groups.
function borders() {
  const text = { html: '<p>Text</p>', fontSize: 12, color: -16777216 };
  const freeform = {
    autoshapeType: 593,
    bzpath: { pathW: 60, pathH: 40, points: [{ x: 0, y: 0, x1: 0, y1: 0, x2: 0, y2: 0, startpoint: true }, { x: 60, y: 20, x1: 60, y1: 0, x2: 60, y2: 40 }, { x: 0, y: 40, x1: 0, y1: 40, x2: 0, y2: 40, closepath: true }] },
  };
  const inner = element(
    5,
    6,
    { path: path(30, 100, 220, 90), border: STROKE(7), transform: { rotate: 12, originX: 0, originY: 0 } },
    [element(6, 4, { path: path(10, 10, 80, 30), border: STROKE(3), text }), element(7, 11, { path: path(100, 20, 60, 40), border: STROKE(5), ...freeform })],
  );
  const outer = element(
    2,
    6,
    { path: path(100, 60, 400, 260), border: STROKE(4), transform: { rotate: -8, scaleX: 1.1, originX: 0.5, originY: 0.5 } },
    [element(3, 5, { path: path(10, 10, 100, 50), border: STROKE(6) }), element(4, 9, { path: path(150, 10, 80, 60), border: STROKE(4), autoshapeType: 21 }), inner],
  );
  return project([scene(1, [outer])]);
}

// Transforms about the corners, the middle and outside the box, animated.
function origins() {
  const turned = (id, l, originX, originY, transform = {}) => element(id, 5, { path: path(l, 150, 100, 60), transform: { originX, originY, ...transform } });
  const children = [turned(2, 20, 0, 0, { skewX: 15 }), turned(3, 170, 1, 1, { scaleX: 0.5, scaleY: 1.5 }), turned(4, 320, 0.5, 0.5), turned(5, 470, -0.5, 2, { skewY: -10 }), turned(6, 620, 0.25, 0.75)];
  const animations = [2, 3, 4, 5, 6].map((id, i) => animation(id, [track(11, 'deg', [[0, 0], [1000, 45 + 30 * i], [2000, -20]], i), track(7, '%', [[0, 1], [2000, 0.6 + 0.2 * i]], 2)]));
  return project([scene(1, children, { timelines: [timeline({ duration: 2000, animations })] })]);
}

// A moving, turning group carries its moving children.
function carried() {
  const child = (id, l) => element(id, 5, { path: path(l, 20, 60, 40), transform: { originX: 0.5, originY: 0.5 } });
  const group = element(2, 6, { path: path(100, 100, 300, 200), border: STROKE(3), transform: { originX: 0.5, originY: 0.5 } }, [child(3, 20), child(4, 200)]);
  const animations = [
    animation(2, [track(0, 'px', [[0, 100], [2000, 300]], 3), track(11, 'deg', [[0, 0], [2000, 60]], 0)]),
    animation(3, [track(2, 'px', [[0, 20], [1500, 120]], 1), track(11, 'deg', [[500, 0], [2000, -90]], 2)]),
    animation(4, [track(4, 'px', [[0, 60], [2000, 20]], 0)]),
  ];
  return project([scene(1, [group], { timelines: [timeline({ duration: 2000, animations })] })]);
}

const TIMES = [0, 500, 1000, 1500, 2000, 733, 1291];

export const GEOMETRY_CASES = [
  { name: 'geometry', document: () => fixtureDocument('geometry'), times: TIMES },
  { name: 'units', document: units, times: [0] },
  { name: 'borders', document: borders, times: [0] },
  { name: 'origins', document: origins, times: TIMES },
  { name: 'carried', document: carried, times: TIMES },
];

// The model's boxes of the first scene at each time: [{id, box}] per time.
export function modelBoxes(document, times) {
  const { results } = askOracle({ task: 'geometry', document, scene_index: 0, layer: 'main', layout: [0, 0], times });
  return results.map((elements) =>
    elements.map(({ id, corners }) => {
      const xs = corners.map((c) => c[0]);
      const ys = corners.map((c) => c[1]);
      return { id, box: { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) } };
    }),
  );
}

export function expectBoxes(label, actual, expected) {
  for (const { id, box: want } of expected) {
    assert.ok(actual[id], `${label}: element ${id} is on the page`);
    for (const side of Object.keys(want)) {
      assert.ok(Math.abs(actual[id][side] - want[side]) <= 0.5, `${label}: element ${id} ${side} ${actual[id][side]} against ${want[side]}`);
    }
  }
}

// The page function that gives every element's box against the scene's.
export function pageBoxesSource() {
  const scene = document.querySelector('.ks-slot[data-scene] > .ks-scene');
  const o = scene.getBoundingClientRect();
  const boxes = {};
  for (const node of scene.querySelectorAll('.ks-element')) {
    const r = node.getBoundingClientRect();
    boxes[node.dataset.id] = { left: r.left - o.left, top: r.top - o.top, right: r.right - o.left, bottom: r.bottom - o.top };
  }
  return boxes;
}
