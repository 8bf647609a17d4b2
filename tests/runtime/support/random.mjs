// A seeded generator (mulberry32), so that "random" cases are the same in
// every run and a failure can be repeated.

export function seeded(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.integer = (low, high) => low + Math.floor(next() * (high - low + 1));
  return next;
}
