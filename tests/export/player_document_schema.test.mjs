// The player document's schema, which the runtime's tests check the
// runtime against, and the goldens of tests/fixtures/export/player: every
// golden is valid, the key sets are closed, and every member the schema
// declares occurs in some golden, so the goldens show all of the format.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import Ajv2020 from 'ajv/dist/2020.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const schema = JSON.parse(fs.readFileSync(path.join(here, 'player_document.schema.json'), 'utf8'));
const fixtures = path.join(here, '..', 'fixtures', 'export', 'player');
const goldens = fs
  .readdirSync(fixtures)
  .sort()
  .map((name) => ({
    name,
    document: JSON.parse(fs.readFileSync(path.join(fixtures, name, 'expected', 'player.json'), 'utf8')),
  }));

function compile() {
  const complaints = [];
  const logger = {
    log() {},
    warn: (...words) => complaints.push(words.join(' ')),
    error: (...words) => complaints.push(words.join(' ')),
  };
  // Positional records end in optional items (a WebP name, arrows, the
  // click tag), so tuples may be shorter than their item list.
  const ajv = new Ajv2020({ strict: true, strictTuples: false, allowUnionTypes: true, allErrors: true, logger });
  const validate = ajv.compile(schema);
  return { validate, complaints };
}

test('the schema compiles in strict mode without a complaint', () => {
  const { complaints } = compile();
  assert.deepEqual(complaints, []);
});

test('every golden is a valid player document', () => {
  const { validate } = compile();
  assert.ok(goldens.length > 0);
  for (const golden of goldens) {
    const valid = validate(golden.document);
    assert.ok(valid, `${golden.name}: ${JSON.stringify(validate.errors?.slice(0, 5), null, 1)}`);
  }
});

test('members and records the format lacks are refused', () => {
  const { validate } = compile();
  const document = (name) => structuredClone(goldens.find((g) => g.name === name).document);
  const strays = [
    ['elements', (d) => { d.extra = 1; }],
    ['elements', (d) => { d.scenes[0].extra = 1; }],
    ['elements', (d) => { d.scenes[0].elems[0].rp[0][2].zz = 1; }],
    ['elements', (d) => { d.scenes[0].timelines[0].extra = 1; }],
    ['elements', (d) => { d.scenes[0].elems[0].k = 10; }],
    ['elements', (d) => { d.scenes[0].elems[0].url = 'x'; }],
    ['elements', (d) => { d.scenes[0].taf = 3; }],
    ['elements', (d) => { d.scenes[0].elems[6].rp[0][2].f = [2, 5, 0, []]; }],
    ['elements', (d) => { d.scenes[0].elems[6].rp[0][2].l[6] = 'sharp'; }],
    ['elements', (d) => { d.resources[0].push('x', 'y', 'z'); }],
    ['elements', (d) => { d.ascene.sceneLayer = 0; }],
    ['actions', (d) => { d.e[0].push([8]); }],
    ['actions', (d) => { d.e[0][1].push(true, 1); }],
    ['timelines', (d) => { d.scenes[0].timelines[0].ra[0][2][0][1][0][0] = 'zz'; }],
    ['timelines', (d) => { d.scenes[0].timelines[0].ra[0][2][0][2]['2000'].extra = 1; }],
    ['playbacks', (d) => { d.scenes[0].timelines[0].ra[0][2][0][1][0][1][0].a = [6, 0]; }],
  ];
  for (const [name, stray] of strays) {
    const copy = document(name);
    stray(copy);
    assert.equal(validate(copy), false, `${name}: ${stray}`);
  }
});

// The names of the members each object schema declares.
function declaredMembers(node, found = new Set()) {
  if (Array.isArray(node)) {
    for (const item of node) declaredMembers(item, found);
  } else if (node && typeof node === 'object') {
    for (const [key, value] of Object.entries(node)) {
      if (key === 'properties') for (const name of Object.keys(value)) found.add(name);
      declaredMembers(value, found);
    }
  }
  return found;
}

function presentMembers(node, found = new Set()) {
  if (Array.isArray(node)) {
    for (const item of node) presentMembers(item, found);
  } else if (node && typeof node === 'object') {
    for (const [key, value] of Object.entries(node)) {
      found.add(key);
      presentMembers(value, found);
    }
  }
  return found;
}

test('every member the schema declares occurs in some golden', () => {
  const present = new Set();
  for (const golden of goldens) presentMembers(golden.document, present);
  const missing = [...declaredMembers(schema.$defs)].filter((name) => !present.has(name));
  assert.deepEqual(missing, []);
});
