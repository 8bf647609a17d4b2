// The welcome window: the product, the way into a project, and the way out
// (quitting asks about every open document first).

import { invoke } from '/shared/native.js';

const status = document.getElementById('welcome-status');

// A button's command; its refusal is shown in the status line.
function button(id, command, args) {
  document.getElementById(id).addEventListener('click', async () => {
    status.textContent = '';
    try {
      await invoke(command, args);
    } catch (failure) {
      status.textContent = String(failure);
    }
  });
}

button('open-project', 'open_project', { source: 'file' });
button('app-quit', 'quit_application', {});
