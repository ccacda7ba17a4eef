// The page of skeilo-path --html in the system's Chromium, driven headless by
// Playwright: what it loads, what its caption says against the tool's own
// output, where it draws the line, its views, hover and the time slider, and
// paths long enough to be thinned. SKEILO_PATH names the tool to run.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { launch, VIEWPORT } = require('./browser');
const { decodePng } = require('./png');

const TOOL = process.env.SKEILO_PATH;
const EXAMPLE = path.resolve(__dirname, '../../examples/bouncing_ball.mot');
const MARKER_RGB = [0xf2, 0xc2, 0x30];

let work;
let browser;
let context;
let example; // the example under a hostile name, and its page
let examplePage;

before(async () => {
    assert.ok(TOOL, 'SKEILO_PATH must name the skeilo-path program');
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'skeilo-browser-'));
    browser = await launch();
    context = browser.context;
    example = writeExamplePage();
    examplePage = await open(example.html);
});

after(async () => {
    if (browser) {
        await browser.close();
    }
    fs.rmSync(work, { recursive: true, force: true });
});

function tool(args, options) {
    return execFileSync(TOOL, args, { encoding: 'utf8', maxBuffer: 1 << 28, ...options });
}

// The points as the tool prints them, and the times of their keys.
function pathOf(file) {
    return tool([file]).trim().split('\n').map((line) => line.split(' ').map(Number));
}

function keyTimes(file) {
    const times = new Set();
    tool(['--tracks', file]).trim().split('\n').forEach((line) => {
        const words = line.split(' ');
        if (words.length === 2 && words[0] !== 'start') {
            times.add(Number(words[1]));
        }
    });
    return [...times].sort((a, b) => a - b);
}

// Opens a page, keeping every request it makes (all but the page itself are
// refused) and every console error.
async function open(file, inContext = context) {
    const page = await inContext.newPage();
    const url = pathToFileURL(file).href;
    const seen = { requests: [], errors: [] };
    page.on('request', (request) => seen.requests.push(request.url()));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            seen.errors.push(message.text());
        }
    });
    page.on('pageerror', (error) => seen.errors.push(error.message));
    await page.route('**/*', (route) =>
        route.request().url() === url ? route.continue() : route.abort());
    const began = Date.now();
    await page.goto(url);
    await page.waitForFunction(() => window.skeiloPage !== undefined);
    seen.loadMs = Date.now() - began;
    return { page, seen, url };
}

async function settle(page) {
    await page.evaluate(() => new Promise((done) =>
        requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function showView(page, name) {
    await page.click(`[data-view=${name}]`);
    await settle(page);
}

function projectAll(page, count) {
    return page.evaluate((n) => Array.from({ length: n }, (_, i) => skeiloPage.project(i)), count);
}

function near(rgb, wanted, tolerance) {
    return rgb.every((value, i) => Math.abs(value - wanted[i]) <= tolerance);
}

// The path's blue, also where a thin line is blended with the background
// (which, like the grid, is grey).
function isPathColour(rgb) {
    return rgb[2] - rgb[0] >= 50 && rgb[2] - rgb[1] >= 30;
}

// 1 when a pixel within `radius` of (x, y) passes `test`.
function colourNear(image, x, y, test, radius) {
    for (let dy = -radius; dy <= radius; dy++) {
        for (let dx = -radius; dx <= radius; dx++) {
            const px = Math.round(x) + dx;
            const py = Math.round(y) + dy;
            if (px >= 0 && py >= 0 && px < image.width && py < image.height &&
                test(image.pixel(px, py))) {
                return true;
            }
        }
    }
    return false;
}

// The example under a name that holds markup, a control character and a
// byte that is not UTF-8: the page must show it as text.
function writeExamplePage() {
    const html = path.join(work, 'example.html');
    const script = 'cd "$1" && folder="a</script><b>&amp;" && mkdir -p "$folder" && ' +
                   'name="$folder/$(printf \'"q"\\001\\377.mot\')" && cp "$2" "$name" && ' +
                   '"$0" --html example.html "$name" > /dev/null';
    execFileSync('bash', ['-c', script, TOOL, work, EXAMPLE]);
    return { html, name: 'a</script><b>&amp;/"q"\ufffd\ufffd.mot' };
}

test('the example page loads offline, without errors, and shows the file name as text', async () => {
    const { page, seen, url } = examplePage;
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.requests, [url]);
    assert.equal(await page.textContent('#title'), 'Motion path of ' + example.name);
    assert.equal(await page.title(), 'Motion path of ' + example.name);
    assert.equal(await page.evaluate(() => skeiloPage.renderer), 'webgl');
    // Every point is drawn: no "0 points ... not drawn".
    assert.equal(await page.$('#caption .skipped'), null);
});

// The policy names the page's own script and style by their hashes: a page
// whose script differs by one character runs nothing, and a script put into
// the page is not run.
test('the page runs only its own script, named by its hash', async () => {
    const text = fs.readFileSync(example.html, 'utf8');
    const policy = text.match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
    assert.match(policy, /^default-src 'none'; script-src 'sha256-[A-Za-z0-9+/]{43}='; style-src 'sha256-[A-Za-z0-9+/]{43}='$/);
    const injected = path.join(work, 'injected.html');
    fs.writeFileSync(injected, text.replace('</body>', '<script>window.injected = 1;</script>\n</body>'));
    const { page, seen } = await open(injected);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.equal(seen.errors.filter((e) => /Content Security Policy/.test(e)).length, 1, seen.errors.join('\n'));
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).display), 'flex', 'own style applies');
    await page.close();
    const changed = path.join(work, 'changed.html');
    fs.writeFileSync(changed, text.replace("'use strict';", "'use strict' ;"));
    const other = await context.newPage();
    const errors = [];
    other.on('console', (message) => errors.push(message.text()));
    await other.goto(pathToFileURL(changed).href);
    await settle(other);
    assert.equal(await other.evaluate(() => window.skeiloPage), undefined);
    assert.ok(errors.some((e) => /Content Security Policy/.test(e)), errors.join('\n'));
    await other.close();
});

test('the caption gives the count, time range and bounds that the tool prints', async () => {
    const { page } = examplePage;
    const points = pathOf(EXAMPLE);
    const times = keyTimes(EXAMPLE);
    assert.equal(await page.textContent('#caption .count'), `${points.length} points`);
    const time = (await page.textContent('#caption .time')).match(/^time (\S+) to (\S+) s$/);
    assert.deepEqual([Number(time[1]), Number(time[2])], [times[0], times[times.length - 1]]);
    for (const [axis, name] of ['x', 'y', 'z'].entries()) {
        const values = points.map((p) => p[axis]);
        const text = await page.textContent(`#caption .range-${name}`);
        const range = text.match(/^[XYZ] (\S+) to (\S+)$/);
        assert.deepEqual([Number(range[1]), Number(range[2])],
                         [Math.min(...values), Math.max(...values)], text);
    }
});

// Screen positions against world coordinates: in an orthographic view, one
// scale for both screen axes, `right` to the right and `up` upwards.
function checkOrthographic(screen, points, right, up) {
    const span = (axis) => Math.max(...points.map((p) => p[axis])) - Math.min(...points.map((p) => p[axis]));
    const wide = span(right) >= span(up) ? right : up;
    const a = points.reduce((best, p, i) => (p[wide] < points[best][wide] ? i : best), 0);
    const b = points.reduce((best, p, i) => (p[wide] > points[best][wide] ? i : best), 0);
    const scale = wide === right ? (screen[b][0] - screen[a][0]) / (points[b][right] - points[a][right])
                                 : -(screen[b][1] - screen[a][1]) / (points[b][up] - points[a][up]);
    assert.ok(scale > 0, `scale ${scale}`);
    points.forEach((p, i) => {
        assert.ok(Math.abs(screen[i][0] - screen[a][0] - (p[right] - points[a][right]) * scale) < 0.5,
                  `point ${i} x`);
        assert.ok(Math.abs(screen[i][1] - screen[a][1] + (p[up] - points[a][up]) * scale) < 0.5,
                  `point ${i} y`);
    });
}

test('each view button sets its projection, and the line is drawn where it projects', async () => {
    const { page } = examplePage;
    const points = pathOf(EXAMPLE);
    const positions = {};
    for (const view of ['perspective', 'top', 'front', 'side']) {
        await showView(page, view);
        const screen = await projectAll(page, points.length);
        positions[view] = screen;
        const image = decodePng(await page.screenshot());
        // The middle of every segment is on the drawn line...
        for (let i = 1; i < points.length; i++) {
            const [x0, y0] = screen[i - 1];
            const [x1, y1] = screen[i];
            if (Math.hypot(x1 - x0, y1 - y0) > 20) {
                assert.ok(colourNear(image, (x0 + x1) / 2, (y0 + y1) / 2, isPathColour, 1),
                          `${view}: no line between points ${i} and ${i + 1}`);
            }
        }
        // ...and the line is not everywhere.
        let blue = 0;
        for (let y = 0; y < image.height; y += 2) {
            for (let x = 0; x < image.width; x += 2) {
                blue += isPathColour(image.pixel(x, y)) ? 1 : 0;
            }
        }
        assert.ok(blue < (image.width * image.height) / 4 / 50, `${view}: ${blue} blue pixels`);
    }
    checkOrthographic(positions.top, points, 0, 2);
    checkOrthographic(positions.front, points, 0, 1);
    checkOrthographic(positions.side, points, 2, 1);
    for (const view of ['top', 'front', 'side']) {
        const moved = positions.perspective.some((p, i) =>
            Math.hypot(p[0] - positions[view][i][0], p[1] - positions[view][i][1]) > 5);
        assert.ok(moved, `perspective draws as ${view} does`);
    }
});

function numbersIn(text) {
    return text.match(/-?[\d.]+(e[-+]?\d+)?|NaN|-?Infinity/g).map(Number);
}

test('hovering a point shows its number, time and coordinates', async () => {
    const { page } = examplePage;
    const points = pathOf(EXAMPLE);
    const times = keyTimes(EXAMPLE);
    await showView(page, 'front');
    const index = 3;
    const [x, y] = await page.evaluate((i) => skeiloPage.project(i), index);
    await page.mouse.move(x, y);
    assert.equal(await page.isVisible('#tip'), true);
    const text = await page.textContent('#tip');
    assert.match(text, new RegExp(`^point ${index + 1} of ${points.length}frame \\d+ \u00b7 time `));
    // Frame, time and coordinates as the tool prints them (at 30 fps).
    assert.deepEqual(numbersIn(text.replace(/^point \d+ of \d+/, '')),
                     [times[index] * 30, times[index], ...points[index]]);
    await page.mouse.move(5, VIEWPORT.height - 5);
});

async function setSlider(page, time) {
    await page.evaluate((t) => {
        const slider = document.getElementById('time');
        slider.value = String(t);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
    }, time);
    await settle(page);
}

test('the slider at a key time puts the marker on that point, between keys on the line', async () => {
    const { page } = examplePage;
    const times = keyTimes(EXAMPLE);
    await showView(page, 'perspective');
    for (const index of [0, 4, times.length - 1]) {
        await setSlider(page, times[index]);
        const [marker, point] = await page.evaluate((i) =>
            [skeiloPage.markerPosition(), skeiloPage.project(i)], index);
        assert.ok(Math.hypot(marker[0] - point[0], marker[1] - point[1]) < 1e-6, `time ${times[index]}`);
        assert.match(await page.textContent('#readout'), new RegExp(`point ${index + 1} of ${times.length}$`));
        const image = decodePng(await page.screenshot());
        assert.ok(colourNear(image, marker[0], marker[1], (rgb) => near(rgb, MARKER_RGB, 40), 1), 'marker drawn there');
    }
    // Halfway between two key times: halfway between their points.
    await setSlider(page, (times[1] + times[2]) / 2);
    const [marker, a, b] = await page.evaluate(() =>
        [skeiloPage.markerPosition(), skeiloPage.project(1), skeiloPage.project(2)]);
    const cross = (b[0] - a[0]) * (marker[1] - a[1]) - (b[1] - a[1]) * (marker[0] - a[0]);
    assert.ok(Math.abs(cross) / Math.hypot(b[0] - a[0], b[1] - a[1]) < 0.5, 'marker on the segment');
    assert.ok(marker[0] > Math.min(a[0], b[0]) && marker[0] < Math.max(a[0], b[0]));
    // The readout gives the frame and people's numbers, not every digit of
    // a sum of steps, and no point between two.
    await setSlider(page, 0.8008000000000028);
    assert.match(await page.textContent('#readout'),
                 /^frame 24\.0 \u00b7 0\.801 s \u00b7 x 1\.602 y 0\.478 z -0\.200 \u00b7 point \u2013$/);
});

// A helix of `count` points, one key per channel per point, with the point
// `spike` far above the others and the last far below.
function writeHelix(file, count, spike) {
    const channel = (number, value) => {
        const lines = [`Channel ${number}`, '{ Envelope', `  ${count}`];
        for (let i = 0; i < count; i++) {
            lines.push(`  Key ${value(i)} ${i / 30} 0 0 0 0 0 0 0`);
        }
        lines.push('  Behaviors 1 1', '}');
        return lines.join('\n');
    };
    fs.writeFileSync(file, ['LWMO', '3', '', 'NumChannels 3',
        channel(0, (i) => Math.cos(i / 400) * 10),
        channel(1, (i) => (i === spike ? 40 : i === count - 1 ? -40 : i / count)),
        channel(2, (i) => Math.sin(i / 400) * 10), ''].join('\n'));
}

test('long paths: 10^5 points are drawn whole, longer ones thinned and said so', async (t) => {
    // 300002 points: the last is not one of every second, and is drawn.
    for (const [count, stride] of [[100000, 1], [300002, 2]]) {
        const spike = Math.floor(count / 2) | 1; // odd: not in a line of every second point
        const motion = path.join(work, `helix${count}.mot`);
        const html = path.join(work, `helix${count}.html`);
        writeHelix(motion, count, spike);
        tool(['--html', html, motion], { stdio: ['ignore', 'ignore', 'inherit'] });
        const { page, seen } = await open(html);
        assert.deepEqual(seen.errors, []);
        assert.equal(await page.evaluate(() => skeiloPage.stride), stride);
        assert.equal(await page.isVisible('#caption .thinned'), stride > 1);
        assert.equal(await page.textContent('#caption .count'), `${count} points`);
        await showView(page, 'front');
        // Orbiting: a drag across the view, one frame per move.
        const frames = [];
        await page.mouse.move(400, 400);
        await page.mouse.down();
        const began = Date.now();
        for (let step = 1; step <= 10; step++) {
            await page.mouse.move(400 + step * 15, 400 + step * 3);
            await settle(page);
            frames.push(await page.evaluate(() => skeiloPage.drawFrame()));
        }
        const stepMs = (Date.now() - began) / 10;
        await page.mouse.up();
        const frameMs = frames.reduce((a, b) => a + b, 0) / frames.length;
        t.diagnostic(`${count} points: ${fs.statSync(html).size} bytes, load ${seen.loadMs} ms, ` +
                     `drag step with two frames ${stepMs.toFixed(0)} ms, drawing ${frameMs.toFixed(1)} ms`);
        // Generous bounds, for a software renderer on a busy machine: they
        // catch work per frame that grows out of hand, not a slow machine.
        assert.ok(frameMs < 100, `drawing a frame takes ${frameMs} ms`);
        assert.ok(stepMs < 3000, `a drag step takes ${stepMs} ms`);
        // The spike is a real point whether drawn or not: hover and the
        // slider find it.
        await showView(page, 'front');
        const spot = await page.evaluate((i) => skeiloPage.project(i), spike);
        await page.mouse.move(spot[0], spot[1]);
        assert.match(await page.textContent('#tip'),
                     new RegExp(`^point ${spike + 1} of ${count}frame ${spike} \u00b7 time ${spike / 30} s`));
        await setSlider(page, spike / 30);
        const marker = await page.evaluate(() => skeiloPage.markerPosition());
        assert.ok(Math.hypot(marker[0] - spot[0], marker[1] - spot[1]) < 1e-6);
        // The line reaches the last point, thinned or not.
        const [a, b] = await page.evaluate((n) => [skeiloPage.project(n - 2), skeiloPage.project(n - 1)], count);
        const image = decodePng(await page.screenshot());
        assert.ok(colourNear(image, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, isPathColour, 1), 'line to the last point');
        // The table of points, a page of rows at a time.
        await page.mouse.move(5, 5);
        await page.click('#table-button');
        assert.equal(await page.textContent('#table-box caption'), `Points 1 to 500 of ${count}, in path order (frames at 30 fps)`);
        await page.click('#table-box nav button:last-child');
        assert.equal(await page.textContent('#table-box tbody tr:first-child th'), '501');
        await page.close();
    }
});

// A motion file of the given channels, each a list of [value, time] keys.
function writeMotion(file, channels) {
    const blocks = channels.map((keys, number) => [`Channel ${number}`, '{ Envelope', `  ${keys.length}`,
        ...keys.map(([value, time]) => `  Key ${value} ${time} 0 0 0 0 0 0 0`), '  Behaviors 1 1', '}'].join('\n'));
    fs.writeFileSync(file, ['LWMO', '3', '', `NumChannels ${channels.length}`, ...blocks, ''].join('\n'));
}

test('empty, one-point and broken paths open without errors and say what they hold', async () => {
    const cases = [
        { name: 'empty', channels: [[], [], []], caption: '0 points' },
        { name: 'one', channels: [[[2, 1]], [[3, 1]], [[4, 1]]], caption: '1 point' },
        // NaN coordinates and times out of order: the slider steps through
        // the points, and the points that cannot be drawn are counted.
        { name: 'broken', channels: [[[0, 0], ['nan', 1], [2, 0.5], [3, 2]], [[1, 0]], [[1, 0]]],
          caption: '4 points', skipped: '1 point with NaN or infinite coordinates not drawn' },
        // Two points at one time are in order: the slider runs over time.
        { name: 'repeated', channels: [[[0, 0], [1, 1], [2, 1], [3, 2]], [[0, 0]], [[0, 0]]],
          caption: '4 points' },
    ];
    for (const c of cases) {
        const motion = path.join(work, `${c.name}.mot`);
        const html = path.join(work, `${c.name}.html`);
        writeMotion(motion, c.channels);
        tool(['--html', html, motion], { stdio: ['ignore', 'ignore', 'ignore'] });
        const { page, seen } = await open(html);
        await showView(page, 'top');
        await setSlider(page, 1);
        assert.deepEqual(seen.errors, [], c.name);
        assert.equal(await page.textContent('#caption .count'), c.caption, c.name);
        if (c.skipped) {
            assert.equal(await page.textContent('#caption .skipped'), c.skipped);
        }
        const marker = await page.evaluate(() => skeiloPage.markerPosition());
        if (c.name === 'one') {
            assert.deepEqual(marker, await page.evaluate(() => skeiloPage.project(0)));
        }
        if (c.name === 'broken') {
            // The second point (NaN) has no place; the slider's step 1 is it.
            assert.equal(marker, null);
            assert.match(await page.textContent('#readout'), /point 2 of 4$/);
            // In path order the readout gives the point's own time.
            await setSlider(page, 2);
            assert.match(await page.textContent('#readout'), /^frame 15 \u00b7 0\.500 s .* point 3 of 4$/);
        }
        if (c.name === 'repeated') {
            assert.equal(await page.$eval('#time', (slider) => [slider.step, slider.max].join()), 'any,2');
            await setSlider(page, 2);
            assert.match(await page.textContent('#readout'), /^frame 60 \u00b7 2\.000 s .* point 4 of 4$/);
        }
        await page.close();
    }
});

test('without WebGL the page draws the same line with Canvas 2D', async () => {
    const plain = await launch(['--disable-webgl']);
    try {
        const { page, seen } = await open(example.html, plain.context);
        assert.deepEqual(seen.errors, []);
        assert.equal(await page.evaluate(() => skeiloPage.renderer), '2d');
        const points = pathOf(EXAMPLE);
        for (const view of ['perspective', 'front']) {
            await showView(page, view);
            const screen = await projectAll(page, points.length);
            const image = decodePng(await page.screenshot());
            for (let i = 1; i < points.length; i++) {
                const [x0, y0] = screen[i - 1];
                const [x1, y1] = screen[i];
                assert.ok(colourNear(image, (x0 + x1) / 2, (y0 + y1) / 2, isPathColour, 1),
                          `${view}: no line between points ${i} and ${i + 1}`);
            }
        }
    } finally {
        await plain.close();
    }
});

// The writer's second line (the evaluated path, given to the page as one
// more data element) is drawn in its own colour and followed by the readout.
test('a second line is drawn in its own style and the readout gives its place', async () => {
    const points = pathOf(EXAMPLE);
    const times = keyTimes(EXAMPLE);
    const lines = points.map((p, i) => `${times[i]} ${p[0]} ${p[1] + 0.5} ${p[2]}`).join('\n');
    const html = path.join(work, 'evaluated.html');
    const page_text = fs.readFileSync(example.html, 'utf8').replace(
        '<script type="text/plain" id="skeilo-path">',
        `<script type="text/plain" id="skeilo-evaluated">\n${lines}\n</script>\n` +
        '<script type="text/plain" id="skeilo-path">');
    fs.writeFileSync(html, page_text);
    const { page, seen } = await open(html);
    assert.deepEqual(seen.errors, []);
    assert.match(await page.textContent('#legend'), /evaluated path/);
    await showView(page, 'front');
    const screen = await projectAll(page, points.length);
    const image = decodePng(await page.screenshot());
    // Front view: the same scale on both axes, so 0.5 up is a fixed offset.
    const scale = (screen[points.length - 1][0] - screen[0][0]) / (points[points.length - 1][0] - points[0][0]);
    const orange = (rgb) => rgb[0] - rgb[2] >= 60 && rgb[0] > 150;
    for (let i = 1; i < points.length; i++) {
        const x = (screen[i - 1][0] + screen[i][0]) / 2;
        const y = (screen[i - 1][1] + screen[i][1]) / 2 - 0.5 * scale;
        assert.ok(colourNear(image, x, y, orange, 1), `no second line between points ${i} and ${i + 1}`);
    }
    await setSlider(page, times[3]);
    const readout = await page.textContent('#readout');
    const evaluated = readout.match(/evaluated x (\S+)\s+y (\S+)\s+z (\S+)/);
    assert.ok(evaluated, readout);
    assert.deepEqual(evaluated.slice(1).map(Number), [points[3][0], points[3][1] + 0.5, points[3][2]]);
    await page.close();
});

// The evaluated page's long readout, at the sizes of a phone, a small and a
// large laptop, and a desktop: hover (a tap on the phone) finds each drawn
// point where it is drawn, before and after the slider moves and the caption
// wraps anew; the slider's track and the readout keep their places meanwhile.
// (The desktop sizes are one window resized: the drawing follows that too.)
test('at every screen size a point is found where it is drawn, whatever re-wraps', async () => {
    const html = path.join(work, 'sizes.html');
    tool(['--evaluated', '--html', html, EXAMPLE], { stdio: ['ignore', 'ignore', 'inherit'] });
    const count = pathOf(EXAMPLE).length;
    const check = async (page, name, touch) => {
        const layout = () => page.evaluate(() => ['#time', '#readout', '#readout .field'].map((selector) =>
            Array.from(document.querySelectorAll(selector), (element) => {
                const r = element.getBoundingClientRect();
                return [r.left, r.top, r.width, r.height].join();
            }).join(' ')));
        const findEachPoint = async (when) => {
            await settle(page);
            const screen = await projectAll(page, count);
            // The drawing without the marks over it (the time marker covers
            // a point).
            const marks = (shown) => page.evaluate((v) => {
                document.getElementById('mark-layer').style.visibility = v;
            }, shown ? 'visible' : 'hidden');
            await marks(false);
            const image = decodePng(await page.screenshot({ scale: 'css' }));
            await marks(true);
            for (let i = 0; i < count; i++) {
                const [x, y] = screen[i];
                assert.ok(colourNear(image, x, y, isPathColour, 1), `${name} ${when}: point ${i + 1} not drawn there`);
                if (touch) {
                    await page.touchscreen.tap(x, y);
                } else {
                    await page.mouse.move(x, y);
                }
                const tip = await page.textContent('#tip');
                assert.match(tip, new RegExp(`^point ${i + 1} of ${count}frame`), `${name} ${when}: at point ${i + 1}`);
            }
        };
        await setSlider(page, 0);
        await showView(page, 'front');
        await findEachPoint('at first');
        const before = await layout();
        for (const time of [0.8008000000000028, 1.4, 2.33, 2.5, 3]) {
            await setSlider(page, time);
            assert.deepEqual(await layout(), before, `${name}: the time bar at time ${time}`);
        }
        await findEachPoint('after the slider moved');
        await page.evaluate(() => {
            document.getElementById('caption').append(' \u00b7 a caption that wraps anew'.repeat(8));
        });
        await findEachPoint('after the caption wrapped');
    };
    const phone = await launch([], { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                     deviceScaleFactor: 2 });
    try {
        const { page, seen } = await open(html, phone.context);
        await check(page, '390x844', true);
        assert.deepEqual(seen.errors, []);
    } finally {
        await phone.close();
    }
    const { page, seen } = await open(html);
    for (const [width, height] of [[1024, 768], [1280, 800], [1920, 1080]]) {
        await page.setViewportSize({ width, height });
        await check(page, `${width}x${height}`, false);
    }
    assert.deepEqual(seen.errors, []);
    await page.close();
});

// Two touches that move apart zoom in about their middle, without turning
// the view.
test('a pinch zooms and does not orbit', async () => {
    const phone = await launch([], { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    try {
        const { page } = await open(example.html, phone.context);
        await showView(page, 'front');
        const count = pathOf(EXAMPLE).length;
        const before = await projectAll(page, count);
        const box = await page.evaluate(() => {
            const r = document.getElementById('mark-layer').getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        });
        const cdp = await phone.context.newCDPSession(page);
        const touch = (type, spread) => cdp.send('Input.dispatchTouchEvent', {
            type,
            touchPoints: type === 'touchEnd' ? [] : [{ x: box[0] - spread, y: box[1], id: 1 },
                                                     { x: box[0] + spread, y: box[1], id: 2 }],
        });
        await touch('touchStart', 40);
        for (const spread of [50, 60, 70, 80]) {
            await touch('touchMove', spread);
        }
        await touch('touchEnd', 0);
        await settle(page);
        const after = await projectAll(page, count);
        const last = count - 1;
        const span = (p) => [p[last][0] - p[0][0], p[last][1] - p[0][1]];
        const [a, b] = [span(before), span(after)];
        // 80 / 40 apart: twice as large, in the same direction.
        assert.ok(Math.abs(Math.hypot(...b) / Math.hypot(...a) - 2) < 0.05, `${a} -> ${b}`);
        assert.ok(Math.abs(a[0] * b[1] - a[1] * b[0]) / Math.hypot(...a) / Math.hypot(...b) < 1e-3, 'turned');
        assert.match(await page.textContent('#view-name'), /^Front/);
    } finally {
        await phone.close();
    }
});

// The view is reached with Tab and moved with keys: + and - zoom, Home fits
// again, arrows orbit; the grid's step follows the zoom.
test('the view takes focus and moves from the keyboard, and the grid step follows the zoom', async () => {
    const { page } = await open(example.html);
    await showView(page, 'front');
    const count = pathOf(EXAMPLE).length;
    const fitted = await projectAll(page, count);
    const stepAtFit = await page.evaluate(() => skeiloPage.gridStep());
    await page.focus('#fit');
    let presses = 0;
    while (await page.evaluate(() => document.activeElement.id) !== 'mark-layer' && presses < 10) {
        await page.keyboard.press('Tab');
        presses++;
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'mark-layer');
    const spread = (p) => Math.hypot(p[count - 1][0] - p[0][0], p[count - 1][1] - p[0][1]);
    for (const key of ['+', '+', '+', '+']) {
        await page.keyboard.press(key);
    }
    await settle(page);
    const zoomed = await projectAll(page, count);
    assert.ok(Math.abs(spread(zoomed) / spread(fitted) - 1.25 ** 4) < 0.01);
    const step = await page.evaluate(() => skeiloPage.gridStep());
    assert.ok(step < stepAtFit, `grid step ${step} after zooming in, ${stepAtFit} before`);
    assert.match(await page.textContent('#legend .grid-step'), new RegExp(`^grid step ${String(step).replace('.', '\\.')} m$`));
    await page.keyboard.press('-');
    await page.keyboard.press('Home');
    await settle(page);
    assert.deepEqual(await projectAll(page, count), fitted);
    assert.equal(await page.evaluate(() => skeiloPage.gridStep()), stepAtFit);
    await page.keyboard.press('ArrowRight');
    await settle(page);
    assert.notDeepEqual(await projectAll(page, count), fitted);
    assert.equal(await page.textContent('#view-name'), 'Orthographic, turned');
    await page.close();
});

// WCAG's contrast of two colours "#rrggbb" or "rgb(r, g, b)".
function contrast(a, b) {
    const luminance = (rgb) => {
        const [r, g, b2] = rgb.map((v) => v / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
    };
    const [x, y] = [luminance(a), luminance(b)];
    return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

test('the evaluated line has its own marker, in a colour that stands out', async () => {
    const html = path.join(work, 'marker.html');
    tool(['--evaluated', '--html', html, EXAMPLE], { stdio: ['ignore', 'ignore', 'inherit'] });
    const { page } = await open(html);
    await showView(page, 'front');
    // Between keys the two lines part: each marker on its own line.
    await setSlider(page, 0.25);
    const [marker, other] = await page.evaluate(() => [skeiloPage.markerPosition(), skeiloPage.evaluatedMarkerPosition()]);
    assert.ok(Math.hypot(marker[0] - other[0], marker[1] - other[1]) > 10, `${marker} ${other}`);
    const image = decodePng(await page.screenshot());
    const fill = image.pixel(Math.round(other[0]), Math.round(other[1]));
    const background = image.pixel(5, Math.round(other[1]));
    const stage = await page.evaluate(() => {
        const r = document.getElementById('stage').getBoundingClientRect();
        return [r.left + 3, r.top + 3];
    });
    const stageColour = image.pixel(Math.round(stage[0]), Math.round(stage[1]));
    assert.ok(fill[0] - fill[2] >= 60, `marker fill ${fill}`);
    assert.ok(contrast(fill, stageColour) >= 3, `contrast ${contrast(fill, stageColour)} of ${fill} on ${stageColour}`);
    assert.notDeepEqual(fill, background);
    assert.match(await page.textContent('#legend'), /evaluated at that time/);
    await page.close();
});

// With --world the path in the scene is the page's path and the item's own
// path its second line, which the legend and the readout call by its name.
test('the own path beside the path in the scene is named in the legend and readout', async () => {
    const scene = path.resolve(__dirname, '../../examples/carousel.lws');
    const html = path.join(work, 'carousel.html');
    const world = tool(['--world', 'horse', '--html', html, scene]).trim().split('\n')
        .map((line) => line.split(' ').map(Number));
    const { page, seen } = await open(html);
    assert.deepEqual(seen.errors, []);
    const legend = await page.textContent('#legend');
    assert.match(legend, /own path/);
    assert.doesNotMatch(legend, /evaluated/);
    // At time 2 the carousel has turned half way: the horse is at (-2, 0.5, 0)
    // in the scene and at (2, 0.5, 0) by its own channels.
    await setSlider(page, 2);
    const readout = await page.textContent('#readout');
    const place = readout.match(/x (\S+)\s+y (\S+)\s+z (\S+)/);
    assert.ok(place, readout);
    // (The readout rounds to a thousandth of the path's size.)
    place.slice(1).map(Number).forEach((value, axis) => assert.ok(Math.abs(value - world[60][axis]) < 0.005, readout));
    const own = readout.match(/own path x (\S+)\s+y (\S+)\s+z (\S+)/);
    assert.ok(own, readout);
    assert.deepEqual(own.slice(1).map(Number), [2, 0.5, 0]);
    await page.close();
});

// A scene of null items, each [name, parent (index or -1), channels], the
// channels lists of [value, time] keys for X, Y and Z.
function writeScene(file, items, fps = 30) {
    const lines = ['LWSC', '5', '', 'FirstFrame 0', 'LastFrame 60', `FramesPerSecond ${fps}`, ''];
    items.forEach(([name, parent, channels], k) => {
        lines.push(`AddNullObject ${10000000 + k} ${name}`, 'ObjectMotion', 'NumChannels 3');
        channels.forEach((keys, number) => {
            lines.push(`Channel ${number}`, '{ Envelope', `  ${keys.length}`,
                       ...keys.map(([value, time]) => `  Key ${value} ${time} 3 0 0 0 0 0 0`),
                       '  Behaviors 1 1', '}');
        });
        if (parent >= 0) {
            lines.push(`ParentItem ${10000000 + parent}`);
        }
        lines.push('');
    });
    fs.writeFileSync(file, lines.join('\n'));
}

// A base that moves along X, an arm on it that rises, a hand on the arm
// whose name is markup, and nine more items each on its own line: twelve
// colours.
const HOSTILE = '<b>&amp;"hand"</script>';
function sceneItems() {
    const items = [
        ['Base', -1, [[[0, 0], [4, 2]], [[0, 0]], [[0, 0]]]],
        ['Arm', 0, [[[0, 0]], [[0, 0], [2, 2]], [[0, 0]]]],
        [HOSTILE, 1, [[[0, 0]], [[0, 0]], [[1, 0], [1, 2]]]],
    ];
    for (let k = 3; k < 12; k++) {
        items.push([`Item${k}`, -1, [[[0, 0], [4, 2]], [[k, 0]], [[-k, 0], [-k - 1, 2]]]]);
    }
    return items;
}

function worldOf(scene, item) {
    return tool(['--world', String(item + 1), scene]).trim().split('\n').map((line) => line.split(' ').map(Number));
}

test('the scene page: every item in its colour under its parent, markers, hover, hiding', async () => {
    const scene = path.join(work, 'scene.lws');
    const html = path.join(work, 'scene.html');
    const items = sceneItems();
    writeScene(scene, items);
    tool(['--html', html, '--scene', scene], { stdio: ['ignore', 'ignore', 'inherit'] });
    const { page, seen } = await open(html);
    assert.deepEqual(seen.errors, []);
    // The tree: each entry under its parent's, the names as text.
    const tree = await page.evaluate(() => Array.from(document.querySelectorAll('#items li.item'), (li) => {
        const parent = li.parentElement.closest('li.item');
        return [li.querySelector('.item-name').textContent,
                parent ? parent.querySelector('.item-name').textContent : null];
    }));
    assert.deepEqual(tree, items.map(([name, parent]) => [name, parent >= 0 ? items[parent][0] : null]));
    assert.equal(await page.$('#items b'), null);
    // Twelve colours, all different and each 3:1 or more on the stage.
    const swatches = await page.$$eval('#items .swatch', (all) => all.map((s) => getComputedStyle(s).backgroundColor));
    const rgb = swatches.map((text) => text.match(/\d+/g).slice(0, 3).map(Number));
    assert.equal(new Set(swatches).size, 12);
    rgb.forEach((colour) => assert.ok(contrast(colour, [0xfb, 0xfb, 0xf9]) >= 3, `${colour}`));
    // At a key time each marker is on its item's place as --world prints it.
    await showView(page, 'front');
    await setSlider(page, 1);
    for (const k of [0, 1, 2, 5]) {
        const world = worldOf(scene, k);
        const [marker, point] = await page.evaluate((k) => [skeiloPage.markerPosition(k), skeiloPage.project(30, k)], k);
        assert.ok(Math.hypot(marker[0] - point[0], marker[1] - point[1]) < 1e-6, `item ${k}`);
        // At frame 30 the base is at x 2 and the arm 1 up: the hand, 1
        // along Z on the arm, is at (2, 1, 1) in the scene.
        if (k === 2) {
            assert.deepEqual(world[30], [2, 1, 1]);
        }
    }
    // Hover names the item, even one whose name is markup.
    const spot = await page.evaluate(() => skeiloPage.project(45, 2));
    await page.mouse.move(spot[0], spot[1]);
    assert.equal(await page.textContent('#tip b'), HOSTILE);
    assert.match(await page.textContent('#tip'), /frame 45 \u00b7 time 1\.5 s/);
    await page.mouse.move(5, 5);
    // A hidden path leaves no pixel of its colour; shown, it has some.
    const pixelsOf = async (colour) => {
        const image = decodePng(await page.screenshot({ clip: await page.evaluate(() => {
            const r = document.getElementById('stage').getBoundingClientRect();
            return { x: r.left, y: r.top, width: r.width, height: r.height };
        }) }));
        let found = 0;
        for (let y = 0; y < image.height; y++) {
            for (let x = 0; x < image.width; x++) {
                found += near(image.pixel(x, y), colour, 8) ? 1 : 0;
            }
        }
        return found;
    };
    const colourOf = rgb[5];
    assert.ok(await pixelsOf(colourOf) > 20);
    await page.click('input[aria-label="Show Item5"]');
    await settle(page);
    assert.equal(await pixelsOf(colourOf), 0);
    await page.close();
});

test('the scene page draws with Canvas 2D where WebGL is off', async () => {
    const scene = path.join(work, 'scene.lws');
    const html = path.join(work, 'scene2d.html');
    writeScene(scene, sceneItems());
    tool(['--html', html, '--scene', scene], { stdio: ['ignore', 'ignore', 'inherit'] });
    const plain = await launch(['--disable-webgl']);
    try {
        const { page, seen } = await open(html, plain.context);
        assert.deepEqual(seen.errors, []);
        assert.equal(await page.evaluate(() => skeiloPage.renderer), '2d');
        await showView(page, 'front');
        const [a, b] = await page.evaluate(() => [skeiloPage.project(10, 0), skeiloPage.project(50, 0)]);
        const image = decodePng(await page.screenshot());
        assert.ok(colourNear(image, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, isPathColour, 1), 'the base drawn');
    } finally {
        await plain.close();
    }
});

// 50 items of 10,000 frames each: 500,000 points.
test('a scene of 50 items with 10,000 frames each opens and draws', async (t) => {
    const scene = path.join(work, 'big.lws');
    const html = path.join(work, 'big.html');
    const items = [];
    for (let k = 0; k < 50; k++) {
        items.push([`Item${k}`, k % 5 === 0 ? -1 : k - 1, [[[0, 0], [k, 9999 / 30]], [[k, 0], [0, 9999 / 30]], [[0, 0]]]]);
    }
    writeScene(scene, items);
    tool(['--html', html, '--scene', scene], { stdio: ['ignore', 'ignore', 'inherit'] });
    const { page, seen } = await open(html);
    assert.deepEqual(seen.errors, []);
    assert.equal(await page.$$eval('#items li.item', (all) => all.length), 50);
    const frames = [];
    for (let i = 0; i < 5; i++) {
        frames.push(await page.evaluate(() => skeiloPage.drawFrame()));
    }
    const frameMs = frames.reduce((a, b) => a + b, 0) / frames.length;
    t.diagnostic(`50 x 10000 frames: ${fs.statSync(html).size} bytes, load ${seen.loadMs} ms, drawing ${frameMs.toFixed(1)} ms`);
    assert.ok(frameMs < 200, `drawing a frame takes ${frameMs} ms`);
    await setSlider(page, 5000 / 30);
    const [marker, point] = await page.evaluate(() => [skeiloPage.markerPosition(49), skeiloPage.project(5000, 49)]);
    assert.ok(Math.hypot(marker[0] - point[0], marker[1] - point[1]) < 1e-6);
    await page.close();
});
