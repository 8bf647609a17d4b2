// Turns a project document into an exported page folder, the way the
// HTML5 export lays one out: the page from the built-in template with its
// load script, the data script, the player runtime, the project
// stylesheet, the resource folder. This helper is the one place the page
// tests know the page's shape; the player document itself is the model's
// (runtime_oracle's "export" task).

import fs from 'node:fs';
import path from 'node:path';

import { askOracle } from './oracle.mjs';

const TEMPLATE = [
  '<!DOCTYPE html>',
  '<html>',
  '<head>',
  '\t<title>{$title}</title>',
  '\t<meta http-equiv="X-UA-Compatible" content="IE=Edge" />',
  '\t<meta http-equiv="Content-Type" content="text/html; charset=utf-8"/>',
  '\t<meta name="description" content="{$description}">',
  '\t<meta name="keywords" content="{$keywords}">',
  '\t<meta name="author" content="{$author}">',
  '\t<meta name="viewport" content="{$viewportWidth}{$viewportHeight}initial-scale=1.0">',
  '\t<style>',
  '\t\thtml {',
  '\t\t\theight: 100%;',
  '\t\t\t-webkit-text-size-adjust: 100%;',
  '\t\t}',
  '\t\tbody {',
  '\t\t\theight: 100%;',
  '\t\t\tmargin: 0;',
  '\t\t\tpadding: 0;',
  '\t\t}',
  '\t</style>',
  '\t{$googleFonts}',
  '\t{$cssFiles}',
  '\t<script type="text/javascript" src="{$playerURL}"></script>',
  '\t{$jsFiles}',
  '</head>',
  '<body>',
  '\t<div id="{$containerID}" style="position: relative; height: 100%;"></div>',
  '\t<script type = "text/javascript">',
  '\t{$loadDocumentScript}',
  '\t</script>',
  '</body>',
  '</html>',
  '',
].join('\n');

const escapeHtml = (text) =>
  String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
const encodeSegment = (text) =>
  [...Buffer.from(text, 'utf8')].map((b) => (/[A-Za-z0-9\-._~]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('');
const inlineJson = (value) => JSON.stringify(value).replace(/</g, '\\u003c');

// The loading indicator options of a props object.
function indicatorOptions(props) {
  const p = props && typeof props === 'object' ? props : {};
  const int = (v, d) => (Number.isInteger(v) ? v : d);
  const shape = Number.isInteger(p.shape) && p.shape >= 0 ? p.shape : 0;
  return {
    color: `#${(int(p.color, 0x2090e6) & 0xffffff).toString(16).padStart(6, '0')}`,
    density: int(p.density, 9),
    diameter: int(p.diameter, 60),
    range: typeof p.range === 'number' ? p.range : 1.0,
    shape: ['oval', 'spiral', 'square', 'rect', 'roundRect'][shape] ?? 'oval',
    speed: int(p.speed, 1),
  };
}

function functionsCode(functions) {
  let code = 'var f = [];';
  for (const { id, name, params = [], content } of functions) {
    code += `\nvar ${name} = function ${name}(${params.join(', ')}) {\n${content}\n};\nf.push([${id}, ${JSON.stringify(name)}, ${name}]);`;
  }
  return code;
}

// Writes the page folder and gives the page's file name and the player
// document written into it.
//   document   the project document (its `document` member)
//   fixture    a folder whose `resources` files are published beside it
//   patch      changes the player document before it is written
//   css        the project stylesheet text
//   preloader  a project document played while the main one loads
//   dataScript replaces the data script's text
export function exportPage(folder, { document, fixture, imageSizes, patch, css, preloader, dataScript, base = 'kesmo-studio' }) {
  fs.mkdirSync(folder, { recursive: true });
  // The export names the resource folder in the document it converts.
  const resourceFolder = typeof document.resFolderHtml5Output === 'string' ? document.resFolderHtml5Output : 'resources';
  const player = askOracle({ task: 'export', document: { ...document, resFolderHtml5Output: resourceFolder }, image_sizes: imageSizes });
  fs.mkdirSync(path.join(folder, resourceFolder), { recursive: true });
  for (const [source, target] of [
    ['resources', resourceFolder],
    ['preloader_resources', 'preloader_resources'],
  ]) {
    if (fixture && fs.existsSync(path.join(fixture, source))) fs.cpSync(path.join(fixture, source), path.join(folder, target), { recursive: true });
  }
  if (css !== undefined && css.trim() !== '') {
    fs.writeFileSync(path.join(folder, `${base}.css`), css);
    player.cssUrl = encodeSegment(`${base}.css`);
  }
  if (patch) patch(player);
  const functions = document.scripts?.functions ?? [];
  const data =
    dataScript ??
    `(function(Kesmo) {\n\tvar docData = ${JSON.stringify(player)};\n${functionsCode(functions)}\n\tdocData.f = f;\n\tKesmo.loadedDocs.push(docData);\n}(BrenxKesmo));\n`;
  fs.writeFileSync(path.join(folder, `${base}.js`), data);
  fs.copyFileSync(process.env.KESMO_PLAYER_BUNDLE, path.join(folder, 'ksplayer.js'));

  const align = Number.isInteger(document.align) ? document.align : undefined;
  const options = {
    autofit: document.autofit === true,
    center: align === undefined ? 'horizontal' : { 132: 'both', 128: 'vertical', 4: 'horizontal' }[align] ?? 'none',
    paused: document.autoplay !== true,
  };
  let load = `(function(Kesmo) {\nvar options = ${JSON.stringify(preloader ? options : { ...options, preloaderOptions: indicatorOptions(document.defaultLoadingIndicatorProps) })};\n`;
  if (preloader) {
    const pre = askOracle({ task: 'export', document: preloader.document });
    pre.pe = pre.e ?? null;
    delete pre.e;
    pre.resourceFolder = 'preloader_resources';
    pre.li = preloader.indicator ? indicatorOptions(preloader.indicator) : false;
    load += `window.preloaderDocData = ${inlineJson(pre)};\n${functionsCode([])}\nwindow.preloaderDocData.f = f;\n`;
    load += 'options.preloaderDoc = window.preloaderDocData;\n';
  }
  const containerId = typeof document.containerID === 'string' && document.containerID !== '' ? document.containerID : 'kesmoStage';
  load += `Kesmo.openDoc(${JSON.stringify(encodeSegment(`${base}.js`))}, ${JSON.stringify(containerId).replace(/</g, '\\u003c')}, options);\n})(BrenxKesmo);`;

  const values = {
    title: escapeHtml(document.title || 'Untitled'),
    author: escapeHtml(document.author ?? ''),
    description: escapeHtml(document.description ?? ''),
    keywords: escapeHtml(document.keywords ?? ''),
    containerID: escapeHtml(containerId),
    playerURL: 'ksplayer.js',
    viewportWidth: '',
    viewportHeight: '',
    cssFiles: '',
    jsFiles: '',
    googleFonts: '',
    loadDocumentScript: load,
  };
  const page = TEMPLATE.replace(/\{\$([A-Za-z]+)\}/g, (whole, name) => (name in values ? values[name] : whole));
  fs.writeFileSync(path.join(folder, `${base}.html`), page);
  return { page: `${base}.html`, player };
}
