// The model's answers (tests/runtime/runtime_oracle.cpp; see its head for
// the tasks), asked with one JSON request per call. CTest names the program
// in KESMO_RUNTIME_ORACLE.

import { spawnSync } from 'node:child_process';

export function askOracle(request) {
  const program = process.env.KESMO_RUNTIME_ORACLE;
  if (!program) throw new Error('KESMO_RUNTIME_ORACLE names no program (run the test through CTest)');
  const run = spawnSync(program, [], { input: JSON.stringify(request), maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`runtime_oracle: ${run.stderr.toString().trim()}`);
  return JSON.parse(run.stdout.toString());
}
