// Symbols on the page: each instance plays its symbol's document at its
// own playhead, driven by the playbacks of the scene's timeline; a symbol
// nested past the supported depth is reported once and left empty while
// the rest plays.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { frames, launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { withPage } from '../support/page_case.mjs';
import { animation, box, opacity, project, scene, timeline, trigger } from '../support/project.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// The symbol's 4000 ms timeline fades its box in linearly, so the box's
// opacity × 4000 is the instance's position.
const SYMBOL = {
  id: 1,
  type: 3,
  name: 'Fader',
  symbolData: {
    align: 0,
    autofit: false,
    scenes: [scene(1, [box(2, { w: 60, h: 60 })], { name: 'Inside', timelines: [timeline({ duration: 4000, animations: [animation(2, [opacity([[0, 0], [4000, 1]])])] })] })],
  },
};

const playback = (time, action, speed) => ({ action, action_data: { element_id: -1, speed }, event_value: { action_time: time } });

function instance(id, l, playbacks) {
  return { ...box(id, { l, w: 100, h: 100 }), type: 7, resourceId: 1, autoplay: false, playbacks };
}

function symbolsDocument() {
  const instances = [
    instance(10, 0, [playback(500, 20, 100), playback(1500, 23)]),
    instance(11, 120, [playback(500, 20, 200)]),
    instance(12, 240, [playback(500, 20, -100)]),
  ];
  const animations = instances.map((i) => ({ ...animation(i.id, []), playback: i.playbacks.map((p) => ({ ...p, action_data: { ...p.action_data, element_id: i.id } })) }));
  return project([scene(1, instances.map(({ playbacks, ...rest }) => rest), { timelines: [timeline({ duration: 3000, animations })] })], { resources: [SYMBOL] });
}

const positions = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      [10, 11, 12].map((id) => {
        const inner = document.querySelector(`.ks-element[data-id="${id}"] .ks-element[data-id="2"]`);
        return [id, inner ? Number(getComputedStyle(inner).opacity) * 4000 : null];
      }),
    ),
  );

test('instances play at their own playheads: start at 500, pause at 1500, speeds 1, 2 and -1', async () => {
  await withPage(
    browser,
    'symbols',
    async ({ page }) => {
      await opened(page);
      for (const T of [0, 400, 800, 1500, 1800, 2600]) {
        await sampleAt(page, T);
        const at = await positions(page);
        const want = {
          10: Math.max(0, Math.min(T, 1500) - 500),
          11: Math.min(4000, Math.max(0, (T - 500) * 2)),
          // Before its first span an instance stands where that span
          // starts: backward, at the end.
          12: T < 500 ? 4000 : 4000 - (T - 500),
        };
        for (const id of [10, 11, 12]) assert.ok(Math.abs(at[id] - want[id]) < 1, `instance ${id} at ${T}: ${at[id]} against ${want[id]}`);
      }
      assert.deepEqual(page.errors, []);
    },
    { document: symbolsDocument() },
  );
});

test('a symbol nested past the supported depth is reported once and left empty; the rest plays', async () => {
  // The symbol's own scene holds an instance of itself.
  const patch = (player) => {
    const fader = player.resources.find((r) => r[0] === 1);
    const deep = structuredClone(fader[3]);
    const self = { ...player.scenes[0].elems[0], id: 99, n: 'Self', rs: 50 };
    deep.scenes[0].elems.push(self);
    player.resources.push([50, 3, 'Deep', deep]);
    player.scenes[0].elems.push({ ...player.scenes[0].elems[0], id: 98, n: 'Deep', rs: 50 });
  };
  await withPage(
    browser,
    'deep',
    async ({ page }) => {
      await opened(page);
      await sampleAt(page, 1000);
      const message = 'Nested symbol playback exceeds the supported depth';
      assert.deepEqual(page.messages.filter((m) => m.text === message).map((m) => m.type), ['error']);
      const levels = await page.evaluate(() => {
        let node = document.querySelector('.ks-element[data-id="98"]');
        let depth = 0;
        for (;;) {
          const next = node.querySelector('.ks-element[data-id="99"]');
          if (!next) return { depth, emptiest: node.querySelectorAll('.ks-element').length };
          node = next;
          depth++;
        }
      });
      // The top document's instance is level 1, the last one found level
      // 41, past the limit of 40: it draws no content.
      assert.deepEqual(levels, { depth: 40, emptiest: 0 });
      assert.ok((await positions(page))[10] > 0, 'the other instances play');
      await sampleAt(page, 2000);
      assert.equal(page.messages.filter((m) => m.text === message).length, 1);
      assert.deepEqual(page.errors, []);
    },
    { document: symbolsDocument(), patch },
  );
});

// A symbol whose 4000 ms timeline fades box `boxId` in (its position is
// the opacity × 4000), with the given triggers and children.
function fader(id, boxId, triggers, children = []) {
  return {
    id,
    type: 3,
    name: `Fader ${id}`,
    symbolData: {
      align: 0,
      autofit: false,
      scenes: [
        scene(1, [box(boxId, { w: 20, h: 20 }), ...children], {
          timelines: [timeline({ duration: 4000, triggers, animations: [animation(boxId, [opacity([[0, 0], [4000, 1]])])] })],
        }),
      ],
    },
  };
}

const placed = (id, resourceId, l) => ({ ...box(id, { l, w: 100, h: 100 }), type: 7, resourceId, autoplay: true });

test('symbol actions from nested triggers reach their own level (-1), the parent (-2) and the top document (-3)', async () => {
  const resources = [
    // Pauses itself at 1000.
    fader(1, 2, [trigger(1000, 23, { element_id: -1 })]),
    // Holds an instance of 4, which pauses this level at 300.
    fader(3, 30, [], [placed(31, 4, 30)]),
    fader(4, 40, [trigger(300, 23, { element_id: -2 })]),
    // Seeks the top document to 2500 at 1500 (its main timeline keeps playing).
    fader(5, 50, [trigger(1500, 26, { element_id: -3, time: 2500 })]),
  ];
  const document = project(
    [scene(1, [placed(10, 1, 0), placed(11, 3, 120), placed(12, 5, 240)], { timelines: [timeline({ duration: 6000 })] })],
    { resources },
  );
  await withPage(
    browser,
    'symbol-actions',
    async ({ page }) => {
      await opened(page);
      const read = () =>
        page.evaluate(() => {
          const at = (outer, inner) => {
            const node = document.querySelector(`.ks-element[data-id="${outer}"] .ks-element[data-id="${inner}"]`);
            return node ? Number(getComputedStyle(node).opacity) * 4000 : null;
          };
          return { top: BrenxKesmo.topDocs[0].getTimeline().getTimestamp(), self: at(10, 2), parent: at(11, 30), child: at(31, 40) };
        });
      let now = await read();
      // 16 ms frames until the top document's time passes 1500.
      while (now.top < 1400) {
        await frames(page, 10);
        now = await read();
      }
      assert.ok(Math.abs(now.self - 1000) <= 16, `the symbol paused itself at ${now.self}`);
      assert.ok(Math.abs(now.parent - 300) <= 16, `the nested trigger paused its parent at ${now.parent}`);
      // The nested symbol runs on its parent's time, which stands still.
      assert.ok(Math.abs(now.child - now.parent) <= 16, `the nested symbol follows its parent (${now.child})`);
      const before = now.top;
      await frames(page, 20);
      now = await read();
      assert.ok(now.top >= 2500 && before < 1500, `the top document was sought to 2500 (${before} then ${now.top})`);
      assert.deepEqual(page.errors, []);
    },
    { document, clock: true },
  );
});

test('symbol actions 20, 21, 22, 24 and 25 from the scene drive each instance', async () => {
  // Instance 10 waits; 11 plays on its own from the start.
  const act = (time, action, data) => trigger(time, action, data)[0];
  const triggers = [
    [act(200, 22, { element_id: 10, time: 1000, speed: 100 })],
    [act(600, 20, { element_id: 11, speed: 200 })],
    [act(1200, 24, { element_id: 10, time: 500 })],
    [act(1600, 21, { element_id: 10, speed: 100 })],
    [act(2000, 25, { element_id: 10 })],
    [act(2400, 25, { element_id: 10 })],
  ];
  const document = project(
    [scene(1, [placed(10, 1, 0), placed(11, 1, 120)].map((e, i) => ({ ...e, autoplay: i === 1 })), { timelines: [timeline({ duration: 6000, triggers })] })],
    { resources: [fader(1, 2, [])] },
  );
  // Where each instance stands at top-level time T (the triggers run at
  // the first frame at or after their time, so T is read back).
  const want = {
    10: (T) => (T < 200 ? 0 : T < 1200 ? 1000 + (T - 200) : T < 1600 ? 500 : T < 2000 ? 500 + (T - 1600) : T < 2400 ? 900 : 900 + (T - 2400)),
    11: (T) => (T < 600 ? T : Math.min(4000, (T - 600) * 2)),
  };
  await withPage(
    browser,
    'symbol-actions-more',
    async ({ page }) => {
      await opened(page);
      const read = () =>
        page.evaluate(() => {
          const at = (outer) => Number(getComputedStyle(document.querySelector(`.ks-element[data-id="${outer}"] .ks-element[data-id="2"]`)).opacity) * 4000;
          return { top: BrenxKesmo.topDocs[0].getTimeline().getTimestamp(), 10: at(10), 11: at(11) };
        });
      for (const T of [100, 700, 1400, 1800, 2200, 2700]) {
        let now = await read();
        while (now.top < T) {
          await frames(page, 1);
          now = await read();
        }
        // A frame of slack where an action ran inside the last frame.
        for (const id of [10, 11]) assert.ok(Math.abs(now[id] - want[id](now.top)) <= 32, `instance ${id} at ${now.top}: ${now[id]} against ${want[id](now.top)}`);
      }
      assert.deepEqual(page.errors, []);
    },
    { document, clock: true },
  );
});
