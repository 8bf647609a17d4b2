// The Elements pane on 1,000 elements (groups three deep), drawn by the
// editor's own modules, against a bare <ul> of the same rows rebuilt
// whole, in alternating rounds in one run, in Debian's chromium and in
// WebKitGTK (its WebDriver, on a display of its own): the first paint of a
// state (from the draw to the first frame after its layout), the state of
// one rename, and a 5 s scroll of each list by wheel-sized steps with its
// dropped frames (intervals above 1.5 × the median) and 95th-percentile
// frame time. Goal: the pane at most 1.5 × the bare list.
//
// Usage: node bench/app/element_tree.mjs [build folder] [rounds]

import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

import { launchBrowser } from '../../tests/runtime/support/browser.mjs';
import { launchWebKit } from '../../tests/runtime/support/webkit.mjs';
import { benchArguments, median, root } from '../runtime/bench_build.mjs';

const { build, count: rounds } = benchArguments(30);
const SCROLL_MS = 5000;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.json': 'application/json', '.svg': 'image/svg+xml' };
const page = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Elements</title>
<script src="/shared/theme.js"></script>
<link rel="stylesheet" href="/shared/theme.css"><link rel="stylesheet" href="/shared/page.css">
<link rel="stylesheet" href="/shared/controls.css"><link rel="stylesheet" href="/shared/icon-button.css">
<link rel="stylesheet" href="/editor/editor.css">
<style>#tree-host, #bare-host { width: 300px; height: 600px; display: inline-block; vertical-align: top; }
#bare-host { overflow: auto; } .bare-tree { list-style: none; margin: 0; padding: 0; } .bare-tree li { min-height: 20px; }</style>
<script type="module" src="/shared/row-drag.js"></script>
<script type="module" src="/bench/element_tree_page.js"></script>
</head><body><div id="tree-host"></div><div id="bare-host"></div></body></html>`;

function fileOf(pathname) {
  if (pathname === '/bench/element-tree.html') return Promise.resolve(page);
  if (pathname === '/bench/element_tree_page.js') return readFile(path.join(root, 'bench', 'app', 'element_tree_page.js'));
  if (pathname.startsWith('/shared/icons/')) return readFile(path.join(build, 'src', 'app', 'page-icons', pathname));
  return readFile(path.join(root, 'web', 'ui', path.normalize(pathname)));
}

async function serve() {
  const server = http.createServer(async (request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    try {
      const body = await fileOf(pathname);
      response.writeHead(200, { 'content-type': types[path.extname(pathname)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/bench/element-tree.html`, close: () => new Promise((resolve) => server.close(resolve)) };
}

const percentile = (values, p) => values.slice().sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length * p) / 100))];

// `run(script, ...args)`: the body of an async function whose last argument answers.
async function measure(run) {
  await run('const [done] = arguments; const wait = () => (window.benchReady ? done(true) : setTimeout(wait, 20)); wait();');
  const [treeRows, bareRows, count] = await run('const [done] = arguments; done(window.bench.rows());');
  if (treeRows !== count || bareRows !== count) throw new Error(`rows drawn: ${treeRows} and ${bareRows} of ${count}`);
  const samples = { paint: { tree: [], bare: [] }, rename: { tree: [], bare: [] } };
  for (let i = 0; i < rounds; i += 1) {
    for (const kind of ['paint', 'rename']) {
      const order = i % 2 ? ['bare', 'tree'] : ['tree', 'bare'];
      for (const mode of order) samples[kind][mode].push(await run('const [mode, kind, done] = arguments; window.bench.round(mode, kind).then(done);', mode, kind));
    }
  }
  const scroll = {};
  for (const mode of ['tree', 'bare']) scroll[mode] = await run('const [mode, ms, done] = arguments; window.bench.scroll(mode, ms).then(done);', mode, SCROLL_MS);
  return { samples, scroll };
}

function report(engine, { samples, scroll }) {
  const ms = (value) => `${value.toFixed(1)} ms`;
  for (const kind of ['paint', 'rename']) {
    const { tree, bare } = samples[kind];
    console.log(`${engine} ${kind === 'paint' ? 'first paint' : 'one rename'}: pane p50 ${ms(median(tree))}, bare list p50 ${ms(median(bare))}; ratio ${(median(tree) / median(bare)).toFixed(2)} (goal ≤ 1.5, ${tree.length} rounds each)`);
  }
  for (const mode of ['tree', 'bare']) {
    const intervals = scroll[mode];
    const typical = median(intervals);
    const dropped = intervals.filter((value) => value > 1.5 * typical).length;
    console.log(`${engine} 5 s scroll, ${mode === 'tree' ? 'pane' : 'bare list'}: ${intervals.length} frames, ${dropped} dropped (above 1.5 × the median ${ms(typical)}), p95 frame ${ms(percentile(intervals, 95))}`);
  }
}

const served = await serve();
try {
  const chromium = await launchBrowser();
  try {
    const tab = await chromium.page();
    await tab.setViewportSize({ width: 800, height: 700 });
    await tab.goto(served.url);
    const run = (script, ...args) => tab.evaluate(([source, values]) => new Promise((resolve) => new Function(source)(...values, resolve)), [script, args]);
    report('chromium', await measure(run));
  } finally {
    await chromium.close();
  }
  const webkit = await launchWebKit();
  try {
    await webkit.goto(served.url);
    report('WebKitGTK', await measure((script, ...args) => webkit.run(script, ...args)));
  } finally {
    await webkit.close();
  }
} finally {
  await served.close();
}
