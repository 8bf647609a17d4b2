// The welcome window: the product and the way into a project.

import { invoke } from '/shared/native.js';

const status = document.getElementById('welcome-status');

document.getElementById('open-project').addEventListener('click', async () => {
  status.textContent = '';
  try {
    await invoke('open_project', { source: 'file' });
  } catch (failure) {
    status.textContent = String(failure);
  }
});
