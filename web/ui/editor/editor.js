// The document page, for now what the native side needs of it: the route it
// is opened with (document id and page token), its editor state, the
// acknowledgement that the document window has loaded, and the answers to
// the requests to finish what is being typed. Questions about the document
// are shown and left open: this page has no buttons to answer them yet.

import { invoke, label } from '/shared/native.js';

const state = { document: null, page: null, snapshot: null, opened: null, questions: [] };

// The route every command of this page carries.
export function route() {
  return { document: state.document, page: state.page };
}

export function snapshot() {
  return state.snapshot;
}

// Settles once the last openEditor has shown its document.
export function opened() {
  return state.opened;
}

export function questions() {
  return [...state.questions];
}

const status = document.getElementById('editor-status');

function show(info) {
  state.snapshot = info;
  document.getElementById('document-name').textContent = info.filename ?? '';
  const list = document.getElementById('scene-list');
  list.replaceChildren(
    ...(info.scenes ?? []).map((scene) => {
      const item = document.createElement('li');
      item.textContent = scene.name ?? String(scene.id);
      return item;
    }),
  );
}

function report(failure) {
  status.textContent = String(failure);
}

async function open(documentId, page) {
  const info = await invoke('editor_info', { document: documentId, page });
  // The page shows only its own document in its own window.
  if (info.document !== documentId || info.label !== label) {
    report('The editor belongs to another document');
    return;
  }
  show(info);
  // Only the document window acknowledges its stage.
  if (label.startsWith('editor-'))
    await invoke('acknowledge_page', { ...route(), sceneIds: (info.scenes ?? []).map((s) => s.id) });
}

window.openEditor = (documentId, page) => {
  state.document = documentId;
  state.page = page;
  state.opened = open(documentId, page);
  return state.opened;
};

window.kesmoFileQuestion = (question) => {
  state.questions.push(question);
  report(`${question.kind}: ${question.name ?? ''}`);
};

function finished(token) {
  invoke('timeline_finished', { ...route(), token, valid: true }).catch(report);
}

window.finishCanvasEdit = finished;
window.finishTimelineEdit = finished;

window.refreshEditor = () => {
  if (state.page === null) return;
  invoke('editor_info', route()).then(show, report);
};
