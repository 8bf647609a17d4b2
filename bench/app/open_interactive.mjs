// The windowed application opening a project of 1,000 elements, cold: from
// the start of the program with the project on its command line to the
// document page being interactive (its route acknowledged and the stage's
// "loaded"), the median of 5 starts, each with fresh folders, and the
// shares of interface_settings, editor_info and the stage load (read from
// the page's performance timeline) and when the first paint came. Then one window-resize
// step with every pane docked: the page's resize handlers and the layout
// they cause, the median of 40 real resizes. Absolute figures: there is no
// baseline to run beside them. Needs a display:
//
//   tests/support/run_xvfb.sh node bench/app/open_interactive.mjs [build folder]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const build = path.resolve(process.argv[2] ?? 'build');
process.env.KESMO_BIN_DIR = build;
process.env.KESMO_SOURCE_DIR = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const { Kesmo, fixtures, makeHome, waitFor, xdotool } = await import('../../tests/app/gtk/kesmo_gtk.mjs');

const starts = 5;
const resizes = 40;
const elementCount = 1000;

// The fixture's first scene with 1,000 rectangles more.
function thousandElements() {
  const project = JSON.parse(fs.readFileSync(path.join(fixtures, 'app', 'documents', 'Two.kesmo'), 'utf8'));
  const scene = project.document.scenes[0];
  const first = scene.nextChildId;
  for (let i = 0; i < elementCount; i++) {
    scene.children.push({
      id: first + i, type: 5, name: `Box ${i + 1}`, respProps: [{
        hLayoutId: 0, vLayoutId: 0,
        values: { path: { l: (i % 40) * 10, t: Math.floor(i / 40) * 12, w: 8, h: 8, unitX: 0, unitY: 0 } },
      }],
    });
  }
  scene.nextChildId = first + elementCount;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-bench-open-'));
  const file = path.join(folder, 'Thousand.kesmo');
  fs.writeFileSync(file, JSON.stringify(project));
  return { folder, file };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const project = thousandElements();
const runs = [];
let resizeStep = null;
try {
  for (let run = 0; run < starts; run++) {
    const spawned = Date.now();
    const launched = Number(process.hrtime.bigint()) / 1e6;
    const kesmo = await Kesmo.start({ home: makeHome(), args: [project.file] });
    try {
      await kesmo.editorRoute('editor-1');
      const times = await waitFor(() => kesmo.evaluate('editor-1', `
        const at = (name) => performance.getEntriesByName('kesmo:' + name)[0]?.startTime;
        if (at('stage-end') === undefined) return null;
        return {
          origin: performance.timeOrigin, interactive: at('stage-end'),
          settings: at('interface_settings-end') - at('interface_settings-start'),
          info: at('editor_info-end') - at('editor_info-start'),
          stage: at('stage-end') - at('stage-start'),
        };`), 'the page interactive');
      // The first frame the document window drew of its loaded page, on
      // the monotonic clock this process shares with Kesmo.
      const painted = await waitFor(async () => (await kesmo.window('editor-1'))?.first_paint_ms, 'the first paint');
      const total = times.origin + times.interactive - spawned;
      runs.push({ ...times, total, paintAt: painted - launched });
      const shown = await kesmo.evaluate('editor-1', `
        const page = await import('kesmo://localhost/editor/editor.js');
        const count = (nodes) => (nodes ?? []).reduce((sum, node) => sum + 1 + count(node.children), 0);
        return count(page.snapshot().scenes.find((scene) => scene.id === page.snapshot().scene)?.tree);`);
      if (shown < elementCount) throw new Error(`The scene shows ${shown} elements`);
      if (run === starts - 1) resizeStep = await measureResize(kesmo);
    } finally {
      await kesmo.stop();
    }
  }
} finally {
  fs.rmSync(project.folder, { recursive: true, force: true });
}

// Every pane shown and docked, then the window resized back and forth.
async function measureResize(kesmo) {
  await kesmo.evaluate('editor-1', `
    for (const key of ['resources', 'functions', 'breakpoints', 'timeline']) window.kesmoWorkspace.show(key);
    window.resizeSteps = [];
    let started = 0;
    addEventListener('resize', () => { started = performance.now(); }, true);
    // Registered after the page's own listeners, so it runs after them.
    addEventListener('resize', () => {
      void document.documentElement.getBoundingClientRect().height;
      void document.getElementById('editor-area').offsetHeight;
      window.resizeSteps.push(performance.now() - started);
    });
    return true;`);
  const { xid } = await kesmo.window('editor-1');
  for (let i = 0; i < resizes; i++) {
    await xdotool('windowsize', '--sync', xid, i % 2 ? 1200 : 1100, i % 2 ? 800 : 760);
    await waitFor(() => kesmo.evaluate('editor-1', `return window.resizeSteps.length >= ${i + 1};`), `resize ${i + 1}`);
  }
  const steps = await kesmo.evaluate('editor-1', 'return window.resizeSteps;');
  return { median: median(steps), p95: [...steps].sort((a, b) => a - b)[Math.floor(0.95 * steps.length)] };
}

const total = median(runs.map((run) => run.total));
const share = (key) => median(runs.map((run) => run[key] / run.total));
console.log(`open to interactive, ${elementCount} elements, median of ${starts} cold starts: ${total.toFixed(0)} ms (absolute)`);
console.log(`  interface_settings ${(share('settings') * 100).toFixed(1)} %, editor_info ${(share('info') * 100).toFixed(1)} %, `
  + `stage load ${(share('stage') * 100).toFixed(1)} %, first paint at ${(share('paintAt') * 100).toFixed(1)} % of the way`);
console.log(`  per start (ms): ${runs.map((run) => `${run.total.toFixed(0)} [settings ${run.settings.toFixed(0)}, info ${run.info.toFixed(0)}, `
  + `stage ${run.stage.toFixed(0)}, first paint ${run.paintAt.toFixed(0)}]`).join('; ')}`);
if (resizeStep) console.log(`one window-resize step, every pane docked: median ${resizeStep.median.toFixed(2)} ms, p95 ${resizeStep.p95.toFixed(2)} ms (absolute)`);
