// The pages' one door to the native side. A command is called by name with
// one argument object; the promise resolves with its result and rejects with
// its error text. `label` is the label of the page's own window.
//
// The shell defines window.kesmoNative before the page's scripts run; pages
// shown outside the application (tests, a browser) get a module of their own
// in this one's place.

const bridge = globalThis.kesmoNative;

export const label = bridge ? bridge.label : '';

export function invoke(name, args = {}) {
  if (!bridge) return Promise.reject('This page is not shown by Kesmo Studio');
  return bridge.invoke(name, args);
}
