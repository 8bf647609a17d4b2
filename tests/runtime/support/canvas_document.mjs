// Stage documents for the page tests: the project saved as a loose
// project, then built by the model's own stage code (runtime_oracle's
// "canvas" task), with the resources it copies in a folder of its own.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { writeProject } from './export_page.mjs';
import { askOracle } from './oracle.mjs';

// The stage document (one entry per scene) of a project document.
export function canvasDocument(document) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kesmo-canvas-'));
  try {
    const project = writeProject(folder, 'stage', { document });
    return askOracle({ task: 'canvas', project, folder: path.join(folder, 'session', 'resources') });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}
