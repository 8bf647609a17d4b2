// Element boxes on the stage against the model's placement
// (location_matrix): at time 0, at key times and at other times, every
// element's box on the page is the box of the outer corners the model
// gives, within half a pixel, for each geometry fixture.

import { test, before, after } from 'node:test';

import { launchBrowser, opened, sampleAt } from '../support/browser.mjs';
import { GEOMETRY_CASES, expectBoxes, modelBoxes, pageBoxesSource } from '../support/geometry_cases.mjs';
import { withPage } from '../support/page_case.mjs';
import { seeded } from '../support/random.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

for (const { name, document: make, times: fixed } of GEOMETRY_CASES) {
  test(`${name}: boxes follow the model at rest and while animated`, async () => {
    const document = make();
    const random = seeded(3112);
    const times = fixed.length > 1 ? [...fixed, ...[1, 2, 3].map(() => random.integer(1, 1999))] : fixed;
    const expected = modelBoxes(document, times);
    await withPage(
      browser,
      name,
      async ({ page }) => {
        await opened(page);
        for (const [i, t] of times.entries()) {
          await sampleAt(page, t);
          expectBoxes(`${name} at ${t}`, await page.evaluate(pageBoxesSource), expected[i]);
        }
        if (page.errors.length) throw new Error(page.errors.join('\n'));
      },
      { document },
    );
  });
}
