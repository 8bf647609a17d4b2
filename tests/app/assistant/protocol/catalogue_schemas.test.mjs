// The catalogue as the build's snapshot serves it: every input schema
// compiles in ajv with strict mode on, and strict mode has nothing to say.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import Ajv from 'ajv';

const binDir = process.env.KESMO_BIN_DIR;
assert.ok(binDir, 'KESMO_BIN_DIR names the build folder');
const snapshot = JSON.parse(
  fs.readFileSync(path.join(binDir, 'bridge', 'kesmo-mcp-snapshot.json'), 'utf8'));

test('every input schema compiles in strict mode without a complaint', () => {
  const complaints = [];
  const logger = {
    log() {},
    warn: (...words) => complaints.push(words.join(' ')),
    error: (...words) => complaints.push(words.join(' ')),
  };
  const ajv = new Ajv({ strict: true, logger });
  assert.equal(snapshot.tools.length, 78);
  for (const tool of snapshot.tools) {
    const before = complaints.length;
    assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
    assert.deepEqual(complaints.slice(before), [], tool.name);
  }
});
