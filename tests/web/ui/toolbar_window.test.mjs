// Floating toolbar windows, in Chromium with a recording native door: the
// document page's host, which opens, paints and hides the windows and
// carries out what they report, and the toolbar window's own page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openPages, origin, recordingNative } from './page_browser.mjs';
import { openDocumentWindow, settle } from './toolbar_pages.mjs';

let browser;
before(async () => {
  browser = await openPages({}, { '/shared/native.js': recordingNative });
});
after(async () => browser.close());

const toolbarCalls = (tab) => tab.evaluate(() => window.kesmoCalls.filter(([name, args]) => name === 'toolbar_window' && args.operation !== 'modal').map(([, args]) => args));

// A document window whose File and Insert toolbars float.
const documentWindow = () => openDocumentWindow(browser, {
  stored: {
    'kesmo.toolbar-layout.qt-stamp-v2': '3',
    'kesmo.toolbar-layout.v1': JSON.stringify([
      { name: 'File', side: 'float', line: 0, dock: 'top', dockLine: 0, x: 300, y: 300, screen: null, preferredSize: -1 },
      { name: 'Insert', side: 'float', line: 0, dock: 'top', dockLine: 0, x: 300, y: 400, screen: null, preferredSize: -1 },
    ]),
  },
});

test('the host opens a window per floating toolbar, paints it once ready and hides it as the toolbar leaves', async () => {
  const tab = await documentWindow();
  const opened = (await toolbarCalls(tab)).filter((call) => call.operation === 'open');
  assert.deepEqual(opened.map((call) => [call.name, call.data]), [['File', { x: 300, y: 300, screen: null }], ['Insert', { x: 300, y: 400, screen: null }]]);
  assert.equal(await tab.locator('[data-toolbar="File"]').isHidden(), true);
  await tab.evaluate(() => window.kesmoToolbarWindow.event({ name: 'File', kind: 'ready' }));
  const paint = (await toolbarCalls(tab)).find((call) => call.operation === 'paint');
  assert.equal(paint.name, 'File');
  assert.equal(paint.data.title, 'File');
  assert.deepEqual([paint.data.dock, paint.data.close], ['Dock', 'Close']);
  assert.deepEqual(paint.data.items.map((item) => item.kind), ['button', 'button', 'button', 'separator', 'menu', 'button', 'button']);
  assert.ok(paint.data.keys.includes('Ctrl+S'), JSON.stringify(paint.data.keys));
  assert.ok(Object.keys(paint.data.theme).every((name) => name.startsWith('--ks-')) && Object.keys(paint.data.theme).length > 0);
  // The same model is not painted again.
  await tab.evaluate(() => window.kesmoToolbarLayout.records[0].x++);
  await tab.evaluate(() => window.kesmoToolbarWindow.update());
  assert.equal((await toolbarCalls(tab)).filter((call) => call.operation === 'paint').length, 1);

  // Hidden through the View menu: the window goes, the focus stays where it is.
  await tab.evaluate(() => document.getElementById('toolbar-toggle-file').click());
  await settle(tab);
  const hidden = (await toolbarCalls(tab)).filter((call) => call.operation === 'hide');
  assert.deepEqual(hidden, [{ name: 'File', operation: 'hide', data: { focus: false } }]);
  assert.equal((await tab.evaluate(() => window.kesmoToolbarLayout.records[0].side)), 'float');

  // Docked through its window's Dock button: the window goes and the document window takes the focus.
  await tab.evaluate(() => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'ready' }));
  await tab.evaluate(() => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'dock' }));
  await settle(tab);
  const docked = (await toolbarCalls(tab)).filter((call) => call.operation === 'hide' && call.name === 'Insert');
  assert.deepEqual(docked, [{ name: 'Insert', operation: 'hide', data: { focus: true } }]);
  assert.equal(await tab.locator('.toolbar-dock[data-edge="top"] [data-toolbar="Insert"]').isVisible(), true);
  await tab.close();
});

test('presses, options and choices from a toolbar window act on the page\'s toolbar, unless a modal dialog is open', async () => {
  const tab = await documentWindow();
  await tab.evaluate(() => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'ready' }));
  const items = (await toolbarCalls(tab)).find((call) => call.operation === 'paint' && call.name === 'Insert').data.items;
  const image = items.findIndex((item) => item.title?.startsWith('Image'));
  assert.equal(items[image].kind, 'menu');
  await tab.evaluate((index) => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'options', data: { index } }), image);
  await tab.waitForFunction(() => window.kesmoCalls.some(([name, args]) => name === 'toolbar_window' && args.operation === 'menu'));
  const menu = (await toolbarCalls(tab)).find((call) => call.operation === 'menu');
  assert.equal(menu.data.index, image);
  assert.equal(menu.data.items.length, 3);
  // A press on a button that only opens a menu does nothing; a choice for another item is dropped.
  await tab.evaluate((index) => {
    window.ran = [];
    window.kesmoCommands.run = (id) => window.ran.push(id);
    window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'press', data: { index } });
    window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'choose', data: { index: index + 1, choice: 0 } });
  }, image);
  await settle(tab);
  assert.deepEqual(await tab.evaluate(() => window.ran), []);
  await tab.evaluate((index) => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'options', data: { index } }), image);
  await tab.waitForFunction(() => window.kesmoCalls.filter(([name, args]) => name === 'toolbar_window' && args.operation === 'menu').length === 2);
  await tab.evaluate((index) => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'choose', data: { index, choice: 1 } }), image);
  await settle(tab);
  assert.deepEqual(await tab.evaluate(() => window.ran), ['image-img']);
  // The choice is forgotten once taken; and behind a modal dialog nothing is pressed.
  await tab.evaluate((index) => window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'choose', data: { index, choice: 1 } }), image);
  const newScene = items.findIndex((item) => item.kind === 'button');
  await tab.evaluate((index) => {
    const dialog = document.body.appendChild(document.createElement('dialog'));
    dialog.id = 'test-modal';
    dialog.showModal();
    window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'press', data: { index } });
  }, newScene);
  await settle(tab);
  assert.deepEqual(await tab.evaluate(() => window.ran), ['image-img']);
  await tab.evaluate((index) => {
    document.getElementById('test-modal').close();
    window.kesmoToolbarWindow.event({ name: 'Insert', kind: 'press', data: { index } });
  }, newScene);
  await settle(tab);
  assert.deepEqual(await tab.evaluate(() => window.ran), ['image-img', 'new-scene']);
  await tab.close();
});

// The toolbar window's page; `model` painted first.
async function toolbarPage(model) {
  const tab = await browser.context.newPage();
  await tab.setViewportSize({ width: 600, height: 300 });
  await tab.goto(`${origin}/toolbar-window/index.html`);
  await tab.waitForFunction(() => window.kesmoToolbarWindow);
  await tab.evaluate((given) => {
    window.kesmoToolbarWindow.start('Insert');
    window.kesmoToolbarWindow.paint(given);
  }, model);
  return tab;
}
const sent = (tab, operation) => tab.evaluate((wanted) => window.kesmoCalls.filter(([, args]) => args.operation === wanted).map(([, args]) => args.data), operation);
const model = {
  keys: ['Ctrl+S'], title: 'Insert', dock: 'Dock', close: 'Close', theme: { '--ks-border': '#123456' },
  items: [
    { kind: 'button', title: 'Rectangle', text: '', icon: 'rectangle.png', icon2x: 'rectangle@2x.png', disabled: false, checked: false },
    { kind: 'separator' },
    { kind: 'button', title: 'Oval', text: 'Oval', icon: 'oval.svg', icon2x: '', disabled: false, checked: false },
    { kind: 'button', title: 'Path', text: 'Path', icon: '../x.png', icon2x: '', disabled: true, checked: false },
    { kind: 'check', title: 'Align to Parent', text: 'Align to Parent', icon: '', icon2x: '', disabled: false, checked: true },
    { kind: 'menu', title: 'More shapes', text: '', icon: '', icon2x: '', disabled: false, checked: false },
  ],
};

test('the toolbar window draws its model: a ".png" icon as a picture, anything else as the item\'s text', async () => {
  const tab = await toolbarPage(model);
  const drawn = await tab.evaluate(() => [...document.getElementById('items').children].map((element) => {
    const image = element.querySelector('img');
    return [element.tagName, image ? image.getAttribute('src') : element.textContent, image?.getAttribute('srcset') ?? null];
  }));
  assert.deepEqual(drawn, [
    ['BUTTON', '/shared/icons/rectangle.png', '/shared/icons/rectangle@2x.png 2x'],
    ['SPAN', '', null],
    ['BUTTON', 'Oval', null],
    ['BUTTON', 'Path', null],
    ['LABEL', 'Align to Parent', null],
    ['BUTTON', '▾', null],
  ]);
  assert.equal(await tab.evaluate(() => document.title), 'Insert');
  assert.equal(await tab.evaluate(() => document.documentElement.style.getPropertyValue('--ks-border')), '#123456');
  // The press goes back with the item's index; the check box's too.
  await tab.locator('#items > button').nth(1).click();
  await tab.locator('#items input[type="checkbox"]').click();
  assert.deepEqual(await sent(tab, 'press'), [{ index: 2 }, { index: 4 }]);
  await tab.locator('#dock').click();
  assert.equal((await sent(tab, 'dock')).length, 1);
  await tab.close();
});

test('40 choices make the window at most 460 px taller, and Escape closes them', async () => {
  const tab = await toolbarPage(model);
  const resized = async () => (await sent(tab, 'resize')).at(-1);
  const without = await resized();
  await tab.locator('#items > button').last().click();
  assert.deepEqual((await sent(tab, 'options')).at(-1), { index: 5 });
  await tab.evaluate(() => window.kesmoToolbarWindow.menu({ index: 5, items: Array.from({ length: 40 }, (_, i) => ({ label: `Choice ${i + 1}`, disabled: i === 0 })) }));
  const withMenu = await resized();
  assert.ok(withMenu.height > without.height + 100, JSON.stringify({ without, withMenu }));
  assert.ok(withMenu.height - without.height <= 460, JSON.stringify({ without, withMenu }));
  // The first enabled choice has the focus; Down moves on; choosing sends it.
  assert.equal(await tab.evaluate(() => document.activeElement.textContent), 'Choice 2');
  await tab.keyboard.press('ArrowDown');
  await tab.keyboard.press('Enter');
  assert.deepEqual((await sent(tab, 'choose')).at(-1), { index: 5, choice: 2 });
  assert.equal(await tab.locator('#choices').isHidden(), true);
  await tab.evaluate(() => window.kesmoToolbarWindow.menu({ index: 5, items: [{ label: 'One', disabled: false }] }));
  await tab.keyboard.press('Escape');
  assert.equal(await tab.locator('#choices').isHidden(), true);
  assert.deepEqual((await resized()).height, without.height);
  // With no menu, a key of the model goes back as a shortcut.
  await tab.keyboard.press('Control+s');
  assert.deepEqual(await sent(tab, 'shortcut'), [{ key: 'Ctrl+S' }]);
  await tab.close();
});

test('a grip moved 3 px sends nothing, 4 px one "drag"', async () => {
  const tab = await toolbarPage(model);
  const grip = await tab.locator('#grip').evaluate((node) => {
    const r = node.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await tab.mouse.move(grip.x, grip.y);
  await tab.mouse.down();
  await tab.mouse.move(grip.x + 3, grip.y);
  assert.equal((await sent(tab, 'drag')).length, 0);
  await tab.mouse.move(grip.x + 4, grip.y);
  await tab.mouse.move(grip.x + 20, grip.y + 5);
  assert.equal((await sent(tab, 'drag')).length, 1);
  await tab.mouse.up();
  await tab.close();
});

test('the window reports the tip under the pointer as the native side moves it, and hides it on a press', async () => {
  const tab = await toolbarPage(model);
  const oval = await tab.locator('#items > button').nth(1).evaluate((node) => {
    const r = node.getBoundingClientRect();
    return { x: r.left + 2, y: r.top + 2, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
  await tab.evaluate(({ x, y }) => window.kesmoToolbarWindow.hover(x, y), oval);
  await tab.evaluate(({ x, y }) => window.kesmoToolbarWindow.hover(x + 1, y), oval);
  const tips = await sent(tab, 'tooltip');
  assert.equal(tips.length, 1);
  assert.deepEqual(tips[0], { text: 'Oval', x: oval.x, y: oval.y, left: oval.left, top: oval.top, right: oval.right, bottom: oval.bottom });
  assert.equal(await tab.locator('#items > button.hovered').textContent(), 'Oval');
  // A press while the tip shows asks for it to hide.
  await tab.mouse.move(oval.x, oval.y);
  await tab.mouse.down();
  assert.deepEqual((await sent(tab, 'tooltip')).at(-1), { press: true });
  await tab.mouse.up();
  await tab.evaluate(() => window.kesmoToolbarWindow.hover());
  assert.deepEqual((await sent(tab, 'tooltip')).at(-1), {});
  assert.equal(await tab.locator('#items > button.hovered').count(), 0);
  await tab.close();
});
