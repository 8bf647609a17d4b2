// The destination form of Save As: a project name, the folder it goes in
// and whether that folder becomes the default for new projects. The
// question box gives it its form and gets the chosen destination back.

import { invoke } from './native.js';

const field = (doc, tag, props) => Object.assign(doc.createElement(tag), props);

// `accept(destination)` may answer a promise: while it runs the form takes
// nothing more, and a refusal shows in the form's alert line.
export function fillDestinationForm(win, form, initial, accept, cancel, { call = invoke } = {}) {
  const doc = form.ownerDocument;
  const ui = win.kesmoInterface;
  const tr = (text) => ui?.tr?.(text) ?? text;
  const normalize = (text) => ui?.normalizeProjectName?.(text) ?? String(text ?? '').trim();
  const start = initial ?? {};

  const name = field(doc, 'input', { type: 'text', name: 'name', id: 'destination-name', required: true, autocomplete: 'off', value: String(start.name ?? '') });
  const location = field(doc, 'input', { type: 'text', name: 'location', id: 'destination-location', required: true, autocomplete: 'off', value: String(start.location ?? '') });
  const browse = field(doc, 'button', { type: 'button', className: 'path-browse', textContent: '…', title: tr('Choose Location...') });
  browse.setAttribute('aria-label', tr('Choose Location...'));
  const asDefault = field(doc, 'input', { type: 'checkbox', name: 'defaultLocation', id: 'destination-default', checked: Boolean(start.defaultLocation) });
  const alert = field(doc, 'p', { className: 'destination-alert' });
  alert.setAttribute('role', 'alert');
  const ok = field(doc, 'button', { type: 'submit', className: 'project-default', textContent: tr('OK') });
  const cancelButton = field(doc, 'button', { type: 'button', textContent: tr('Cancel') });
  cancelButton.dataset.destinationCancel = '';

  const row = (text, control, ...more) => {
    const wrap = field(doc, 'label', { className: 'destination-row' });
    wrap.append(field(doc, 'span', { textContent: tr(text) }), control, ...more);
    return wrap;
  };
  const check = field(doc, 'label', { className: 'destination-check', title: tr('Use this location as the default for new projects.') });
  check.append(asDefault, field(doc, 'span', { textContent: tr('Use as Default Location') }));
  const footer = field(doc, 'footer', {});
  footer.append(ok, cancelButton);
  form.replaceChildren(row('Name', name), row('Location', location, browse), check, alert, footer);
  ui?.pathField?.(location);

  let busy = false;
  // One action at a time; a refused one leaves the box open and says why.
  async function act(job) {
    if (busy) return;
    busy = true;
    alert.textContent = '';
    try {
      await job();
    } catch (error) {
      alert.textContent = tr(String(error?.message ?? error));
    } finally {
      busy = false;
    }
  }

  name.addEventListener('blur', () => {
    name.value = normalize(name.value);
  });
  browse.addEventListener('click', () => act(async () => {
    const folder = await call('choose_project_folder', { location: String(start.location ?? ''), title: tr('Select Folder') });
    if (typeof folder === 'string' && folder !== '') location.value = folder;
  }));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    name.value = normalize(name.value);
    if (!form.reportValidity()) return;
    act(() => accept({ name: name.value, location: location.value, defaultLocation: asDefault.checked }));
  });
  asDefault.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    form.requestSubmit(ok);
  });
  cancelButton.addEventListener('click', () => act(async () => cancel()));
  // The box opens after this returns and focuses the name, text selected.
  name.autofocus = true;
  name.addEventListener('focus', () => name.select(), { once: true });
}

if (typeof window !== 'undefined' && window.document) {
  window.kesmoProjectDestination = (form, initial, accept, cancel) => fillDestinationForm(window, form, initial, accept, cancel);
}
