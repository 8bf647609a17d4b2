// The page of the small prompt windows, in the mode its address names (the
// query's first member, "?recovery" or "?preferences&tab=voices"): it
// measures itself and asks the native side for a window that fits, then
// answers its question. The overwrite question arrives before the page
// loads as window.kesmoInitialFileQuestion and is answered Yes, No, or
// Cancel on Escape; the import form sends where the package goes; the
// recovery question opens the backup, the saved project, both or nothing;
// the preferences form reads and stores the preferences record.

import { invoke } from '/shared/native.js';

const query = new URLSearchParams(location.search);
const mode = [...query.keys()][0] ?? '';
const shown = /^[a-z]+$/.test(mode) ? document.getElementById(mode) : null;

// The least width of each question's window, as the native side sizes it.
const leastWidths = { overwrite: 405, recovery: 405, import: 526 };

// Content height, and the width the button row needs, in page pixels. The
// content is laid out at the width the window will get: a window not shown
// yet gives its page no width of its own, and every line would wrap.
export function fit(title = document.title) {
  const buttons = shown?.querySelector('.buttons');
  const width = Math.ceil(buttons ? buttons.scrollWidth + 32 : 0);
  if (leastWidths[mode]) document.body.style.minWidth = `${Math.max(leastWidths[mode], width)}px`;
  return invoke('fit_project_prompt', {
    title,
    height: Math.ceil(shown ? shown.getBoundingClientRect().bottom : document.documentElement.scrollHeight),
    width,
    pixelRatio: window.devicePixelRatio,
  }).catch(() => {});
}

const onEscape = (act) => addEventListener('keydown', (event) => {
  if (event.key === 'Escape') act();
});

// The buttons wait while one answer is on its way.
function holdButtons(held) {
  for (const button of shown.querySelectorAll('button')) button.disabled = held;
}

function answerOverwrite(choice) {
  const question = window.kesmoInitialFileQuestion;
  if (!question) return;
  holdButtons(true);
  invoke('answer_file_prompt', { token: question.token, choice }).catch(() => {});
}

function startOverwrite() {
  document.getElementById('overwrite-yes').addEventListener('click', () => answerOverwrite('Yes'));
  document.getElementById('overwrite-no').addEventListener('click', () => answerOverwrite('No'));
  onEscape(() => answerOverwrite('Cancel'));
}

function startImport() {
  const error = document.getElementById('import-error');
  shown.addEventListener('submit', (event) => {
    event.preventDefault();
    error.textContent = '';
    const destination = {
      name: document.getElementById('import-name').value,
      location: document.getElementById('import-location').value,
      defaultLocation: false,
    };
    invoke('import_package', { destination }).catch((message) => {
      error.textContent = String(message);
    });
  });
  const cancel = () => invoke('import_package', { destination: null }).catch(() => {});
  document.getElementById('import-cancel').addEventListener('click', cancel);
  onEscape(cancel);
}

// A choice closes the window once it is done; a refusal is shown, and the
// question can be answered again.
async function startRecovery() {
  const error = document.getElementById('recovery-error');
  let answering = false;
  const choose = async (choice) => {
    if (answering) return;
    answering = true;
    holdButtons(true);
    error.textContent = '';
    try {
      await invoke('choose_recovery', { choice });
    } catch (message) {
      error.textContent = String(message);
      holdButtons(false);
      fit();
    } finally {
      answering = false;
    }
  };
  for (const choice of ['backup', 'saved', 'both', 'cancel'])
    document.getElementById(`recovery-${choice}`).addEventListener('click', () => choose(choice));
  onEscape(() => choose('cancel'));
  try {
    const { path } = await invoke('get_project_prompt');
    const name = String(path).split('/').pop();
    document.getElementById('recovery-text').textContent =
      `“${name}” was not closed properly, and a backup of its unsaved changes was kept.`;
  } catch {
    // The question reads as well without the project's name.
  }
  document.getElementById('recovery-backup').focus();
}

const tabNames = { general: 'General', shortcuts: 'Shortcuts', code: 'Code Editor', voices: 'Voices' };

// The general preferences; the other pages of the preferences are named
// as not there yet when they are asked for.
async function startPreferences() {
  const error = document.getElementById('preferences-error');
  const enabled = document.getElementById('backup-enabled');
  const minutes = document.getElementById('backup-minutes');
  const updates = document.getElementById('auto-updates');
  const tab = query.get('tab');
  if (tab && tab !== 'general' && tabNames[tab])
    document.getElementById('preferences-note').textContent = `The ${tabNames[tab]} page of the preferences is not available yet`;
  let record = null;
  const chosen = () => ({ ...record, enabled: enabled.checked, minutes: Number(minutes.value), auto_updates: updates.checked });
  const store = async (applyOnly) => {
    if (!record) return;
    error.textContent = '';
    const settings = chosen();
    try {
      await invoke('set_backup_preferences', { settings, applyOnly });
      record = settings;
    } catch (message) {
      error.textContent = String(message);
    }
  };
  const close = () => invoke('set_backup_preferences', {}).catch(() => {});
  shown.addEventListener('submit', (event) => {
    event.preventDefault();
    store(false);
  });
  document.getElementById('preferences-apply').addEventListener('click', () => store(true));
  document.getElementById('preferences-cancel').addEventListener('click', close);
  onEscape(close);
  enabled.addEventListener('change', () => {
    minutes.disabled = !enabled.checked;
  });
  try {
    record = await invoke('backup_preferences');
    enabled.checked = Boolean(record.enabled);
    minutes.value = String(record.minutes);
    minutes.disabled = !enabled.checked;
    updates.checked = Boolean(record.auto_updates);
  } catch (message) {
    error.textContent = String(message);
  }
  enabled.focus();
}

const starts = { overwrite: startOverwrite, import: startImport, recovery: startRecovery, preferences: startPreferences };
const titles = { import: 'Import Project', preferences: 'Preferences' };

if (shown && starts[mode]) {
  shown.hidden = false;
  const title = titles[mode] ?? 'Kesmo Studio';
  const filling = starts[mode]();
  // Asked while the page loads: the window shows as the page does. A page
  // that fills itself in from the native side fits again once it has.
  fit(title);
  if (filling instanceof Promise) filling.then(() => fit(title));
}
