// The menus of the document page in Chromium as a desktop has them: rows
// with the label at the left and the shortcut right-aligned apart from it,
// separators between the command table's sections, submenu arrows, greyed
// disabled rows, one highlight for the pointer and the keys; Alt, F10, the
// arrows and the letters; menus taller than the window stay inside it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openMenuPage } from './menu_pages.mjs';
import { openPages, recordingNative } from './page_browser.mjs';

let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative });
});
after(async () => browser.close());

const open = (options) => openMenuPage(browser, '/editor/index.html', options);
const focused = (tab) => tab.evaluate(() => {
  const node = document.activeElement;
  if (node.tagName === 'SUMMARY') return `${node.parentElement.id}:heading`;
  return node.dataset?.command ?? node.id ?? node.tagName;
});
const openMenus = (tab) => tab.evaluate(() => [...document.querySelectorAll('#menu-bar details[open]')].map((menu) => menu.id));

test('rows: the label at the left, the shortcut right-aligned apart from it, arrows on submenus, checks and greyed rows', async () => {
  const tab = await open();
  await tab.click('#file-menu > summary');
  const rows = await tab.evaluate(() => {
    const box = (node) => node.getBoundingClientRect();
    const text = (entry) => {
      const range = document.createRange();
      range.selectNodeContents([...entry.childNodes].find((node) => node.nodeType === 3 && node.textContent.trim()));
      return range.getBoundingClientRect();
    };
    const list = document.querySelector('#file-menu > .commands');
    return [...list.querySelectorAll(':scope > button:not([hidden]), :scope > details > summary')].map((entry) => {
      const key = entry.querySelector(':scope > .shortcut');
      return {
        id: entry.dataset.command ?? entry.parentElement.id,
        label: [text(entry).left, text(entry).right],
        key: key ? [text(key).left, text(key).right] : null,
        row: [box(entry).left, box(entry).right, box(entry).height],
        arrow: getComputedStyle(entry, '::after').content !== 'none',
      };
    });
  });
  const lefts = new Set(rows.map((row) => Math.round(row.label[0])));
  assert.equal(lefts.size, 1, `labels start in one column: ${JSON.stringify(rows)}`);
  const keyed = rows.filter((row) => row.key);
  assert.ok(keyed.length >= 5, JSON.stringify(rows));
  assert.equal(new Set(keyed.map((row) => Math.round(row.key[1]))).size, 1, 'shortcuts end in one column');
  for (const row of keyed) {
    assert.ok(row.key[0] - row.label[1] >= 24, `${row.id}: the shortcut stands apart from the label`);
    assert.ok(row.row[1] - row.key[1] <= 16, `${row.id}: the shortcut sits at the right`);
    assert.ok(row.row[2] >= 20, `${row.id}: a row is a row, not a line of text`);
  }
  assert.deepEqual(rows.filter((row) => row.arrow).map((row) => row.id), ['recent-files', 'save-as-menu'], 'submenus, and only they, show an arrow');
  // Shortcuts are read from aria-keyshortcuts, not from the label.
  assert.deepEqual(await tab.evaluate(() => {
    const save = document.querySelector('[data-export="save"]');
    return [save.getAttribute('aria-keyshortcuts'), save.querySelector('.shortcut').getAttribute('aria-hidden')];
  }), ['Control+S', 'true']);

  // A disabled row takes the theme's disabled text colour; a check entry shows its mark.
  await tab.keyboard.press('Escape');
  await tab.click('#view-menu > summary');
  await tab.waitForSelector('#view-menu [data-pane-key][aria-checked="false"]', { state: 'attached' });
  const looks = await tab.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--ks-text-disabled)';
    document.body.append(probe);
    const disabled = getComputedStyle(probe).color;
    probe.remove();
    const checked = document.querySelector('#view-menu [data-pane-key][aria-checked="true"]');
    const unchecked = document.querySelector('#view-menu [data-pane-key][aria-checked="false"]');
    const off = document.querySelector('#view-menu .commands > button:disabled, #view-menu .commands > details > summary[aria-disabled="true"]');
    return {
      disabled: getComputedStyle(off).color === disabled,
      enabled: getComputedStyle(checked).color === disabled,
      checked: getComputedStyle(checked, '::before').content,
      unchecked: getComputedStyle(unchecked, '::before').content,
    };
  });
  assert.deepEqual(looks, { disabled: true, enabled: false, checked: '"✓"', unchecked: '""' });
  // A Timeline entry whose pane button is a toggle shows the button's state.
  await tab.keyboard.press('Escape');
  // The pane's state comes from the document's: a focus reads it again.
  const loop = async (pressed) => {
    await tab.evaluate((value) => {
      const answer = window.kesmoAnswer;
      window.kesmoAnswer = async (name, args) => {
        const given = await answer(name, args);
        if (name !== 'editor_info') return given;
        return { ...given, timelines: given.timelines.map((row) => ({ ...row, loop: value === 'true' })) };
      };
      window.dispatchEvent(new Event('focus'));
    }, pressed);
    await tab.waitForSelector(`#timeline-menu [data-command="loop-playback"][role="menuitemcheckbox"][aria-checked="${pressed}"]`, { state: 'attached' });
  };
  await loop('false');
  await loop('true');
  await tab.close();
});

test("separators stand between the command table's sections, and long menus fit the window through their submenus", async () => {
  const tab = await open({ viewport: { width: 1100, height: 720 } });
  const lists = await tab.evaluate(() => [...document.querySelectorAll('#menu-bar .commands')].map((list) => {
    const inner = Boolean(list.parentElement.parentElement.closest('.commands'));
    const section = (entry) => {
      const name = entry.dataset.section;
      return name === undefined ? null : inner ? name : name.split('/')[0];
    };
    return {
      menu: list.parentElement.id,
      shown: [...list.children].filter((child) => !child.hidden).map((child) => (child.tagName === 'HR' ? '-' : section(child))),
    };
  }));
  for (const { menu, shown } of lists) {
    const text = JSON.stringify(shown);
    assert.notEqual(shown[0], '-', `${menu} starts with an entry: ${text}`);
    assert.notEqual(shown.at(-1), '-', `${menu} ends with an entry: ${text}`);
    const runs = [];
    shown.forEach((section, index) => {
      if (section === '-') {
        assert.notEqual(shown[index + 1], '-', `${menu}: no two separators follow each other: ${text}`);
        const [before, next] = [shown[index - 1], shown[index + 1]];
        if (before !== null && next !== null) assert.notEqual(before, next, `${menu}: a separator parts two sections: ${text}`);
      } else if (section !== null && runs.at(-1) !== section) runs.push(section);
    });
    assert.equal(new Set(runs).size, runs.length, `${menu}: a section stays together: ${text}`);
  }
  // The two long menus, open, fit a 720 px window without scrolling.
  for (const id of ['edit-menu', 'timeline-menu']) {
    await tab.click(`#${id} > summary`);
    const fits = await tab.evaluate((menu) => {
      const list = document.querySelector(`#${menu} > .commands`);
      return [list.scrollHeight <= list.clientHeight, list.getBoundingClientRect().bottom <= innerHeight];
    }, id);
    assert.deepEqual(fits, [true, true], id);
    await tab.keyboard.press('Escape');
  }
  await tab.close();
});

test('keys: Alt and F10 reach the bar, the arrows move, Right opens a submenu, Left and Escape come back, letters choose', async () => {
  const tab = await open();
  await tab.keyboard.press('F10');
  assert.equal(await focused(tab), 'file-menu:heading');
  // The playhead's own Right arrow is not run while the bar has the keys.
  await tab.keyboard.press('ArrowRight');
  assert.equal(await focused(tab), 'edit-menu:heading');
  assert.deepEqual(await tab.evaluate(() => window.kesmoCalls.filter(([name]) => name === 'select_time')), []);
  await tab.keyboard.press('ArrowDown');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['edit-menu'], 'undo']);
  await tab.keyboard.press('End');
  assert.equal(await focused(tab), 'preferences');
  await tab.keyboard.press('Home');
  assert.equal(await focused(tab), 'undo');
  // "g" is the Group submenu's letter: it opens on its first entry.
  await tab.keyboard.press('g');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['edit-menu', 'group-menu'], 'group']);
  await tab.keyboard.press('Escape');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['edit-menu'], 'group-menu:heading']);
  await tab.keyboard.press('ArrowRight');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['edit-menu', 'group-menu'], 'group']);
  await tab.keyboard.press('ArrowLeft');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['edit-menu'], 'group-menu:heading']);
  // Right on a plain entry goes on to the next menu.
  await tab.keyboard.press('ArrowUp');
  await tab.keyboard.press('ArrowRight');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['scene-menu'], 'new-scene']);
  await tab.keyboard.press('Escape');
  assert.deepEqual(await openMenus(tab), []);
  assert.equal(await tab.evaluate(() => document.getElementById('menu-bar').classList.contains('keyboard-menu')), false);
  // F10 again leaves the bar as Alt does.
  await tab.keyboard.press('F10');
  await tab.keyboard.press('F10');
  assert.equal(await tab.evaluate(() => document.getElementById('menu-bar').contains(document.activeElement)), false);
  // Alt with a letter opens its menu; a letter inside chooses its entry.
  await tab.keyboard.press('Alt+f');
  assert.deepEqual([await openMenus(tab), await focused(tab)], [['file-menu'], 'new']);
  await tab.keyboard.press('x');
  await tab.waitForFunction(() => window.kesmoCalls.some(([name]) => name === 'quit_application'));
  assert.deepEqual(await openMenus(tab), []);
  await tab.close();
});

test('the pointer moves the highlight the keys move, and a press elsewhere closes the menu', async () => {
  for (const theme of ['Dark', 'Royal Blue']) {
    const tab = await open({ theme });
    await tab.click('#edit-menu > summary');
    await tab.hover('#edit-menu [data-command="copy-elements"]');
    assert.equal(await focused(tab), 'copy-elements');
    const highlight = await tab.evaluate(() => {
      const plain = getComputedStyle(document.querySelector('#edit-menu [data-command="undo"]')).backgroundColor;
      const shown = [...document.querySelectorAll('#edit-menu .commands > button')].filter((entry) => getComputedStyle(entry).backgroundColor !== plain);
      return shown.map((entry) => entry.dataset.command);
    });
    assert.deepEqual(highlight, ['copy-elements'], 'one row is highlighted');
    // Its text is read on it at WCAG's 4.5:1 at least.
    const ratio = await tab.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      const luminance = (text) => {
        const [r, g, b] = text.match(/[\d.]+/g).slice(0, 3).map((value) => {
          const c = Number(value) / 255;
          return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const [light, dark] = [luminance(style.color), luminance(style.backgroundColor)].sort((a, b) => b - a);
      return (light + 0.05) / (dark + 0.05);
    });
    assert.ok(ratio >= 4.5, `${theme}: ${ratio}`);
    await tab.close();
  }
  const tab = await open();
  await tab.click('#edit-menu > summary');
  await tab.hover('#edit-menu [data-command="copy-elements"]');
  await tab.keyboard.press('ArrowDown');
  assert.equal(await focused(tab), 'paste-elements');
  // Over a disabled row the highlight leaves the rows.
  await tab.hover('#edit-menu [data-command="rename-element"]');
  assert.equal(await tab.evaluate(() => document.activeElement.matches('#edit-menu > .commands')), true);
  await tab.mouse.click(600, 400);
  assert.deepEqual(await openMenus(tab), []);
  await tab.close();
});

test('a menu taller than the window scrolls inside it, and submenus and popups stay on screen', async () => {
  const tab = await open({ viewport: { width: 1100, height: 300 } });
  await tab.click('#edit-menu > summary');
  // The menu is fitted on its toggle event, a task after the click.
  const edit = await tab.waitForFunction(() => {
    const list = document.querySelector('#edit-menu > .commands');
    const where = { bottom: list.getBoundingClientRect().bottom, scrolls: list.scrollHeight > list.clientHeight };
    return where.bottom <= innerHeight && where;
  }).then((handle) => handle.jsonValue());
  assert.ok(edit.bottom <= 300 && edit.scrolls, JSON.stringify(edit));
  // The keys reach the last entry, scrolled into view.
  await tab.keyboard.press('End');
  const last = await tab.evaluate(() => {
    const list = document.querySelector('#edit-menu > .commands').getBoundingClientRect();
    const entry = document.activeElement.getBoundingClientRect();
    return [document.activeElement.id, entry.top >= list.top && entry.bottom <= list.bottom];
  });
  assert.deepEqual(last, ['preferences', true]);
  await tab.keyboard.press('Escape');

  // A submenu of thirteen entries, taller than the window, low in the
  // Timeline menu: it stands beside its heading, from the window's top, and
  // scrolls.
  await tab.click('#timeline-menu > summary');
  await tab.evaluate(() => document.querySelector('#timeline-playhead-menu > summary').scrollIntoView({ block: 'end' }));
  await tab.click('#timeline-playhead-menu > summary');
  const playhead = await tab.waitForFunction(() => {
    const heading = document.querySelector('#timeline-playhead-menu > summary').getBoundingClientRect();
    const list = document.querySelector('#timeline-playhead-menu > .commands');
    const box = list.getBoundingClientRect();
    const where = { top: box.top, bottom: box.bottom, above: box.top < heading.top, beside: box.left >= heading.right - 1, scrolls: list.scrollHeight > list.clientHeight };
    return box.top >= 0 && box.bottom <= innerHeight && where;
  }).then((handle) => handle.jsonValue());
  assert.deepEqual(playhead, { ...playhead, above: true, beside: true, scrolls: true });
  await tab.keyboard.press('Escape');
  await tab.keyboard.press('Escape');

  // A context menu of fifty rows near the bottom stays inside and scrolls.
  const popup = await tab.evaluate(() => {
    const rows = Array.from({ length: 50 }, (_, index) => ({ label: `Row ${index + 1}`, run: () => {} }));
    const menu = window.kesmoPopupMenu.open(rows, { x: 900, y: 280 });
    const box = menu.getBoundingClientRect();
    return { inside: box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth, scrolls: menu.scrollHeight > menu.clientHeight };
  });
  assert.deepEqual(popup, { inside: true, scrolls: true });
  await tab.keyboard.press('ArrowUp');
  const wrapped = await tab.evaluate(() => {
    const menu = document.querySelector('.popup-menu').getBoundingClientRect();
    const row = document.activeElement.getBoundingClientRect();
    return [document.activeElement.textContent, row.top >= menu.top && row.bottom <= menu.bottom];
  });
  assert.deepEqual(wrapped, ['Row 50', true]);
  await tab.close();
});

test("the welcome window's menus are the same menus, and its Exit button shows no glued key", async () => {
  const tab = await openMenuPage(browser, '/welcome/index.html');
  await tab.click('#file-menu > summary');
  const file = await tab.evaluate(() => [...document.querySelectorAll('#file-menu > .commands > :not([hidden])')]
    .map((child) => (child.tagName === 'HR' ? '-' : child.id || child.dataset.command)));
  assert.deepEqual(file, ['new-project', 'file-open', 'recent-files', '-', 'connect', '-', 'quit']);
  assert.equal(await tab.textContent('#file-menu [data-command="quit"] .shortcut'), 'Ctrl+Q', 'Exit shows its key');
  assert.deepEqual(await tab.evaluate(() => {
    const exit = document.querySelector('main #app-quit');
    return [exit.innerText, exit.getAttribute('aria-keyshortcuts')];
  }), ['Exit', 'Control+Q']);
  await tab.close();
});

test("the stage's context menu: its Insert submenu one column beside its row, Shape and Freeform once each; Right enters, Escape leaves", async () => {
  const tab = await open({ viewport: { width: 1100, height: 720 } });
  await tab.evaluate(() => window.kesmoCanvasMenu.open({ scene: 3, items: ['11,0', '12,0', '13,0'], x: 200, y: 150 }));
  await tab.waitForSelector('.popup-menu.canvas-context');
  const rowOf = (label) => [...document.querySelectorAll('.canvas-context .popup-menu-row')].find((row) => row.querySelector('.popup-menu-label').textContent === label);
  await tab.evaluate(`(${rowOf})('Insert').focus()`);
  await tab.keyboard.press('ArrowRight');
  const insert = await tab.evaluate((find) => {
    const row = eval(find)('Insert').getBoundingClientRect();
    const menus = [...document.querySelectorAll('.popup-menu')];
    const sub = menus.at(-1);
    const rows = [...sub.querySelectorAll(':scope > .popup-menu-row')].map((entry) => ({
      label: entry.querySelector('.popup-menu-label').textContent, box: entry.getBoundingClientRect().toJSON(),
      usable: !entry.disabled && entry.getAttribute('aria-disabled') !== 'true',
    }));
    const box = sub.getBoundingClientRect();
    return {
      levels: menus.length,
      labels: rows.map((entry) => entry.label),
      usable: rows.filter((entry) => entry.usable).map((entry) => entry.label),
      column: rows.every((entry, index) => Math.round(entry.box.left) === Math.round(rows[0].box.left) && (index === 0 || entry.box.top >= rows[index - 1].box.bottom - 0.5)),
      beside: box.left >= row.right - 1 && box.top <= row.bottom && box.bottom >= row.top,
      inside: box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      focused: document.activeElement.querySelector('.popup-menu-label')?.textContent,
    };
  }, `(${rowOf})`);
  assert.equal(insert.levels, 2, JSON.stringify(insert));
  for (const label of ['Shape', 'Freeform', 'Rectangle', 'Text']) assert.equal(insert.labels.filter((text) => text === label).length, 1, `${label} once: ${insert.labels}`);
  // Without a stage the entries that draw are off: the first usable one has the focus.
  assert.deepEqual({ column: insert.column, beside: insert.beside, inside: insert.inside, focused: insert.focused },
    { column: true, beside: true, inside: true, focused: insert.usable[0] });
  assert.ok(!insert.usable.includes('Rectangle'), insert.usable.join());
  await tab.keyboard.press('Escape');
  assert.deepEqual(await tab.evaluate(() => [document.querySelectorAll('.popup-menu').length, document.activeElement.querySelector('.popup-menu-label')?.textContent,
    document.activeElement.getAttribute('aria-expanded')]), [1, 'Insert', 'false']);
  await tab.keyboard.press('Escape');
  assert.equal(await tab.evaluate(() => document.querySelectorAll('.popup-menu').length), 0);
  await tab.close();
});

test('access keys are underlined while the keys hold the bar, and the labels keep their text', async () => {
  const tab = await open();
  const marked = () => tab.evaluate(() => {
    const found = CSS.highlights.get('menu-mnemonic');
    if (!found) return null;
    return [...found].map((range) => {
      const holder = range.startContainer.parentElement.closest('button, summary');
      return `${holder.tagName === 'SUMMARY' ? holder.parentElement.id : holder.dataset.command ?? holder.id}:${range.toString()}`;
    });
  });
  await tab.click('#file-menu > summary');
  assert.equal(await marked(), null, 'none for the pointer');
  await tab.keyboard.press('Escape');
  for (const keys of [['F10'], ['Alt+e']]) {
    for (const key of keys) await tab.keyboard.press(key);
    const shown = await marked();
    for (const mark of ['file-menu:F', 'edit-menu:E', 'timeline-menu:T', 'help-menu:H', 'new:N', 'quit:x', 'cut-elements:t', 'select-all:A', 'group-menu:G'])
      assert.ok(shown?.includes(mark), `${keys}: ${mark} in ${JSON.stringify(shown)}`);
    await tab.keyboard.press('Escape');
    if (keys[0] === 'Alt+e') assert.deepEqual(await openMenus(tab), []);
    assert.equal(await marked(), null, `${keys}: gone with the keys`);
  }
  // Labels are their entries' first text still, as the pages rename them by it.
  assert.deepEqual(await tab.evaluate(() => ['#file-menu > summary', '[data-structure="cut-elements"]', '#app-quit, [data-command="quit"]']
    .map((selector) => document.querySelector(selector).firstChild.textContent)), ['File', 'Cut Elements', 'Exit']);
  await tab.close();
});
