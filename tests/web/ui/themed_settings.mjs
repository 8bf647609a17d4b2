// Interface settings as the application answers them, in each of its
// themes: the fixture's settings with the colours of the theme table that
// is packed into the program.

import { readFileSync } from 'node:fs';

const base = JSON.parse(readFileSync(new URL('./fixtures/interface-settings.json', import.meta.url), 'utf8'));
export const appearance = JSON.parse(readFileSync(new URL('../../../src/app/data/appearance.json', import.meta.url), 'utf8'));
export const themes = Object.keys(appearance.themes);

export function themedSettings(theme) {
  const { colors, timeline_palette } = appearance.themes[theme];
  return { ...base, theme, colors, timeline_palette };
}
