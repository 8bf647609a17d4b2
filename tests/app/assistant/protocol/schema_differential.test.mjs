// Seeded random arguments for every tool, judged by the schema check (through
// the probe program) and by ajv: both must agree on pass or fail.
//
// The check differs from plain JSON Schema in three documented ways, which
// the ajv side is set up to share so that every other disagreement shows:
//   - integers are 32-bit (ajv gets minimum/maximum of the 32-bit range);
//   - string lengths count UTF-16 units (ajv gets a keyword that counts
//     them in place of minLength);
//   - integers are normalised ("5.0" reaches the tool as 5): ajv does not
//     rewrite values, so the test checks that normalising keeps every value.
// How often each difference decided a case is printed as a diagnostic.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import Ajv from 'ajv';

const binDir = process.env.KESMO_BIN_DIR;
const probe = process.env.KESMO_SCHEMA_PROBE;
assert.ok(binDir && probe, 'KESMO_BIN_DIR and KESMO_SCHEMA_PROBE are set');
const { tools } = JSON.parse(
  fs.readFileSync(path.join(binDir, 'bridge', 'kesmo-mcp-snapshot.json'), 'utf8'));

const CASES_PER_TOOL = 400;
const INT32_LOW = -2147483648;
const INT32_HIGH = 2147483647;

// mulberry32: a small seeded generator, the same cases on every run.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A number kept as the text it is sent with.
class Raw {
  constructor(text) { this.text = text; }
}

function write(value) {
  if (value instanceof Raw) return value.text;
  if (Array.isArray(value)) return `[${value.map(write).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    return `{${Object.entries(value).map(([k, v]) => `${JSON.stringify(k)}:${write(v)}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

function maker(random) {
  const chance = (p) => random() < p;
  const pickFrom = (list) => list[Math.floor(random() * list.length)];
  const intBetween = (low, high) => low + Math.floor(random() * (high - low + 1));

  // Spellings of one whole number that JSON allows.
  function spellings(n) {
    const forms = [String(n)];
    if (Number.isSafeInteger(n)) forms.push(`${n}.0`, `${n}e0`, `${n}.000`);
    if (n !== 0 && Number.isSafeInteger(n)) forms.push(`${n}0E-1`);
    if (n === 0) forms.push('-0', '-0.0', '0e5');
    if (n !== 0 && n % 10 === 0) forms.push(`${n / 10}e1`, `${n / 10}E+1`);
    return forms;
  }

  function integer(schema) {
    const low = schema.minimum ?? -1000;
    const high = schema.maximum ?? 1000;
    const near = [low, high, low - 1, high + 1, 0, 1, -1];
    const far = [INT32_HIGH, INT32_HIGH + 1, INT32_LOW, INT32_LOW - 1, 2 ** 53, -(2 ** 40), 10 ** 12];
    let n;
    if (chance(0.5)) n = intBetween(Math.max(low, -1e6), Math.min(high, 1e6));
    else if (chance(0.7)) n = pickFrom(near);
    else n = pickFrom(far);
    if (chance(0.08)) return new Raw(`${n}.5`);
    return new Raw(pickFrom(spellings(n)));
  }

  function number(schema) {
    const low = schema.minimum ?? -1e4;
    const high = schema.maximum ?? 1e4;
    const forms = [
      () => String(low + random() * (high - low)),
      () => String(pickFrom([low, high])),
      () => String(pickFrom([low, high]) + pickFrom([-1e-9, 1e-9, -0.5, 0.5])),
      () => `${intBetween(-9, 9)}.${intBetween(0, 99)}e${intBetween(-3, 3)}`,
      () => pickFrom(['1e300', '-1e300', '5e-324', '-0.0', '0', '1E2']),
    ];
    return new Raw(pickFrom(forms)());
  }

  const texts = ['', 'a', 'x.kesmo', '/abs/path', '\u00e9', '\ud83d\ude00', '\ud83d\ude00\ud83d\ude00',
    'caf\u00e9 \u4e2d', ' ', 'Main', 'linear'];

  function string(schema) {
    if (schema.enum && chance(0.85)) return pickFrom(schema.enum);
    if (schema.enum && chance(0.5)) return pickFrom(schema.enum).toUpperCase();
    return pickFrom(texts);
  }

  function wrong() {
    return pickFrom([null, true, 'text', new Raw('3'), new Raw('2.5'), [], {}, [new Raw('1')]]);
  }

  function value(schema, depth = 0) {
    if (chance(0.04) || depth > 8) return wrong();
    switch (schema.type) {
      case 'integer': return integer(schema);
      case 'number': return number(schema);
      case 'string': return string(schema);
      case 'boolean': return chance(0.5);
      case 'array': {
        const low = schema.minItems ?? 0;
        const high = Math.min(schema.maxItems ?? low + 4, low + 6);
        const length = chance(0.1) ? pickFrom([0, Math.max(low - 1, 0), high + 1]) : intBetween(low, high);
        return Array.from({ length }, () => value(schema.items ?? {}, depth + 1));
      }
      case 'object': {
        const result = {};
        const required = new Set(schema.required ?? []);
        for (const [name, member] of Object.entries(schema.properties ?? {})) {
          if (chance(required.has(name) ? 0.96 : depth === 0 ? 0.5 : 0.3)) {
            result[name] = value(member, depth + 1);
          }
        }
        if (chance(0.05)) result[pickFrom(['extra', 'Name', 'x'])] = value({ type: 'integer' }, depth + 1);
        return result;
      }
      default: return wrong();
    }
  }
  return value;
}

// JSON text with members in name order, for comparing values.
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

// The schema with the check's rules: the 32-bit range on every integer, and
// with `utf16`, string lengths in UTF-16 units.
function adjusted(schema, { utf16 }) {
  if (schema === null || typeof schema !== 'object') return schema;
  const copy = { ...schema };
  if (copy.type === 'integer') {
    copy.minimum = Math.max(copy.minimum ?? INT32_LOW, INT32_LOW);
    copy.maximum = Math.min(copy.maximum ?? INT32_HIGH, INT32_HIGH);
  }
  if (utf16 && copy.minLength !== undefined) {
    copy.utf16MinLength = copy.minLength;
    delete copy.minLength;
  }
  if (copy.properties) {
    copy.properties = Object.fromEntries(
      Object.entries(copy.properties).map(([k, v]) => [k, adjusted(v, { utf16 })]));
  }
  if (copy.items) copy.items = adjusted(copy.items, { utf16 });
  return copy;
}

test('the schema check and ajv agree for every tool', (t) => {
  const plain = new Ajv({ strict: true });
  const utf16 = new Ajv({ strict: true });
  utf16.addKeyword({
    keyword: 'utf16MinLength',
    type: 'string',
    schemaType: 'number',
    validate: (least, text) => text.length >= least, // String length counts UTF-16 units
  });
  const random = generator(20240617);
  const value = maker(random);

  const cases = [];
  for (const tool of tools) {
    const exact = utf16.compile(adjusted(tool.inputSchema, { utf16: true }));
    const unadjusted = plain.compile(tool.inputSchema);
    const only32 = plain.compile(adjusted(tool.inputSchema, { utf16: false }));
    for (let i = 0; i < CASES_PER_TOOL; i++) {
      const text = write(value(tool.inputSchema));
      cases.push({ tool: tool.name, text, exact, unadjusted, only32 });
    }
  }
  const input = cases.map((c) => `{"tool":${JSON.stringify(c.tool)},"arguments":${c.text}}`).join('\n') + '\n';
  const run = spawnSync(probe, [], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  assert.equal(run.status, 0, run.stderr);
  const answers = run.stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.equal(answers.length, cases.length);

  let passed = 0;
  let by32Bits = 0;
  let byUtf16 = 0;
  const disagreements = [];
  cases.forEach((c, i) => {
    const answer = answers[i];
    const args = JSON.parse(c.text);
    const expected = c.exact(args);
    if (answer.pass !== expected) {
      disagreements.push(`${c.tool} ${c.text}: check ${answer.pass ? 'passes' : `fails (${answer.message})`}, ajv ${expected ? 'passes' : 'fails'}`);
      return;
    }
    if (answer.pass) {
      passed++;
      // Normalised integers keep their values (-0 becomes 0).
      assert.equal(canonical(answer.arguments), canonical(args), `${c.tool} ${c.text}`);
    }
    if (c.unadjusted(args) !== expected) {
      if (c.only32(args) === expected) by32Bits++;
      else byUtf16++;
    }
  });
  assert.deepEqual(disagreements.slice(0, 20), [], `${disagreements.length} disagreements`);
  // The generator reaches both verdicts often.
  assert.ok(passed > cases.length / 10 && passed < cases.length * 0.9, `${passed} of ${cases.length} passed`);
  t.diagnostic(`${cases.length} cases, ${passed} passed; decided by 32-bit integers: ${by32Bits}, by UTF-16 lengths: ${byUtf16}`);
});
