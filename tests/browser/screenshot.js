// The guide's picture of a page: node screenshot.js PAGE.html OUT.png
// The page in its perspective view with the time marker at a given time.
'use strict';
const { pathToFileURL } = require('url');
const path = require('path');
const { launch } = require('./browser');

(async () => {
    const [page_file, png, time] = process.argv.slice(2);
    const browser = await launch();
    try {
        const page = await browser.context.newPage();
        await page.goto(pathToFileURL(path.resolve(page_file)).href);
        await page.waitForFunction(() => window.skeiloPage !== undefined);
        if (time !== undefined) {
            await page.evaluate((t) => {
                const slider = document.getElementById('time');
                slider.value = t;
                slider.dispatchEvent(new Event('input', { bubbles: true }));
            }, time);
        }
        await page.evaluate(() => new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(done))));
        await page.screenshot({ path: png });
    } finally {
        await browser.close();
    }
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
