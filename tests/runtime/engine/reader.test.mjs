// Reading player documents: the goldens of the export load without a
// warning, the members the reader knows are the schema's, and damaged
// documents are refused or played around with their one message.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { MEMBERS, readPlayerDocument, DocumentFault } from '../../../web/runtime/player/reader.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '..', '..');
const schema = JSON.parse(fs.readFileSync(path.join(root, 'export', 'player_document.schema.json'), 'utf8'));
const goldenFolder = path.join(root, 'fixtures', 'export', 'player');
const goldens = fs.readdirSync(goldenFolder).sort().map((name) => ({
  name,
  document: JSON.parse(fs.readFileSync(path.join(goldenFolder, name, 'expected', 'player.json'), 'utf8')),
}));

test('every golden reads without a warning', () => {
  for (const { name, document } of goldens) {
    const warnings = [];
    const model = readPlayerDocument(document, (w) => warnings.push(w));
    assert.deepEqual(warnings, [], name);
    assert.equal(model.scenes.length, document.scenes.length, name);
  }
});

test('the members the reader knows are the schema’s, both ways', () => {
  const defs = schema.$defs;
  const keys = (def) => Object.keys(defs[def].properties).sort();
  const pairs = [
    ['document', MEMBERS.document],
    ['mainScene', MEMBERS.scene],
    ['acrossScene', MEMBERS.scene],
    ['imageElement', MEMBERS.element[0]],
    ['mediaElement', MEMBERS.element[1]],
    ['mediaElement', MEMBERS.element[2]],
    ['widgetElement', MEMBERS.element[3]],
    ['symbolElement', MEMBERS.element[7]],
    ['customElement', MEMBERS.element[12]],
    ['styleRecord', MEMBERS.style],
    ['timeline', MEMBERS.timeline],
    ['segment', MEMBERS.segment],
    ['presetOptions', MEMBERS.presetOptions],
    ['span', MEMBERS.span],
    ['symbol', MEMBERS.symbol],
    ['breakpoints', MEMBERS.breakpoints],
  ];
  for (const kind of [4, 5, 6, 9, 11]) pairs.push(['plainElement', MEMBERS.element[kind]]);
  for (const [def, ours] of pairs) assert.deepEqual([...ours].sort(), keys(def), def);
  // Every element kind of the schema is one the reader builds.
  const kinds = new Set();
  for (const ref of defs.element.oneOf) {
    const k = defs[ref.$ref.split('/').pop()].properties.k;
    for (const v of k.enum ?? [k.const]) kinds.add(v);
  }
  assert.deepEqual([...kinds].sort((a, b) => a - b), Object.keys(MEMBERS.element).map(Number).sort((a, b) => a - b));
});

const golden = (name) => structuredClone(goldens.find((g) => g.name === name).document);

function nested(depth) {
  let elems = [];
  for (let i = depth; i > 0; i--) elems = [{ id: i, k: 6, n: null, rp: [], elems }];
  return elems;
}

test('documents that cannot play are refused with their message', () => {
  const refusals = [
    ['a newer player', (d) => (d.mpv = 3), 'This document needs a newer player'],
    ['no scenes', (d) => delete d.scenes, 'The player document is damaged: scenes'],
    ['empty scenes', (d) => (d.scenes = []), 'The player document is damaged: scenes'],
    ['scenes not a list', (d) => (d.scenes = { 0: d.scenes[0] }), 'The player document is damaged: scenes'],
    ['elements 600 deep', (d) => (d.scenes[0].elems = nested(600)), 'The player document is damaged: elements nest too deeply'],
  ];
  for (const [name, damage, message] of refusals) {
    const document = golden('elements');
    damage(document);
    assert.throws(() => readPlayerDocument(document, () => {}), (e) => e instanceof DocumentFault && e.message === message, name);
  }
  // 100 levels are fine.
  const deep = golden('elements');
  deep.scenes[0].elems = nested(100);
  assert.doesNotThrow(() => readPlayerDocument(deep, () => {}));
  assert.throws(() => readPlayerDocument(null, () => {}), DocumentFault);
});

test('an unknown element kind is left out with one warning', () => {
  const document = golden('elements');
  document.scenes[0].elems[0].k = 10;
  const warnings = [];
  const model = readPlayerDocument(document, (w) => warnings.push(w));
  assert.deepEqual(warnings, ['Unknown element kind 10']);
  assert.equal(model.scenes[0].elems.length, document.scenes[0].elems.length - 1);
});
