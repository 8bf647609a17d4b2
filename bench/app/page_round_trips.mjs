// Page calls from the real document page on GTK against the headless
// platform's stand-in making the same calls (bench_page_calls), on the same
// fixture in the same run: 2,000 editor_info and 2,000 symbol_stack round
// trips each, p50 and p95, and the ratio GTK / headless. The page's clock
// counts whole milliseconds, so both sides time runs of 20 calls and take
// the mean call time of each run. Then the cold start
// of the windowed application: from the start of the program to the first
// paint of the welcome page, the median of 10 starts, each with fresh
// folders. Needs a display:
//
//   tests/support/run_xvfb.sh node bench/app/page_round_trips.mjs [build folder]

import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';

const build = path.resolve(process.argv[2] ?? 'build');
process.env.KESMO_BIN_DIR = build;
process.env.KESMO_SOURCE_DIR = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const { Kesmo, fixtures, waitFor } = await import('../../tests/app/gtk/kesmo_gtk.mjs');

const calls = 2000;
const fixture = path.join(fixtures, 'app', 'documents', 'Two.kesmo');

// The baseline, in microseconds.
const { stdout } = await promisify(execFile)(path.join(build, 'bench', 'app', 'bench_page_calls'),
  ['--benchmark_format=json'], { maxBuffer: 1 << 24 });
const headless = {};
for (const row of JSON.parse(stdout).benchmarks) {
  const command = row.name.startsWith('BM_EditorInfo') ? 'editor_info' : 'symbol_stack';
  headless[command] = { p50: row.p50_us, p95: row.p95_us };
}

const kesmo = await Kesmo.start({ args: [fixture] });
const gtk = {};
let wrapper;
try {
  const route = await kesmo.editorRoute('editor-1');
  for (const command of ['editor_info', 'symbol_stack']) {
    gtk[command] = await kesmo.evaluate('editor-1', `
      const times = [];
      for (let i = 0; i < ${calls}; i += 20) {
        const start = performance.now();
        for (let j = 0; j < 20; j += 1)
          await window.kesmoNative.invoke(${JSON.stringify(command)}, ${JSON.stringify(route)});
        times.push(((performance.now() - start) * 1000) / 20);
      }
      times.sort((a, b) => a - b);
      return { p50: times[Math.floor(0.5 * times.length)], p95: times[Math.floor(0.95 * times.length)] };`);
  }
  // The document page's own call wrapper (route, queue, native.js, the
  // channel, admission, the dispatcher) against the test seam's bare echo of
  // the same argument text, alternating runs of 20 in one page.
  wrapper = await kesmo.evaluate('editor-1', `
    const page = await import('kesmo://localhost/editor/editor.js');
    const text = JSON.stringify(page.route());
    const echo = window.webkit.messageHandlers.kesmoEcho;
    const runs = { wrapper: [], echo: [] };
    for (let i = 0; i < ${calls}; i += 20) {
      let start = performance.now();
      for (let j = 0; j < 20; j += 1) await page.run('symbol_stack');
      runs.wrapper.push(((performance.now() - start) * 1000) / 20);
      start = performance.now();
      for (let j = 0; j < 20; j += 1) await echo.postMessage(text);
      runs.echo.push(((performance.now() - start) * 1000) / 20);
    }
    const at = (list, share) => [...list].sort((a, b) => a - b)[Math.floor(share * list.length)];
    return Object.fromEntries(Object.entries(runs).map(([name, list]) => [name, { p50: at(list, 0.5), p95: at(list, 0.95) }]));`);
} finally {
  await kesmo.stop();
}

console.log(`symbol_stack through the page's wrapper p50 / p95 ${wrapper.wrapper.p50.toFixed(0)} / ${wrapper.wrapper.p95.toFixed(0)} us, ` +
  `bare echo ${wrapper.echo.p50.toFixed(0)} / ${wrapper.echo.p95.toFixed(0)} us, ratio of medians ${(wrapper.wrapper.p50 / wrapper.echo.p50).toFixed(2)}`);

console.log('command        GTK p50 / p95 (us)    headless p50 / p95 (us)   ratio p50 / p95');
for (const command of ['editor_info', 'symbol_stack']) {
  const [g, h] = [gtk[command], headless[command]];
  console.log(`${command.padEnd(14)} ${g.p50.toFixed(0).padStart(7)} / ${g.p95.toFixed(0).padEnd(10)}` +
    ` ${h.p50.toFixed(0).padStart(9)} / ${h.p95.toFixed(0).padEnd(14)}` +
    ` ${(g.p50 / h.p50).toFixed(2)} / ${(g.p95 / h.p95).toFixed(2)}`);
}

// Cold starts: the first frame the welcome window draws of its loaded page,
// on the monotonic clock that this process shares with Kesmo.
const starts = [];
for (let run = 0; run < 10; run += 1) {
  const launched = Number(process.hrtime.bigint()) / 1e6;
  const started = await Kesmo.start();
  try {
    const painted = await waitFor(async () => (await started.window('shell'))?.first_paint_ms,
      'the first paint of the welcome page');
    starts.push(painted - launched);
  } finally {
    await started.stop();
  }
}
starts.sort((a, b) => a - b);
console.log(`cold start to the welcome page's first paint: median ${((starts[4] + starts[5]) / 2).toFixed(0)} ms ` +
  `(fastest ${starts[0].toFixed(0)}, slowest ${starts[9].toFixed(0)})`);
