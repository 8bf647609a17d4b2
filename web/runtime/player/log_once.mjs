// Messages of one document, each written to the console once.
export function onceLog() {
  const said = new Set();
  const once = (write) => (message) => {
    if (said.has(message)) return;
    said.add(message);
    write(message);
  };
  return { warn: once((m) => console.warn(m)), error: once((m) => console.error(m)) };
}
