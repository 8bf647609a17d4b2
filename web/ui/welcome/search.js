// The welcome page's search: the groups of projects, samples and new-project
// sizes that a query finds, and the highlighted row as keys move it. The
// page supplies its data and its translations; nothing here touches the
// document, so the page decides how rows look.

export const DEFAULT_COUNT = 5;
export const NO_RESULTS = 'No results. Try a project name, a sample, or a size such as 640x480.';

const NBSP = '\u00a0';

/** "640 × 480" with no-break spaces, as the rows show sizes. */
export function sizeText(width, height) {
  return `${width}${NBSP}×${NBSP}${height}`;
}

/** A custom size typed as "640x480", "640 × 480" or "640*480": 2 to 4 digits each. */
export function customSize(query) {
  const match = /^(\d{2,4})\s*[x×*]\s*(\d{2,4})$/.exec(query.trim().toLowerCase());
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

const contains = (parts, text) => parts.join(' ').toLowerCase().includes(text);

function projectItem(project, data) {
  const missing = project.info?.exists === false;
  return {
    kind: 'project',
    lead: project.picture ?? null,
    label: project.name,
    detail: project.folder,
    tooltip: project.path,
    right: missing ? data.t('Not found') : (data.dateText?.(project) ?? ''),
    rightStyle: missing ? 'missing' : 'plain',
    action: { type: 'project', path: project.path, missing },
  };
}

function sampleItem(sample, data) {
  return {
    kind: 'sample',
    lead: sample.picture ?? null,
    label: data.t(sample.name),
    detail: data.t(sample.group),
    right: data.t('Sample'),
    rightStyle: 'plain',
    action: { type: 'sample', id: sample.id },
  };
}

function formatItem(format, data) {
  const responsive = Boolean(format.responsive);
  const width = responsive ? 0 : format.width;
  const height = responsive ? 0 : format.height;
  return {
    kind: 'format',
    lead: '+',
    label: data.t(format.name),
    detail: format.note ? data.t(format.note) : sizeText(format.width, format.height),
    right: '',
    rightStyle: 'plain',
    action: { type: 'new', width, height, responsive },
  };
}

function formatMatches(format, data, text) {
  const parts = [data.t(format.name), format.name];
  if (format.note) parts.push(data.t(format.note), format.note);
  if (format.width) {
    parts.push(`${format.width}x${format.height} ${format.width} x ${format.height}`);
  }
  parts.push(data.t('New project'), 'new project');
  return contains(parts, text);
}

/**
 * The groups a query finds, in the order Projects, Samples, New project,
 * empty ones left out. `data` holds `projects` (with `info`), `samples` in
 * display order, `formats`, `t` (translation), and optionally `dateText`
 * and `newShortcut`.
 */
export function searchGroups(query, data) {
  const t = data.t ?? ((text) => text);
  const full = { ...data, t };
  const group = (title, items) => (items.length ? [{ title: t(title), items }] : []);
  const trimmed = query.trim().toLowerCase();
  if (!trimmed) {
    const present = data.projects.filter((project) => project.info?.exists !== false);
    if (present.length) {
      return group('Projects', present.slice(0, DEFAULT_COUNT).map((p) => projectItem(p, full)));
    }
    return group('Samples', data.samples.slice(0, DEFAULT_COUNT).map((s) => sampleItem(s, full)));
  }
  const text = trimmed.replaceAll('×', 'x');
  const projects = data.projects
    .filter((project) => contains([project.name, project.path], text))
    .map((project) => projectItem(project, full));
  const samples = data.samples
    .filter((sample) =>
      contains(
        [sample.name, sample.group, sample.description ?? '', t(sample.name), t(sample.group),
          t(sample.description ?? '')],
        text,
      ),
    )
    .map((sample) => sampleItem(sample, full));
  const formats = data.formats
    .filter((format) => formatMatches(format, full, text))
    .map((format) => formatItem(format, full));
  if (
    contains([t('New project…'), 'new project', t('Any size'), 'any size', t('Custom size'),
      'custom size'], text)
  ) {
    formats.push({
      kind: 'format',
      lead: '+',
      label: t('New project…'),
      detail: t('Any size'),
      right: data.newShortcut ?? '',
      rightStyle: 'plain',
      action: { type: 'new', width: 0, height: 0, responsive: false },
    });
  }
  const custom = customSize(trimmed);
  if (custom) {
    formats.push({
      kind: 'format',
      lead: '+',
      label: sizeText(custom.width, custom.height),
      detail: t('Custom size'),
      right: '',
      rightStyle: 'plain',
      action: { type: 'new', width: custom.width, height: custom.height, responsive: false },
    });
  }
  return [...group('Projects', projects), ...group('Samples', samples),
    ...group('New project', formats)];
}

/** Every item of the groups in row order; row i has the id "search-item-" + i. */
export function searchItems(groups) {
  return groups.flatMap((entry) => entry.items);
}

/** The selection after ↑ (-1) or ↓ (+1), clamped; none without items. */
export function moveSelection(selected, delta, count) {
  if (count === 0) return null;
  if (selected === null) return 0;
  return Math.min(count - 1, Math.max(0, selected + delta));
}

/** A refreshed list keeps the row, clamped to the new number of items. */
export function keepSelection(selected, count) {
  if (count === 0) return null;
  if (selected === null) return 0;
  return Math.min(selected, count - 1);
}
