// The page driven the same way in the three browser engines its users have,
// all from Debian's packages: Chromium (Playwright), Firefox ESR (Puppeteer
// over WebDriver BiDi) and WebKitGTK's MiniBrowser (Selenium through
// WebKitWebDriver, under Xvfb). Each engine gives pages with the same few
// operations; the cases and the benchmark are written once against them.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { createRequire } from 'node:module';
import path from 'node:path';
import { launch as launchChromium, openPage as openChromiumPage, root, scratch } from './browser.mjs';

const require = createRequire(path.join(root, 'ui/web/package.json'));

export const allEngines = ['chromium', 'firefox', 'webkit'];

/// The engines to run: QUILLANE_ENGINES (comma-separated) where it is set, else `defaults`.
export function engineNames(defaults = allEngines) {
  const names = process.env.QUILLANE_ENGINES?.split(',').filter(Boolean) ?? defaults;
  for (const name of names) if (!allEngines.includes(name)) throw new Error(`Unknown engine ${name}`);
  return names;
}

export const firefoxPath = process.env.QUILLANE_FIREFOX ?? '/usr/bin/firefox-esr';
export const miniBrowserPath = process.env.QUILLANE_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const defaultViewport = { width: 800, height: 900 };

/// Starts one browser of engine `name`. Gives {name, open(url, options), close()};
/// `open` gives a page with evaluate, click, press, setFile, screenshot and close.
/// options: viewport, and beforePage (a function run before the page's own
/// scripts, where the engine's driver can: not in WebKit's).
export async function launchEngine(name) {
  switch (name) {
    case 'chromium': return launchPlaywrightChromium();
    case 'firefox': return launchFirefox();
    case 'webkit': return launchWebKit();
    default: throw new Error(`Unknown engine ${name}`);
  }
}

async function launchPlaywrightChromium() {
  const browser = await launchChromium();
  return {
    name: 'chromium',
    version: browser.version(),
    runsBeforePage: true,
    async open(url, { viewport = defaultViewport, beforePage } = {}) {
      // A browser that only reads files, as Firefox and Safari are: the page offers downloads.
      const { page, context } = await openChromiumPage(browser, url, { viewport, beforePage });
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        click: (selector) => page.click(selector),
        press: (keys) => page.keyboard.press(keys),
        setFile: (selector, file) => page.setInputFiles(selector, file),
        screenshot: async (file) => { await page.evaluate(painted); await page.screenshot({ path: file }); },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function launchFirefox() {
  const puppeteer = require('puppeteer-core');
  const downloadsFolder = scratch();
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath, headless: true,
    // Whatever the page offers is saved in a scratch folder, never asked
    // about, and the downloads panel does not take the focus from the page.
    extraPrefsFirefox: {
      'browser.download.alwaysOpenPanel': false,
      // performance.now() to the microsecond, as the other engines give it, for the benchmark.
      'privacy.reduceTimerPrecision': false,
      'browser.download.folderList': 2,
      'browser.download.dir': downloadsFolder,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
    },
  });
  return {
    name: 'firefox',
    version: await browser.version(),
    runsBeforePage: true,
    async open(url, { viewport = defaultViewport, beforePage } = {}) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      if (beforePage) await page.evaluateOnNewDocument(beforePage);
      await page.goto(url);
      const opened = {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        click: (selector) => page.click(selector),
        async press(keys) {
          const parts = keys.split('+');
          const key = parts.pop();
          for (const modifier of parts) await page.keyboard.down(modifier);
          await page.keyboard.press(key === 'Space' ? ' ' : key);
          for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
        },
        setFile: async (selector, file) => (await page.$(selector)).uploadFile(file),
        screenshot: async (file) => { await page.evaluate(painted); await page.screenshot({ path: file }); },
        close: () => context.close(),
      };
      await whenReady(opened);
      return opened;
    },
    close: () => browser.close(),
  };
}

/// A port on 127.0.0.1 that nothing listens on now.
async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/// An X server of its own for the MiniBrowser: its display's number.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    let errors = '';
    xvfb.stdio[2].on('data', (data) => { errors += data; });
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
  return { display, stop: () => xvfb.kill() };
}

async function launchWebKit() {
  const { Builder, By, Key } = require('selenium-webdriver');
  const xvfb = await startXvfb();
  const port = await freePort();
  const server = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'],
                       { stdio: 'ignore', env: { ...process.env, DISPLAY: xvfb.display } });
  const address = `http://127.0.0.1:${port}`;
  let driver;
  try {
    for (let tries = 0; ; ++tries) {
      try {
        if ((await fetch(`${address}/status`)).ok) break;
      } catch (error) {
        if (tries > 100) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    driver = await new Builder().usingServer(address).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowserPath, args: ['--automation'] },
    }).build();
  } catch (error) {
    server.kill();
    xvfb.stop();
    throw error;
  }
  const keyNames = { Enter: Key.ENTER, Escape: Key.ESCAPE, Tab: Key.TAB, Space: Key.SPACE, Shift: Key.SHIFT,
                     Alt: Key.ALT, Control: Key.CONTROL, ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP,
                     ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT };
  const key = (name) => keyNames[name] ?? name;
  return {
    name: 'webkit',
    version: (await driver.getCapabilities()).get('browserVersion'),
    // Classic WebDriver runs nothing before the page's scripts.
    runsBeforePage: false,
    // One window, one page at a time.
    async open(url, { viewport = defaultViewport } = {}) {
      await driver.manage().window().setRect(viewport);
      await driver.get(url);
      const opened = {
        evaluate: (fn, arg) => driver.executeScript(`return (${fn}).apply(null, arguments)`, arg),
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        async press(keys) {
          const parts = keys.split('+').map(key);
          const last = parts.pop();
          let actions = driver.actions();
          for (const modifier of parts) actions = actions.keyDown(modifier);
          actions = actions.sendKeys(last);
          for (const modifier of parts.reverse()) actions = actions.keyUp(modifier);
          await actions.perform();
        },
        setFile: async (selector, file) => (await driver.findElement(By.css(selector))).sendKeys(file),
        async screenshot(file) {
          // WebKit's screenshot is the last frame drawn, which may be from before the last change.
          await opened.evaluate(painted);
          writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
        },
        close: () => driver.get('about:blank'),
      };
      await whenReady(opened);
      return opened;
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        server.kill();
        xvfb.stop();
      }
    },
  };
}

// ---- What the cases and the benchmark do with a page, in any engine ------

/// Runs in the page: resolves once a frame with the page as it is now has been drawn.
function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/// Waits until `fn(arg)`, run in the page, gives something truthy, and gives it.
export async function waitFor(page, fn, arg, { timeout = 10_000, what = String(fn) } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function whenReady(page) {
  await waitFor(page, () => document.body?.dataset.ready === 'true', undefined, { what: 'the page to be ready' });
}

/// The message showing now: its caption, text and buttons, and which has the focus.
export function openMessage(page) {
  return waitFor(page, () => {
    const dialog = document.querySelector('dialog[open]');
    if (!dialog) return null;
    return {
      caption: dialog.querySelector('.title-bar').textContent,
      text: dialog.querySelector('.message-text').textContent,
      buttons: [...dialog.querySelectorAll('button')].map((button) => button.textContent),
      focused: dialog.contains(document.activeElement) ? document.activeElement.textContent : null,
    };
  }, undefined, { what: 'a message' });
}

export function noMessage(page) {
  return waitFor(page, () => !document.querySelector('dialog[open]'), undefined, { what: 'the message to close' });
}

/// The design name of the control that has the focus.
export const focused = (page) => page.evaluate(() => document.activeElement?.dataset.control ?? null);

/// Gives the page's file input a file named `name` holding `bytes`, as the
/// browser's picker does, and waits until the page has taken it: the path
/// box names it and the report, emptied first, is about it (the path box
/// names ff6.smc before any file is chosen).
export async function chooseFile(page, name, bytes) {
  const file = path.join(scratch(), name);
  writeFileSync(file, bytes);
  await page.evaluate(() => { document.getElementById('report-lines').textContent = ''; });
  await page.setFile('#file-input', file);
  await waitFor(page, (name) => document.getElementById('txbRomName').value === name &&
                                document.getElementById('report-lines').textContent.includes(name) &&
                                !document.getElementById('window').hasAttribute('aria-busy'), name,
                { what: `${name} to be chosen` });
}

/// From now on keeps every blob the page hands to URL.createObjectURL and
/// every download link it follows; `downloads` gives them back.
export function catchDownloads(page) {
  return page.evaluate(() => {
    if (window.offered) return;
    window.offered = [];
    const blobs = new Map();
    const createObjectURL = URL.createObjectURL.bind(URL);
    URL.createObjectURL = (object) => {
      const url = createObjectURL(object);
      blobs.set(url, object);
      return url;
    };
    document.addEventListener('click', (event) => {
      const link = event.target instanceof Element && event.target.closest('a[download]');
      if (link) window.offered.push({ name: link.download, blob: blobs.get(link.href) });
    }, true);
  });
}

/// The downloads offered since catchDownloads (or the last call): each one's
/// name, size and SHA-256, worked out in the page (a digest crosses the
/// driver's wire in no time, the bytes of an image take a second).
export function downloads(page) {
  return page.evaluate(async () => {
    const out = [];
    for (const { name, blob } of window.offered.splice(0)) {
      const bytes = await blob.arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      out.push({ name, size: bytes.byteLength, sha256: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') });
    }
    return out;
  });
}

/// What `downloads` gives for a file named `name` holding `bytes`.
export const download = (name, bytes) => ({ name, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
