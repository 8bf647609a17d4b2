// Debian's chromium (found on PATH, never a downloaded browser) started
// headless by playwright-core with a fresh profile that goes when it closes;
// the sandbox is switched off only when running as root.

import { mkdtemp, rm } from 'node:fs/promises';
import { accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} was not found on PATH`);
}

// A persistent context with the given options (deviceScaleFactor, ...;
// `extraArgs` are added to the browser's own); `close()` ends the browser
// and removes its profile.
export async function launchChromium({ extraArgs = [], ...options } = {}) {
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const profile = await mkdtemp(path.join(tmpdir(), 'kesmo-chromium-'));
  try {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: findOnPath('chromium'),
      headless: true,
      chromiumSandbox: !asRoot,
      args: [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        ...extraArgs,
      ],
      timeout: 60000,
      ...options,
    });
    const close = async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    };
    return { context, close };
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
}
