// The browsers the page test drives, behind one small interface, so that every check runs the
// same in both: Debian's Chromium headless through playwright-core, and Debian's Firefox ESR through
// puppeteer-core over WebDriver BiDi (on the display and the sound server scripts/test-web starts
// for it: Firefox has WebGL and a running audio context here only with both). Never a browser of a
// driver's own.
//   const browser = await launchBrowser('chromium' | 'firefox');
//   const page = await browser.newPage({ width, height, touch });  // touch: a phone, 3 device pixels a pixel
// A page: goto, evaluate(fn, arg), waitFor(fn, arg) (polls until fn(arg) is true, without a time
// limit of its own: the callers' waits are for conditions), click, dblclick, press, screenshot,
// resize, text, onConsole, onFailedRequest, initScript, hide and show (another page in front, or
// the page's visibility emulated where the browser keeps a page in the background visible).
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                      '--disable-component-update', '--disable-sync'];
const patience = { timeout: 0, polling: 50 };

// Headless Chromium keeps a page visible whatever is in front of it, so hiding it is emulated as
// the browser treats a hidden page: document.hidden and visibilitychange, no animation frames, and
// intervals at most once a second. Installed before the page's scripts.
function emulateVisibility() {
  let hidden = false;
  const held = [];
  const request = window.requestAnimationFrame.bind(window);
  const setIntervalOf = window.setInterval.bind(window);
  Object.defineProperty(document, 'hidden', { get: () => hidden, configurable: true });
  Object.defineProperty(document, 'visibilityState', { get: () => (hidden ? 'hidden' : 'visible'), configurable: true });
  window.requestAnimationFrame = (callback) => {
    if (!hidden) return request(callback);
    held.push(callback);
    return 0;
  };
  window.setInterval = (callback, ms, ...rest) => {
    let last = 0;
    return setIntervalOf(() => {
      const now = performance.now();
      if (hidden && now - last < 1000) return;
      last = now;
      callback(...rest);
    }, ms);
  };
  window.emulatedVisibility = (visible) => {
    hidden = !visible;
    document.dispatchEvent(new Event('visibilitychange'));
    if (visible) held.splice(0).forEach((callback) => request(callback));
  };
}

// The page's console and its failed requests, which both drivers report alike.
function listeners(page) {
  return {
    onConsole: (callback) => {
      page.on('console', (message) => callback(message.text()));
      page.on('pageerror', (error) => callback(`page error: ${error.message}`));
    },
    onFailedRequest: (callback) => {
      page.on('requestfailed', (request) => callback(`${request.url()}: ${request.failure()?.errorText}`));
      page.on('response', (response) => { if (response.status() >= 400) callback(`${response.url()}: ${response.status()}`); });
    },
  };
}

async function launchChromium() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs });
  return {
    name: 'chromium',
    close: () => browser.close(),
    newPage: async ({ width, height, touch = false }) => {
      const context = await browser.newContext({
        viewport: { width, height }, deviceScaleFactor: touch ? 3 : 1, isMobile: touch, hasTouch: touch,
      });
      const page = await context.newPage();
      await page.addInitScript(emulateVisibility);
      let session = null;
      return {
        raw: page,
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg) => page.waitForFunction(fn, arg, patience),
        click: (selector) => page.click(selector),
        dblclick: (selector) => page.dblclick(selector),
        tap: (selector) => page.tap(selector),
        press: (key) => page.keyboard.press(key),
        screenshot: (path, clip) => page.screenshot({ path, clip }),
        resize: (w, h) => page.setViewportSize({ width: w, height: h }),
        text: (selector) => page.textContent(selector),
        ...listeners(page),
        initScript: (fn) => page.addInitScript(fn),
        hide: () => page.evaluate(() => window.emulatedVisibility(false)),
        show: () => page.evaluate(() => window.emulatedVisibility(true)),
        // Raw touch points, which playwright's own touch API has no press and hold for.
        touch: async (type, points) => {
          session ??= await context.newCDPSession(page);
          await session.send('Input.dispatchTouchEvent', { type, touchPoints: points });
        },
      };
    },
  };
}

// Firefox ESR here sometimes stops a page for good as its sound starts: the page's thread waits
// on a lock that the audio graph's thread waits on too (seen with gdb), and nothing answers any
// more. A page that does not answer for half a minute ends the run with status 3, which
// scripts/test-web takes as that hang and runs once more.
const hungStatus = 3;
function watchFirefoxPage(page) {
  const timer = setInterval(async () => {
    let limit = 0;
    const none = new Promise((resolve) => { limit = setTimeout(() => resolve('none'), 30000); });
    const answer = await Promise.race([page.evaluate(() => 1).catch(() => 1), none]);
    clearTimeout(limit);
    if (answer === 'none' && !page.isClosed()) {
      console.error('the page stopped answering (the browser hung)');
      process.exit(hungStatus);
    }
  }, 10000);
  timer.unref();
  page.once('close', () => clearInterval(timer));
}

async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: '/usr/bin/firefox-esr', headless: false,
    protocolTimeout: 0,  // the test's own waits have their limits, and the watchdog below
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'toolkit.telemetry.reportingpolicy.firstRun': false,
      'dom.disable_open_during_load': false,
    },
  });
  return {
    name: 'firefox',
    close: () => browser.close(),
    newPage: async ({ width, height }) => {
      const page = await browser.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      watchFirefoxPage(page);
      let other = null;
      return {
        raw: page,
        goto: (url) => page.goto(url),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg) => page.waitForFunction(fn, patience, arg),
        click: (selector) => page.click(selector),
        dblclick: (selector) => page.click(selector, { count: 2 }),
        press: (key) => page.keyboard.press(key),
        screenshot: (path, clip) => page.screenshot({ path, clip }),
        resize: (w, h) => page.setViewport({ width: w, height: h, deviceScaleFactor: 1 }),
        text: (selector) => page.$eval(selector, (element) => element.textContent),
        ...listeners(page),
        initScript: (fn) => page.evaluateOnNewDocument(fn),
        // A tab in front hides this one, as a viewer's does.
        hide: async () => {
          other = await browser.newPage();
          await other.bringToFront();
        },
        show: async () => {
          await page.bringToFront();
          await other.close();
          other = null;
        },
      };
    },
  };
}

export function launchBrowser(name) {
  if (name === 'chromium') return launchChromium();
  if (name === 'firefox') return launchFirefox();
  throw new Error(`no browser "${name}": chromium or firefox`);
}
