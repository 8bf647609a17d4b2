// The document's own styles as the stage pages add them: the project's
// stylesheet and an @font-face rule for each of its local fonts, as style
// text only (the names are quoted, never parsed as markup).

export function documentStyleText(entry) {
  let text = typeof entry?.outputCss === 'string' ? entry.outputCss : '';
  for (const font of Array.isArray(entry?.localFonts) ? entry.localFonts : []) {
    if (typeof font?.url !== 'string' || typeof font.family !== 'string') continue;
    text += `\n@font-face{font-family:${JSON.stringify(font.family)};src:url(${JSON.stringify(font.url)})}`;
  }
  return text;
}

// A <style> element of the entry's styles in the page's head.
export function addDocumentStyles(doc, entry) {
  const style = doc.createElement('style');
  style.textContent = documentStyleText(entry);
  doc.head.appendChild(style);
  return style;
}
