// The first-launch agreement: its text read-only, answered by Accept (true)
// or by Decline or Escape (false). A refused answer shows its error under the
// text and lets the user answer again.

import { invoke } from '/shared/native.js';

const text = document.getElementById('agreement-text');
const error = document.getElementById('agreement-error');
const accept = document.getElementById('accept');
const decline = document.getElementById('decline');

text.textContent = typeof window.kesmoLicenseText === 'string' ? window.kesmoLicenseText : '';

let answering = false;

async function answer(accepted) {
  if (answering) return;
  answering = true;
  accept.disabled = true;
  decline.disabled = true;
  error.textContent = '';
  try {
    await invoke('answer_license_agreement', { accept: accepted });
  } catch (failure) {
    error.textContent = String(failure);
    accept.disabled = false;
    decline.disabled = false;
    answering = false;
  }
}

accept.addEventListener('click', () => answer(true));
decline.addEventListener('click', () => answer(false));
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    event.preventDefault();
    answer(false);
  }
});
accept.focus();
