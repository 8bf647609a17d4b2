// Buttons drawn as one of the pages' icons (/shared/icons/<name>.png and
// its double-resolution twin). The drawing is used as a mask over the text
// colour, so the theme colours it; the button's tooltip and accessible
// name are its label.

export const iconImage = (icon) =>
  `-webkit-image-set(url("/shared/icons/${icon}.png") 1x, url("/shared/icons/${icon}@2x.png") 2x)`;

export function setIcon(button, icon) {
  button.dataset.icon = icon;
  button.style.setProperty('--icon', iconImage(icon));
}

export function nameButton(button, label) {
  button.title = label;
  button.setAttribute('aria-label', label);
}

export function iconButton(doc, { icon, label, className = '' }) {
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = ['icon-button', className].filter(Boolean).join(' ');
  setIcon(button, icon);
  nameButton(button, label);
  return button;
}
