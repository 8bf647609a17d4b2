// Buttons drawn as one of the pages' icons (/shared/icons/<name>.png and
// its double-resolution twin). The drawing is used as a mask over the text
// colour, so the theme colours it; the button's tooltip and accessible
// name are its label, the tooltip with its key.

export const iconImage = (icon) =>
  `-webkit-image-set(url("/shared/icons/${icon}.png") 1x, url("/shared/icons/${icon}@2x.png") 2x)`;

export function setIcon(button, icon) {
  button.dataset.icon = icon;
  button.style.setProperty('--icon', iconImage(icon));
}

// The tooltip adds the key that runs the same command, when it has one.
export function nameButton(button, label, key = '') {
  button.title = key ? `${label} (${key})` : label;
  button.setAttribute('aria-label', label);
}

// The key of command `id` as the window's menus show it ('' without one).
export function commandKey(win, id) {
  const commands = win?.kesmoCommands;
  const row = commands?.rows?.find((entry) => entry.id === id);
  return row ? (win.kesmoKeys?.display(commands.shortcut(row)) ?? '') : '';
}

export function iconButton(doc, { icon, label, className = '' }) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = ['icon-button', className].filter(Boolean).join(' ');
  setIcon(button, icon);
  nameButton(button, label);
  return button;
}
