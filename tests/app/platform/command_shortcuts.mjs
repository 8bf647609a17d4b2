// Writes every default shortcut of the command table, for both platforms'
// columns, as one JSON array to the file named by the first argument.

import fs from 'node:fs';

import { commandRows } from '../../../web/ui/shared/shortcuts.js';

const shortcuts = new Set();
for (const mac of [false, true])
  for (const row of commandRows(mac)) if (row.shortcut) shortcuts.add(row.shortcut);
fs.writeFileSync(process.argv[2], `${JSON.stringify([...shortcuts].sort())}\n`);
