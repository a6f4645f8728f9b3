// The page as a viewer meets it, in Debian's Chromium or Firefox ESR (tests/web/browsers.mjs):
// scripts/test-web serves a build and runs this once per show folder and browser.
//   node page_test.mjs MODE BROWSER URL OUT_DIR [ROW...]
// show: the download's percentage rises to 100 and no request of the page fails (its favicon
//   too); starts the show with a click, checks that the row advances with the music, hides the
//   page for four seconds of music and checks the music's buffers for a gap or an overlap and the
//   picture for catching up; at each ROW holds the picture, reads the row drawn and takes a
//   screenshot (OUT_DIR/shot-N.png, N from 0); at the second, presses Right twice and Left twice,
//   with a screenshot after each pair (shot-right.png, shot-left.png); checks that F and a
//   double-click give full screen, takes a screenshot in a 1000x800 window (shot-tall.png) and one
//   in a 1600x700 window, pillars and all (shot-wide.png); measures the frames while the pictures
//   load, the first frame, the frame times and the picture-minus-sound offset; then presses
//   Escape and checks that the show ends and the page offers to play again, without the bar.
//   With pictures missing or broken, each is noted once on the page and on the console.
// missing-music: the show has no MP3: "failed to open tune" on the console, and the show runs on
//   its silent clock.
// failures: URL holds one page folder per case (see cases below) and whole/, the page intact:
//   each case must end in its sentence on the page; the sentence and how long it took are printed.
// touch (Chromium's phone emulation, 390x844 at 3 device pixels a pixel): "tap to start", a tap
//   starts, a double tap neither zooms nor asks for full screen, the canvas follows a rotation to
//   landscape (shot-phone-landscape.png) and back (shot-phone-portrait.png), a long press ends the
//   show, and after a tap to play again, so does a two-finger tap.
// Prints one JSON object (rows drawn, figures) on stdout; exits 1, saying why, on a failed check.
import { launchBrowser } from './browsers.mjs';

const [mode, browserName, url, outDir, ...rowArgs] = process.argv.slice(2);
const rows = rowArgs.map(Number);
const rowsPerSecond = 20;
const showEndRow = 480;  // tests/web/show_timeline.txt ends at bar 6
const pictureCount = 17;
const result = { mode, browser: browserName };
const consoleLines = [];

function fail(why) {
  console.error(`FAILED (${mode}, ${browserName}): ${why}`);
  console.error(`console of the page:\n  ${consoleLines.join('\n  ')}`);
  process.exit(1);
}

// Conditions, not times: a loaded machine only makes these waits longer. The limit stops a page
// that never gets there.
async function within(promise, why) {
  let timer = 0;
  try {
    await Promise.race([promise, new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('not within 300 s')), 300000);
    })]);
  } catch (error) {
    fail(`${why} (${error.message})`);
  } finally {
    clearTimeout(timer);
  }
}


let browser = null;

async function openPage(options) {
  const page = await browser.newPage(options);
  page.onConsole((text) => consoleLines.push(text));
  return page;
}

// The program has started and its pictures are in.
const pageReady = (page) => within(page.waitFor((count) => typeof Module !== 'undefined' && Module.calledRun &&
                                                            Module._page_pictures_loaded() === count, pictureCount),
                                   'the pictures never finished loading');
const frameAfter = async (page) => {
  const row = await page.evaluate(() => Module._page_last_row());
  await within(page.waitFor((r) => Module._page_last_row() > r, row), 'no frame was drawn');
};
const screenshot = async (page, path, width, height) => {
  await page.evaluate(() => Module._page_freeze(1));
  const drawn = await page.evaluate(() => Module._page_last_row());
  await page.screenshot(`${outDir}/${path}`, { x: 0, y: 0, width, height });
  await page.evaluate(() => Module._page_freeze(0));
  return drawn;
};

async function checkShow() {
  const page = await openPage({ width: 1280, height: 720 });
  const failedRequests = [];
  page.onFailedRequest((what) => failedRequests.push(what));
  // The page's own frame callbacks are timed from its start (wrapped before its scripts run)
  // while its pictures load: how long each took and how far apart they came. The gap after the
  // very first frame, the page's first presentation (170-200 ms here, whether the pictures were
  // decoded in the frames or on the worker), is left out. The percentages shown are kept.
  await page.initScript(() => {
    window.loadingFrames = [];
    const request = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => request((now) => {
      const loading = typeof Module !== 'undefined' && Module.calledRun && Module._page_pictures_loaded() < 17;
      const start = performance.now();
      callback(now);
      if (loading) window.loadingFrames.push({ now, ms: performance.now() - start });
    });
    window.percentages = [];
    document.addEventListener('DOMContentLoaded', () => {
      const percent = document.getElementById('percent');
      new MutationObserver(() => window.percentages.push(percent.textContent))
        .observe(percent, { childList: true, characterData: true, subtree: true });
    });
  });
  const loadStart = Date.now();
  await page.goto(url);
  await pageReady(page);
  result.load_seconds = (Date.now() - loadStart) / 1000;
  result.frames_while_loading = await page.evaluate(() => {
    const frames = window.loadingFrames;
    return {
      count: frames.length,
      longest_callback_ms: Math.max(0, ...frames.map((f) => f.ms)),
      longest_interval_ms: Math.max(0, ...frames.slice(2).map((f, i) => f.now - frames[i + 1].now)),
    };
  });
  const prompt = await page.text('#prompt');
  if (prompt !== 'click to start') fail(`the page says "${prompt}", not "click to start"`);
  // The download's percentage and then the pictures': each rises to 100, never back.
  const percentages = await page.evaluate(() => window.percentages.map((text) => parseInt(text, 10)));
  const download = percentages.slice(0, percentages.indexOf(100) + 1);
  result.percentages_shown = percentages.length;
  if (percentages.at(-1) !== 100 || !download.includes(100) ||
      download.some((p, i) => i > 0 && p < download[i - 1]) || new Set(download).size < 3) {
    fail(`the percentages shown while loading: ${percentages.join(' ')}`);
  }

  await page.click('#overlay');
  await within(page.waitFor(() => Module._page_first_frame_ms() >= 0), 'no frame was drawn after the click');
  result.first_frame_ms = await page.evaluate(() => Module._page_first_frame_ms());

  // The row follows the clock: over at least two seconds of the page's own clock it advances at
  // 20 rows a second, within a tenth. Both ends are read at the same point of an animation frame,
  // so that the time since the row was drawn is the same at each (on a loaded machine a frame may
  // come 100 ms or more after the one before).
  await within(page.waitFor(() => Module._page_last_row() > 2), 'the row does not advance');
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

  if (mode === 'missing-music') {
    if (!consoleLines.includes('failed to open tune')) fail('no "failed to open tune" on the console');
    return;
  }
  if (consoleLines.some((line) => line.startsWith('failed to'))) fail('a "failed to" message with the music there');
  await checkHidden(page);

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
  const fullScreen = (on) => page.waitFor((o) => (document.fullscreenElement !== null) === o &&
                                                 (o || window.innerWidth === 1280 && window.innerHeight === 720), on);
  const checkFullScreen = async () => {
    for (const ask of [() => page.press('f'), () => page.dblclick('#canvas')]) {
      await ask();
      await within(fullScreen(true), 'no full screen on F or a double-click');
      await page.press('f');
      await within(fullScreen(false), 'F does not leave full screen');
    }
  };

  result.shots = [];
  for (const [index, row] of rows.entries()) {
    await within(page.waitFor((r) => Module._page_last_row() >= r, row), `row ${row} was never reached`);
    result.shots.push(await screenshot(page, `shot-${index}.png`, 1280, 720));
    // Between the first two rows, which lie seconds apart.
    if (index === 0) {
      result.frames = await measureFrames();
      await checkFullScreen();
    }
    // At the second row, the figure's scene: two Rights put on another skin, two Lefts take it off.
    if (index === 1) {
      for (const [key, name] of [['ArrowRight', 'right'], ['ArrowLeft', 'left']]) {
        await page.press(key);
        await page.press(key);
        // A frame begun after both keys were taken: the row read before them may already have
        // been passed by a frame drawn between that read and the keys.
        await frameAfter(page);
        await screenshot(page, `shot-${name}.png`, 1280, 720);
      }
    }
  }
  if (!result.frames) {
    result.frames = await measureFrames();
    await checkFullScreen();
  }
  // A window taller than 16:9: the canvas fills it and the picture keeps its letterbox; a wider
  // one: the canvas in the middle, black pillars beside it.
  for (const [name, width, height] of [['tall', 1000, 800], ['wide', 1600, 700]]) {
    await page.resize(width, height);
    await within(page.waitFor((size) => canvas.width === size, width === 1600 ? 1244 : width), 'the canvas did not follow the window');
    await frameAfter(page);
    result[name] = await screenshot(page, `shot-${name}.png`, width, height);
  }
  await page.resize(1280, 720);
  await checkPictureNotes(page);
  // Escape must be what ends the show, before the show's own end.
  const playing = await page.evaluate((end) => Module._page_playing() === 1 && Module._page_last_row() < end - 20, showEndRow);
  if (!playing) fail('the show was about to end by itself before Escape could be tested');
  await page.press('Escape');
  await within(page.waitFor(() => !Module._page_playing() && !document.getElementById('overlay').classList.contains('hidden')),
               'Escape did not end the show');
  await checkEndScreen(page, 'click');
  if (failedRequests.length > 0) fail(`requests of the page failed: ${failedRequests.join(', ')}`);
}

// "the end", the offer to play again, and no bar or percentage under them.
async function checkEndScreen(page, verb) {
  const status = await page.text('#status');
  const again = await page.text('#prompt');
  if (status !== 'the end' || again !== `${verb} to play again`) fail(`after the end the page says "${status}", "${again}"`);
  const shown = await page.evaluate(() => ['bar', 'percent'].filter((id) => document.getElementById(id).offsetParent !== null));
  if (shown.length > 0) fail(`the end screen shows ${shown.join(' and ')}`);
}

// Each picture that keeps its placeholder is noted once on the page and once on the console.
async function checkPictureNotes(page) {
  const notes = await page.evaluate(() => Array.from(document.querySelectorAll('#notes div'), (div) => div.textContent));
  const logged = consoleLines.filter((line) => line.startsWith('picture '));
  result.picture_notes = notes;
  if (notes.length !== logged.length || new Set(notes).size !== notes.length || new Set(logged).size !== logged.length) {
    fail(`the notes on the page (${notes.join(' | ')}) and the console (${logged.join(' | ')}) differ or repeat`);
  }
}

// Hidden for four seconds of music (another page in front, or emulated), the music's buffers follow
// one another exactly (no gap, no overlap), each scheduled before its time; back in front, the next
// frame draws the row the music has reached.
async function checkHidden(page) {
  const before = await page.evaluate(() => Module._page_music_seconds());
  await page.hide();
  await within(page.waitFor((t) => Module._page_music_seconds() >= t + 4 && document.hidden, before),
               'the music stopped while the page was hidden');
  await page.show();
  await frameAfter(page);
  const report = await page.evaluate(() => {
    const log = Module.zeppelundAudio.log;
    let gaps = 0, overlaps = 0, late = 0;
    for (let i = 1; i < log.length; i++) {
      const step = log[i].at - log[i - 1].end;
      if (step > 1e-6) gaps++;
      if (step < -1e-6) overlaps++;
    }
    for (const buffer of log) if (buffer.at <= buffer.scheduled) late++;
    const seconds = log.length > 0 ? log.at(-1).end - log[0].at : 0;
    return { buffers: log.length, seconds_scheduled: seconds, gaps, overlaps, late,
             picture_minus_sound_ms: 1000 * (Module._page_last_row() / 20 - Module._page_music_seconds()) };
  });
  result.hidden = { music_seconds: await page.evaluate(() => Module._page_music_seconds()) - before, ...report };
  if (report.gaps > 0 || report.overlaps > 0 || report.late > 0) fail(`the music's buffers while hidden: ${JSON.stringify(report)}`);
  if (Math.abs(report.picture_minus_sound_ms) > 100) fail(`after the return the picture is ${report.picture_minus_sound_ms} ms off the sound`);
}

async function checkFailures() {
  // Each case: the page folder, a script run before the page's own (the browser as it would be), the
  // sentence expected.
  const cases = [
    { name: 'data-missing', sentence: /^zeppelund\.data is missing on the web server \(HTTP 404\)\./ },
    { name: 'data-cut', sentence: /^zeppelund\.data arrived cut short \(\d+ of \d+ bytes\)\./ },
    { name: 'data-changed', sentence: /^zeppelund\.data is not the file this page was built with \(its digest differs\)\./ },
    { name: 'wasm-cut', sentence: /^zeppelund\.wasm arrived cut short/ },
    { name: 'decoder-missing', sentence: /^zeppelund-decoder\.js is missing on the web server/ },
    { name: 'list-missing', sentence: /^zeppelund-files\.json is missing on the web server/ },
    {
      name: 'decoder-does-not-start', folder: 'whole', sentence: /^The pictures' decoder \(zeppelund-decoder\.js\) did not start/,
      // The decoder's script goes missing after the page checked it: the worker does not start.
      before: () => {
        const RealWorker = window.Worker;
        window.Worker = class extends RealWorker { constructor(_, options) { super('no-such-decoder.js', options); } };
      },
    },
    {
      name: 'no-webgl', folder: 'whole', sentence: /^This browser gives the page no WebGL/,
      before: () => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
        };
      },
    },
  ];
  result.failures = [];
  for (const { name, folder = name, before, sentence } of cases) {
    const page = await openPage({ width: 1280, height: 720 });
    if (before) await page.initScript(before);
    const start = Date.now();
    await page.goto(`${url}${folder}/`);
    await within(page.waitFor(() => document.getElementById('overlay').classList.contains('failed')),
                 `${name}: no sentence on the page`);
    const said = await page.text('#status');
    result.failures.push({ case: name, ms: Date.now() - start, said });
    if (!sentence.test(said)) fail(`${name}: the page says "${said}"`);
    await page.raw.close();
  }

  // An audio context that never runs (a browser without a sound device): the show plays silent
  // on the page's clock, the page says so, the console says what the program says.
  const page = await openPage({ width: 1280, height: 720 });
  await page.initScript(() => {
    const RealContext = window.AudioContext;
    window.AudioContext = class extends RealContext {
      constructor(options) { super(options); super.suspend(); }
      resume() { return new Promise(() => {}); }
    };
  });
  await page.goto(`${url}whole/`);
  await pageReady(page);
  await page.click('#overlay');
  const start = Date.now();
  await within(page.waitFor(() => !document.getElementById('notice').classList.contains('hidden')), 'no word of the silence');
  const said = await page.text('#notice');
  result.failures.push({ case: 'audio does not run', ms: Date.now() - start, said });
  if (!/^No sound: /.test(said)) fail(`without sound the page says "${said}"`);
  if (!consoleLines.includes('failed to init bass')) fail('no "failed to init bass" on the console');
  const row = await page.evaluate(() => Module._page_last_row());
  await within(page.waitFor((r) => Module._page_last_row() >= r + 20, row), 'the show does not play on without sound');
}

async function checkTouch() {
  const page = await openPage({ width: 390, height: 844, touch: true });
  await page.goto(url);
  await pageReady(page);
  const prompt = await page.text('#prompt');
  if (prompt !== 'tap to start') fail(`on a touch screen the page says "${prompt}"`);
  await page.tap('#overlay');
  await within(page.waitFor(() => Module._page_first_frame_ms() >= 0), 'a tap did not start the show');
  // Two quick taps: no zoom, no full screen, the show goes on.
  await page.tap('#canvas');
  await page.tap('#canvas');
  await frameAfter(page);
  const afterTaps = await page.evaluate(() => ({ full: document.fullscreenElement !== null, scale: visualViewport.scale,
                                                 playing: Module._page_playing() }));
  if (afterTaps.full || afterTaps.scale !== 1 || !afterTaps.playing) fail(`after a double tap: ${JSON.stringify(afterTaps)}`);
  // A rotation to landscape and back: the canvas follows, the page is not zoomed.
  result.rotation = [];
  for (const [name, width, height, canvasWidth, canvasHeight] of [['landscape', 844, 390, 2079, 1170],
                                                                   ['portrait', 390, 844, 1170, 2532]]) {
    await page.resize(width, height);
    await within(page.waitFor(([w, h]) => canvas.width === w && canvas.height === h && visualViewport.scale === 1,
                              [canvasWidth, canvasHeight]), `the canvas did not follow the rotation to ${name}`);
    await frameAfter(page);
    const row = await screenshot(page, `shot-phone-${name}.png`, width, height);
    result.rotation.push(await page.evaluate((r) => ({ row: r, canvas: `${canvas.width}x${canvas.height}`,
                                                       scale: visualViewport.scale, window: `${innerWidth}x${innerHeight}` }), row));
  }
  // A long press ends the show; a tap plays it again; two fingers end it.
  await page.touch('touchStart', [{ x: 195, y: 400 }]);
  await within(page.waitFor(() => !Module._page_playing()), 'a long press did not end the show');
  await page.touch('touchEnd', []);
  await checkEndScreen(page, 'tap');
  await page.tap('#overlay');
  await within(page.waitFor(() => Module._page_playing() === 1 && Module._page_last_row() > 1), 'a tap did not play again');
  await page.touch('touchStart', [{ x: 150, y: 400, id: 0 }, { x: 250, y: 400, id: 1 }]);
  await page.touch('touchEnd', []);
  await within(page.waitFor(() => !Module._page_playing()), 'a two-finger tap did not end the show');
}

browser = await launchBrowser(browserName);
try {
  if (mode === 'failures') await checkFailures();
  else if (mode === 'touch') await checkTouch();
  else await checkShow();
  console.log(JSON.stringify(result));
} finally {
  await browser.close();
}
