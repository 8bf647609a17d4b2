// The stage on a scene of 1,000 elements (rectangles and texts, half of
// them keyed, the stage document built by the model's own stage code): from
// posting a sync with `refreshScenes` after one element's fill changed
// until that box shows the new colour, two animation frames later. The
// baseline is the same page fetching the same scene-1.json and putting the
// stage's own markup from before back (`innerHTML`), until two frames
// later. Alternating rounds in Debian's chromium and in WebKitGTK (its
// WebDriver, on a display of its own): medians, 95th percentiles, ratios.
//
// Usage: node bench/runtime/stage_refresh.mjs [build folder] [rounds]

import path from 'node:path';

import { launchBrowser } from '../../tests/runtime/support/browser.mjs';
import { canvasDocument } from '../../tests/runtime/support/canvas_document.mjs';
import { box, project, scene, timeline, track, animation } from '../../tests/runtime/support/project.mjs';
import { serveStage } from '../../tests/runtime/support/stage_page.mjs';
import { launchWebKit } from '../../tests/runtime/support/webkit.mjs';
import { benchArguments, median } from './bench_build.mjs';

const { build, count: rounds } = benchArguments(30);
process.env.KESMO_STAGE_FILES ??= path.join(build, 'share', 'kesmo-studio', 'resources', 'canvas');

const COUNT = 1000;
const CHANGED = 1;
// Two fills the changed element takes in turn, as stored and as drawn.
const FILLS = [
  { stored: -13668389, drawn: 'rgb(47, 111, 219)' },
  { stored: -2354116, drawn: 'rgb(220, 20, 60)' },
];

function sceneDocument(fill) {
  const place = (i) => ({ l: (i % 40) * 22, t: Math.floor(i / 40) * 22, w: 18, h: 18 });
  const elements = Array.from({ length: COUNT }, (_, i) => {
    const id = i + 1;
    const color = id === CHANGED ? fill : -13668389 - i;
    if (i % 3 === 2) return box(id, { ...place(i), type: 4, values: { text: { html: `T${id}`, fontSize: 10, color: -16777216 } } });
    return box(id, { ...place(i), color });
  });
  // Half of them keyed: moved and faded over the timeline.
  const animations = elements
    .filter((_, i) => i % 2 === 1)
    .map((e) => animation(e.id, [track(84, 'px', [[0, 0], [2000, 10]]), track(14, '%', [[0, 1], [2000, 0.5]])]));
  return project([scene(1, elements, { timelines: [timeline({ duration: 2000, animations })] })], { width: 900, height: 600 });
}

const SYNC = { time: 0, timeline: 1, position: null, keys: [], selection: [], reset: true, revision: 1, pathKeyed: false, scene: 1 };

// Run in the stage page opened on its own (it is then its own parent, so
// it may attach itself): attaches, shows scene 1 and answers when loaded.
// WebKit's driver may run this before the stage listens: the attach goes
// again until a port answers.
const SETUP = `
const [sync, done] = arguments;
const bench = (window.bench = { received: [] });
const attach = () => {
  const channel = new MessageChannel();
  channel.port1.onmessage = (event) => channel.port1 === bench.port && bench.received.push(event.data);
  bench.port = channel.port1;
  window.postMessage({ attach: true, textLabels: {}, language: 'en' }, location.origin, [channel.port2]);
};
attach();
const retry = setInterval(attach, 500);
const until = (test, then) => (test() ? then() : requestAnimationFrame(() => until(test, then)));
until(() => bench.received.some((m) => m.ready === true), () => {
  clearInterval(retry);
  const from = bench.received.length;
  bench.port.postMessage(sync);
  until(() => bench.received.slice(from).some((m) => 'loaded' in m), () => done(true));
});`;

// One round: keeps the stage's markup, then either the stage refresh or
// the baseline; answers with milliseconds, or an error text.
const ROUND = `
const [mode, sync, drawn, id, done] = arguments;
const host = document.querySelector('#scene-host');
const node = () => host.querySelector('.ks-element[data-id="' + id + '"]');
const shows = () => { const n = node(); return n !== null && getComputedStyle(n).backgroundColor === drawn; };
const twoFrames = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
if (mode === 'stage') {
  window.bench.before = host.innerHTML;
  let frames = 0;
  const start = performance.now();
  window.bench.port.postMessage(sync);
  const watch = () => {
    if (shows()) return twoFrames(() => done(performance.now() - start));
    if (++frames > 2000) return done('the box never showed ' + drawn + ' (it shows ' + (node() ? getComputedStyle(node()).backgroundColor : 'nothing') + ') ' + JSON.stringify(window.bench.received.slice(-4)));
    requestAnimationFrame(watch);
  };
  if (shows()) done('the box showed ' + drawn + ' before the sync');
  else watch();
} else {
  // The stage's own nodes are set aside and put back afterwards, untimed:
  // the stage keeps them and would go on drawing into copies.
  const live = [...host.childNodes];
  const start = performance.now();
  fetch('scene-1.json', { cache: 'no-store' })
    .then((answer) => answer.json())
    .then(() => {
      host.innerHTML = window.bench.before;
      twoFrames(() => {
        const spent = performance.now() - start;
        host.replaceChildren(...live);
        done(spent);
      });
    });
}`;

const percentile = (values, p) => values.slice().sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length * p) / 100))];

// Alternating rounds through `run(script, ...args)`; each stage round
// turns the changed element's fill, a baseline puts back the markup from
// before the latest stage round.
async function measure(served, run) {
  const stage = [];
  const baseline = [];
  for (let i = 0; i < rounds; i++) {
    const fill = FILLS[(i + 1) % 2];
    served.state.entries = documents[(i + 1) % 2];
    const sync = { ...SYNC, reset: false, refreshScenes: true, revision: 2 + i };
    const order = [
      async () => stage.push(await run(ROUND, 'stage', sync, fill.drawn, CHANGED)),
      async () => baseline.push(await run(ROUND, 'baseline', sync, fill.drawn, CHANGED)),
    ];
    // Every other round the baseline runs first (on the markup the stage
    // showed before the last round), so that neither side always runs warm.
    if (i % 2 === 1) order.reverse();
    for (const step of order) await step();
  }
  const failed = [...stage, ...baseline].find((v) => typeof v !== 'number');
  if (failed !== undefined) throw new Error(String(failed));
  return { stage, baseline };
}

function report(engine, { stage, baseline }) {
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(
    `${engine}: stage refresh p50 ${ms(median(stage))}, p95 ${ms(percentile(stage, 95))}; baseline p50 ${ms(median(baseline))}, p95 ${ms(percentile(baseline, 95))}; ratio p50 ${(median(stage) / median(baseline)).toFixed(2)}, p95 ${(percentile(stage, 95) / percentile(baseline, 95)).toFixed(2)} (${stage.length} and ${baseline.length} rounds)`,
  );
}

const documents = FILLS.map((f) => canvasDocument(sceneDocument(f.stored)));
const served = await serveStage(documents[0]);
try {
  const chromium = await launchBrowser();
  try {
    const page = await chromium.page();
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.goto(`${served.stageOrigin}/index.html`);
    const run = (script, ...args) => page.evaluate(([source, values]) => new Promise((resolve) => new Function(source)(...values, resolve)), [script, args]);
    await run(SETUP, SYNC);
    report('chromium', await measure(served, run));
  } finally {
    await chromium.close();
  }
  served.state.entries = documents[0];
  const webkit = await launchWebKit();
  try {
    await webkit.goto(`${served.stageOrigin}/index.html`);
    await webkit.run(SETUP, SYNC);
    report('WebKitGTK', await measure(served, (script, ...args) => webkit.run(script, ...args)));
  } finally {
    await webkit.close();
  }
} finally {
  await served.close();
}
