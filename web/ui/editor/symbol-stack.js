// The symbol stack bar: the document, then each symbol being edited,
// separated by ">"; the last level is where the user is, so its button is
// disabled, and any other opens that level again. At the document's own
// level the bar hides: the tab and the window title name the document.

import { symbolLevels } from './requests.js';

export function createSymbolStack(bar, { call, report, tr = (text) => text, documentName = () => '' }) {
  let asked = 0;
  function draw(levels) {
    const names = [documentName(), ...levels];
    const parts = [];
    names.forEach((name, depth) => {
      if (depth) {
        const gap = bar.ownerDocument.createElement('span');
        gap.className = 'symbol-stack-separator';
        gap.textContent = '>';
        parts.push(gap);
      }
      const button = bar.ownerDocument.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.dataset.depth = String(depth);
      button.disabled = depth === names.length - 1;
      button.addEventListener('click', () => call('open_symbol_level', { depth }).catch((error) => report(tr(String(error?.message ?? error)))));
      parts.push(button);
    });
    bar.replaceChildren(...parts);
    bar.hidden = levels.length === 0;
  }
  return {
    // Only the answer to the latest request is drawn.
    async refresh() {
      const mine = ++asked;
      let value;
      try {
        value = await call('symbol_stack');
      } catch (error) {
        if (mine === asked) report(tr(String(error?.message ?? error)));
        return;
      }
      if (mine === asked) draw(symbolLevels(value));
    },
  };
}
