// Sizes of lines and icons for the screen's pixel ratio, and the choice
// between the normal and the double-resolution file of each bitmap icon: an
// icon is drawn at one image pixel per device pixel from a ratio of 1.5 on.
// Loaded as a classic script in every page's head, before the page paints.

(() => {
  const ratio = () => window.devicePixelRatio || 1;

  function iconScale() {
    return ratio() < 1.5 ? 1 : 2;
  }

  function chosen(file, file2x) {
    return iconScale() === 2 && file2x ? file2x : file;
  }

  function iconImage(file, file2x) {
    return `url("${chosen(file, file2x)}")`;
  }

  function setIcon(image, file, file2x) {
    image.removeAttribute('srcset');
    if (file) {
      image.dataset.icon = file;
      if (file2x) image.dataset.icon2x = file2x;
      else delete image.dataset.icon2x;
    } else if (image.dataset.icon === undefined) {
      image.dataset.icon = image.getAttribute('src') ?? '';
    }
    const wanted = chosen(image.dataset.icon, image.dataset.icon2x);
    if (wanted && image.getAttribute('src') !== wanted) image.setAttribute('src', wanted);
    return image;
  }

  function recordedStyles(element) {
    try {
      const styles = JSON.parse(element.dataset.iconStyle ?? '{}');
      return styles && typeof styles === 'object' ? styles : {};
    } catch {
      return {};
    }
  }

  function setIconStyle(element, property, file, file2x) {
    const styles = recordedStyles(element);
    styles[property] = [file, file2x];
    element.dataset.iconStyle = JSON.stringify(styles);
    element.style.setProperty(property, iconImage(file, file2x));
    return element;
  }

  function updateIcons() {
    for (const image of document.querySelectorAll('img[data-icon]')) setIcon(image);
    for (const element of document.querySelectorAll('[data-icon-style]')) {
      for (const [property, [file, file2x]] of Object.entries(recordedStyles(element)))
        setIconStyle(element, property, file, file2x);
    }
  }

  function applyMetrics() {
    const root = document.documentElement;
    const platform = navigator.platform ?? '';
    const current = ratio();
    if (platform.includes('Mac')) {
      root.style.setProperty('--ks-device-ratio', '1');
      root.style.setProperty('--ks-line', '1px');
      root.dataset.scrollbars = 'thin';
    } else {
      root.style.setProperty('--ks-device-ratio', String(current));
      root.style.setProperty('--ks-line', `${1 / current}px`);
      if (platform.includes('Win')) root.dataset.os = 'windows';
    }
    const icon = (16 * iconScale()) / current;
    root.style.setProperty('--ks-icon', `${icon}px`);
    root.style.setProperty('--ks-vector-icon', `${Math.max(16, icon)}px`);
    updateIcons();
  }

  // A query on the current ratio fires once when it changes; it is then
  // asked again for the new one.
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${ratio()}dppx)`);
    query.addEventListener(
      'change',
      () => {
        applyMetrics();
        watchRatio();
      },
      { once: true },
    );
  }

  Object.assign(window, { iconScale, iconImage, setIcon, setIconStyle, updateIcons });
  applyMetrics();
  watchRatio();
  document.addEventListener('DOMContentLoaded', () => {
    for (const image of document.querySelectorAll('img[data-icon2x]')) setIcon(image);
  });
})();
