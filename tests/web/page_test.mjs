// The page as a viewer meets it, in Debian's Chromium headless through playwright-core (never a
// browser of its own): scripts/test-web serves a build and runs this once per show folder.
//   node page_test.mjs show|missing-music URL OUT_DIR [ROW...]
// show: starts the show with a click, and at each ROW holds the picture, reads the row drawn and
//   takes a screenshot (OUT_DIR/shot-N.png, N from 0); at the second, presses Right twice and
//   Left twice, with a screenshot after each pair (shot-right.png, shot-left.png); checks that
//   the row advances with the music, F and a double-click give full screen, takes one more
//   screenshot (shot-tall.png) in a 1000x800 window,
//   measures the frames while the pictures load, the first frame, the frame times and the
//   picture-minus-sound offset, then presses Escape and checks that the show ends and the page
//   offers to play again.
// missing-music: the show has no MP3: "failed to open tune" on the console, and the show runs on
//   its silent clock.
// Prints one JSON object (rows drawn, figures) on stdout; exits 1, saying why, on a failed check.
import { chromium } from 'playwright-core';

const [mode, url, outDir, ...rowArgs] = process.argv.slice(2);
const rows = rowArgs.map(Number);
const rowsPerSecond = 20;
const showEndRow = 480;  // tests/web/show_timeline.txt ends at bar 6
const result = { mode };
const consoleLines = [];

function fail(why) {
  console.error(`FAILED (${mode}): ${why}`);
  console.error(`console of the page:\n  ${consoleLines.join('\n  ')}`);
  process.exit(1);
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push(`page error: ${error.message}`));
  // The page's own frame callbacks are timed from its start (wrapped before its scripts run)
  // while its pictures load: how long each took and how far apart they came. The gap after the
  // very first frame, the page's first presentation (170-200 ms here, whether the pictures were
  // decoded in the frames or on the worker), is left out.
  await page.addInitScript(() => {
    window.loadingFrames = [];
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((now) => {
      const loading = typeof Module !== 'undefined' && Module.calledRun && Module._page_pictures_loaded() < 17;
      const start = performance.now();
      callback(now);
      if (loading) window.loadingFrames.push({ now, ms: performance.now() - start });
    });
  });
  const loadStart = Date.now();
  await page.goto(url);
  // Conditions, not times: a loaded machine only makes these waits longer.
  const long = { timeout: 300000, polling: 50 };
  // The exports exist before the WebAssembly does; calledRun says the program has started.
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun &&
                                   Module._page_pictures_loaded() === 17, null, long)
    .catch(() => fail('the pictures never finished loading'));
  result.load_seconds = (Date.now() - loadStart) / 1000;
  result.frames_while_loading = await page.evaluate(() => {
    const frames = window.loadingFrames;
    return {
      count: frames.length,
      longest_callback_ms: Math.max(0, ...frames.map((f) => f.ms)),
      longest_interval_ms: Math.max(0, ...frames.slice(2).map((f, i) => f.now - frames[i + 1].now)),
    };
  });
  const prompt = await page.textContent('#prompt');
  if (prompt !== 'click to start') fail(`the page says "${prompt}", not "click to start"`);

  await page.click('#overlay');
  await page.waitForFunction(() => Module._page_first_frame_ms() >= 0, null, long)
    .catch(() => fail('no frame was drawn after the click'));
  result.first_frame_ms = await page.evaluate(() => Module._page_first_frame_ms());

  // The row follows the clock: over at least two seconds of the page's own clock it advances at
  // 20 rows a second, within a tenth. Both ends are read at the same point of an animation frame,
  // so that the time since the row was drawn is the same at each (on a loaded machine a frame may
  // come 100 ms or more after the one before).
  await page.waitForFunction(() => Module._page_last_row() > 2, null, long)
    .catch(() => fail('the row does not advance'));
  result.rows_per_second = await page.evaluate(() => new Promise((resolve) => {
    let first = null;
    const step = (now) => {
      const row = Module._page_last_row();
      if (first === null) first = { row, now };
      if (now - first.now < 2000) requestAnimationFrame(step);
      else resolve((row - first.row) / ((now - first.now) / 1000));
    };
    requestAnimationFrame(step);
  }));
  if (Math.abs(result.rows_per_second - rowsPerSecond) > rowsPerSecond / 10) {
    fail(`the row advanced at ${result.rows_per_second.toFixed(2)} rows a second, not ${rowsPerSecond}`);
  }

  // Frame times over two seconds of animation frames, and the picture's time against the
  // music heard at the same moment.
  const measureFrames = () => page.evaluate(() => new Promise((resolve) => {
    const times = [];
    const offsets = [];
    const step = (now) => {
      times.push(now);
      offsets.push(Module._page_last_row() / 20 - Module._page_music_seconds());
      if (now - times[0] < 2000) requestAnimationFrame(step);
      else {
        const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
        resolve({
          count: gaps.length,
          median_ms: gaps[Math.floor(gaps.length / 2)],
          p95_ms: gaps[Math.floor(gaps.length * 0.95)],
          picture_minus_sound_ms: 1000 * offsets.reduce((a, b) => a + b, 0) / offsets.length,
        });
      }
    };
    requestAnimationFrame(step);
  }));

  // F asks for full screen and leaves it again; so does a double-click. The window is its own size
  // again before anything is compared.
  const fullScreen = (on) => page.waitForFunction((o) => (document.fullscreenElement !== null) === o &&
                                                        (o || window.innerWidth === 1280 && window.innerHeight === 720),
                                                  on, long);
  const checkFullScreen = async () => {
    for (const ask of [() => page.keyboard.press('f'), () => page.dblclick('#canvas')]) {
      await ask();
      await fullScreen(true).catch(() => fail('no full screen on F or a double-click'));
      await page.keyboard.press('f');
      await fullScreen(false).catch(() => fail('F does not leave full screen'));
    }
  };

  if (mode === 'missing-music') {
    if (!consoleLines.includes('failed to open tune')) fail('no "failed to open tune" on the console');
  } else {
    if (consoleLines.some((line) => line.startsWith('failed to'))) fail('a "failed to" message with the music there');
    result.shots = [];
    for (const [index, row] of rows.entries()) {
      await page.waitForFunction((r) => Module._page_last_row() >= r, row, long)
        .catch(() => fail(`row ${row} was never reached`));
      await page.evaluate(() => Module._page_freeze(1));
      const drawn = await page.evaluate(() => Module._page_last_row());
      await page.screenshot({ path: `${outDir}/shot-${index}.png`, clip: { x: 0, y: 0, width: 1280, height: 720 } });
      result.shots.push(drawn);
      await page.evaluate(() => Module._page_freeze(0));
      // Between the first two rows, which lie seconds apart.
      if (index === 0) {
        result.frames = await measureFrames();
        await checkFullScreen();
      }
      // At the second row, the figure's scene: two Rights put on another skin, two Lefts take it off.
      if (index === 1) {
        for (const [key, name] of [['ArrowRight', 'right'], ['ArrowLeft', 'left']]) {
          await page.keyboard.press(key);
          await page.keyboard.press(key);
          // A frame begun after both keys were taken: the row read before them may already have
          // been passed by a frame drawn between that read and the keys.
          const pressed = await page.evaluate(() => Module._page_last_row());
          await page.waitForFunction((r) => Module._page_last_row() > r, pressed, long);
          await page.evaluate(() => Module._page_freeze(1));
          await page.screenshot({ path: `${outDir}/shot-${name}.png`, clip: { x: 0, y: 0, width: 1280, height: 720 } });
          await page.evaluate(() => Module._page_freeze(0));
        }
      }
    }
    if (!result.frames) {
      result.frames = await measureFrames();
      await checkFullScreen();
    }
    // A window taller than 16:9: the canvas fills it and the picture keeps its letterbox.
    await page.setViewportSize({ width: 1000, height: 800 });
    const resized = await page.evaluate(() => Module._page_last_row());
    await page.waitForFunction((r) => Module._page_last_row() > r + 1, resized, long);
    await page.evaluate(() => Module._page_freeze(1));
    result.tall = await page.evaluate(() => Module._page_last_row());
    await page.screenshot({ path: `${outDir}/shot-tall.png`, clip: { x: 0, y: 0, width: 1000, height: 800 } });
    await page.evaluate(() => Module._page_freeze(0));
    // Escape must be what ends the show, before the show's own end.
    const playing = await page.evaluate((end) => Module._page_playing() === 1 && Module._page_last_row() < end - 20, showEndRow);
    if (!playing) fail('the show was about to end by itself before Escape could be tested');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !Module._page_playing() &&
                                     !document.getElementById('overlay').classList.contains('hidden'), null, long)
      .catch(() => fail('Escape did not end the show'));
    const again = await page.textContent('#prompt');
    if (again !== 'click to play again') fail(`after the end the page says "${again}"`);
  }
  console.log(JSON.stringify(result));
} finally {
  await browser.close();
}
