// Starts the system's Chromium headless for the page's tests and the guide's
// screenshot: a new empty profile, nothing that reaches out (no updates,
// sync or background requests), and Playwright's driver, never a browser of
// its own.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const BROWSER = process.env.SKEILO_BROWSER || '/usr/bin/chromium';
const VIEWPORT = { width: 1100, height: 720 };

// Returns { context, close }: a browser context and what ends it and removes
// its profile. `extraArgs` are further Chromium switches; `device` may set
// another viewport, a touch screen (hasTouch, isMobile) or a pixel ratio.
async function launch(extraArgs = [], device = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'skeilo-chromium-'));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: BROWSER,
        headless: true,
        viewport: VIEWPORT,
        deviceScaleFactor: 1,
        ...device,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               ...extraArgs],
    });
    return {
        context,
        async close() {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

module.exports = { launch, VIEWPORT };
