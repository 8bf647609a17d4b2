// Loading what a document needs before its first scene shows: the data
// script, the project stylesheet, the fonts it names, the images. A file
// that fails counts as loaded; the caller reports it.

const WEBP_PIXEL = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';

let webp = null;

// Whether the browser decodes WebP, asked once of a one-pixel image.
export function webpDecodes() {
  if (!webp) {
    webp = new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.width === 1);
      image.onerror = () => resolve(false);
      image.src = WEBP_PIXEL;
    });
  }
  return webp;
}

// Runs the data script at `address` and gives the document it pushed onto
// `loadedDocs` (removed from there), null when it pushed nothing or threw,
// or rejects when the script could not be fetched. An error thrown by the
// script is kept from the page: it is reported as a document that did not
// load.
export function loadDataScript(address, loadedDocs) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = address;
    const url = script.src;
    let threw = false;
    const onError = (event) => {
      if (event.filename !== url) return;
      threw = true;
      event.preventDefault();
    };
    window.addEventListener('error', onError, true);
    const before = loadedDocs.length;
    const done = () => {
      window.removeEventListener('error', onError, true);
      script.remove();
    };
    script.onload = () => {
      done();
      if (threw || loadedDocs.length <= before) return resolve(null);
      const [data] = loadedDocs.splice(loadedDocs.length - 1, 1);
      resolve(data);
    };
    script.onerror = () => {
      done();
      reject(new Error(address));
    };
    document.head.appendChild(script);
  });
}

// Adds the stylesheet and waits for it (true when it loaded).
export function loadStylesheet(href) {
  return new Promise((resolve) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = () => resolve(true);
    link.onerror = () => resolve(false);
    document.head.appendChild(link);
  });
}

// Loads and decodes an image (true when it can be shown).
export function loadImage(url) {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(true);
    image.onerror = () => resolve(false);
    image.src = url;
  });
}

export function fontsReady() {
  return document.fonts && document.fonts.ready ? document.fonts.ready.then(() => true, () => true) : Promise.resolve(true);
}
