// The stamped preferences of the pane workspace and of the toolbars. Each
// carries its sender's stamp; while the sender has none, the whole pane
// layout and the toolbars go instead, once both are known, and the answer
// then brings both sides their stamps.

// `save(preference, applied)`: the workspace preference queue with the
// sender's error reporting. `side`: `stamp()` the sender's stamp (null or
// undefined for none); `build()` the preference without its stamp, or null
// to send nothing; `layout()` and `toolbars()` the pane layout and the
// toolbar snapshot, null while unknown; `applied(answer, used)` the sender's
// own stamp bookkeeping, `used` the stamp it sent; `other(answer)` the other
// side's stamp after a whole layout.
export function sendStampedPreference(save, { stamp, build, layout, toolbars, applied, other }) {
  let used;
  let whole = false;
  return save(() => {
    used = stamp();
    whole = used === null || used === undefined;
    if (whole) {
      const dock = layout();
      const bars = toolbars();
      return dock && bars ? { kind: 'ensure_layout', layout: dock, toolbars: bars } : null;
    }
    const preference = build();
    return preference ? { ...preference, stamp: used } : null;
  }, (answer) => {
    applied(answer, used);
    if (whole) other(answer);
  });
}
