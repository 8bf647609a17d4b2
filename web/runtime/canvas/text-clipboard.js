// The edited text's side of the clipboard: the stage cannot read the
// system clipboard outside a key press of its own, so the Edit menu's
// Paste asks the document page, which reads it and answers with the same
// token. Pasted markup comes from other programs: it is cleaned before the
// rich-text editor takes it.

export const EDITING_ENDED = 'Text editing ended';

// Elements that run, load or embed something; none of them stays.
export const UNSAFE_ELEMENTS = 'script, iframe, frame, frameset, object, embed, applet, base, link, meta, noscript, template, portal';
// Addresses that run script when followed or loaded.
const SCRIPT_ADDRESS = /^\s*(?:javascript|vbscript|data\s*:\s*text\/html)\s*:?/i;
const ADDRESS_ATTRIBUTES = new Set(['href', 'src', 'xlink:href', 'action', 'formaction', 'srcset', 'poster', 'background', 'lowsrc', 'dynsrc']);

// Markup with what could run removed: unsafe elements, event attributes
// and script addresses. Parsed inertly (a template loads and runs nothing).
export function cleanHtml(html) {
  const template = document.createElement('template');
  template.innerHTML = typeof html === 'string' ? html : '';
  const root = template.content;
  for (const node of root.querySelectorAll(UNSAFE_ELEMENTS)) node.remove();
  for (const node of root.querySelectorAll('*')) {
    for (const { name, value } of [...node.attributes]) {
      const lower = name.toLowerCase();
      // Control characters inside "java\tscript:" are ignored by browsers.
      const address = value.replace(/[\u0000-\u0020]/g, '');
      if (lower.startsWith('on') || (ADDRESS_ATTRIBUTES.has(lower) && SCRIPT_ADDRESS.test(address)) || (lower === 'style' && /expression\s*\(|url\s*\(\s*['"]?\s*javascript:/i.test(value))) node.removeAttribute(name);
    }
  }
  return template.innerHTML;
}

// Requests to the page, each answered once by `textClipboardReply`.
export class TextClipboard {
  constructor(post) {
    this.post = post;
    this.serial = 0;
    this.waiting = new Map(); // token -> {resolve, reject}
  }

  // "available", "paste" or "plain": resolves with the page's result, or
  // rejects with its error text.
  request(action) {
    const token = `text-${++this.serial}`;
    return new Promise((resolve, reject) => {
      this.waiting.set(token, { resolve, reject });
      this.post({ textClipboard: { token, action } });
    });
  }

  reply(value) {
    const waiter = this.waiting.get(value?.token);
    if (!waiter) return;
    this.waiting.delete(value.token);
    if (typeof value.error === 'string') waiter.reject(new Error(value.error));
    else waiter.resolve(value.result);
  }

  // Editing ended: answers still to come have nobody to take them.
  clear() {
    for (const waiter of this.waiting.values()) waiter.reject(new Error(EDITING_ENDED));
    this.waiting.clear();
  }
}
