// What the page's tests share: Debian's Chromium kept off the network, the
// page opened from file: or from a server on 127.0.0.1, the files the page
// offers caught inside it, and the native programs to compare with.
import { createRequire } from 'node:module';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
const require = createRequire(path.join(root, 'ui/web/package.json'));
const { chromium } = require('playwright-core');

export const pagePath = process.env.QUILLANE_PAGE ?? path.join(root, 'build-web/quillane.html');
export const cliPath = process.env.QUILLANE_CLI ?? path.join(root, 'build/quillane-cli');
export const makeImagePath = process.env.QUILLANE_MAKE_IMAGE ?? path.join(root, 'build/tools/make_image');
/// The project's version, which the build writes beside the page (or QUILLANE_VERSION).
export const version = process.env.QUILLANE_VERSION ??
    readFileSync(path.join(path.dirname(pagePath), 'version.txt'), 'utf8').trim();

/// Flags that keep the browser from reaching out on its own.
const offline = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--no-first-run', '--disable-quic', '--no-default-browser-check'];

export async function launch() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: offline });
}

/// Serves the page alone, on 127.0.0.1 only (a secure origin, as the
/// origin-private file system needs). Gives its address and a stop function.
export async function servePage() {
  const page = readFileSync(pagePath);
  const server = createServer((request, response) => {
    if (request.url === '/' || request.url === '/quillane.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(page);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/quillane.html`,
           stop: () => new Promise((resolve) => server.close(resolve)) };
}

/// Runs before the page's own script: keeps every blob handed to
/// URL.createObjectURL and every download link followed, since headless
/// Chromium saves no downloads. With `inPlace` off the browser is made one
/// that can't write files (no pickers of files to write); on, the two
/// pickers give handles of the origin-private file system, steered by
/// window.pickerPlan.
function initScript({ inPlace }) {
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (object) => {
    const url = createObjectURL(object);
    blobs.set(url, object);
    return url;
  };
  window.caughtDownloads = [];
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element && event.target.closest('a[download]');
    if (link) window.caughtDownloads.push({ name: link.download, blob: blobs.get(link.href) });
  }, true);
  // saveAs: the file the user picks in the save dialog instead of the one
  // proposed; openFails: {name, message} of an error the open picker throws.
  window.pickerPlan = { open: 'ff6.smc', saveCancelled: false, saveAsked: [], saveAs: null, openFails: null };
  if (!inPlace) {
    delete window.showOpenFilePicker;
    delete window.showSaveFilePicker;
    return;
  }
  window.showOpenFilePicker = async () => {
    const fails = window.pickerPlan.openFails;
    if (fails) throw new DOMException(fails.message, fails.name);
    const folder = await navigator.storage.getDirectory();
    return [await folder.getFileHandle(window.pickerPlan.open)];
  };
  window.showSaveFilePicker = async (options) => {
    window.pickerPlan.saveAsked.push(options.suggestedName);
    if (window.pickerPlan.saveCancelled) throw new DOMException('The user aborted a request.', 'AbortError');
    const folder = await navigator.storage.getDirectory();
    return folder.getFileHandle(window.pickerPlan.saveAs ?? options.suggestedName, { create: true });
  };
}

/// Opens the page in a fresh context and waits until it is ready; every
/// request the page makes is recorded in `requests`. `beforePage`, a
/// function, runs in the page before any of its scripts.
export async function openPage(browser, url, { inPlace = false, viewport, deviceScaleFactor = 1, beforePage } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 800, height: 900 }, deviceScaleFactor });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  await context.addInitScript(initScript, { inPlace });
  if (beforePage) await context.addInitScript(beforePage);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page, requests, errors };
}

/// The bytes of the downloads the page offered, by name.
export async function downloads(page) {
  const caught = await page.evaluate(async () => {
    const out = [];
    for (const { name, blob } of window.caughtDownloads) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      out.push({ name, base64: btoa(text) });
    }
    return out;
  });
  return caught.map(({ name, base64 }) => ({ name, bytes: Buffer.from(base64, 'base64') }));
}

/// Puts a file into the origin-private file system.
export async function putPrivateFile(page, name, bytes) {
  await page.evaluate(async ({ name, base64 }) => {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    const folder = await navigator.storage.getDirectory();
    const stream = await (await folder.getFileHandle(name, { create: true })).createWritable();
    await stream.write(bytes);
    await stream.close();
  }, { name, base64: Buffer.from(bytes).toString('base64') });
}

/// A file of the origin-private file system, or null when there is none.
export async function privateFile(page, name) {
  const base64 = await page.evaluate(async (name) => {
    const folder = await navigator.storage.getDirectory();
    let handle;
    try { handle = await folder.getFileHandle(name); } catch { return null; }
    const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, name);
  return base64 === null ? null : Buffer.from(base64, 'base64');
}

export function scratch() {
  return mkdtempSync(path.join(tmpdir(), 'quillane-web-'));
}

/// The stand-in image, with its copier header or without, written to `file`.
export function makeImage(file, { headerless = false } = {}) {
  execFileSync(makeImagePath, headerless ? ['--headerless', file] : [file]);
  return readFileSync(file);
}

/// What quillane-cli makes of `bytes` named `name` with `args`: the
/// patched bytes, or its message on failure.
export function cliPatch(bytes, name, args) {
  const folder = scratch();
  writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(cliPath, [...args, '--no-backup', name], { cwd: folder, encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr,
           bytes: readFileSync(path.join(folder, name)) };
}

/// quillane-cli --check on `bytes` named `name`.
export function cliCheck(bytes, name) {
  const folder = scratch();
  writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(cliPath, ['--check', name], { cwd: folder, encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

export { pathToFileURL, copyFileSync };

/// The message of a run whose result was offered as a download.
export const offeredText = (name) =>
  `The patched image was offered as a download named ${name}; the file chosen stays as it was.`;

/// The message showing now: its caption, text and buttons.
export async function openMessage(page) {
  const dialog = page.locator('dialog[open]');
  await dialog.waitFor();
  return {
    dialog,
    caption: await dialog.locator('.title-bar').textContent(),
    text: await dialog.locator('.message-text').textContent(),
    buttons: await dialog.locator('button').allTextContents(),
  };
}

export async function noMessage(page) {
  await page.locator('dialog[open]').waitFor({ state: 'detached' });
}

/// Chooses a file through the page's "Find ROM..." picker and waits until
/// the page has taken it: the path box shows it (as `shown`, where that is
/// not the name itself) and the page is no longer busy with it, and,
/// unless `reported` is false (a name or a file the report shows
/// otherwise), the report names it too (the path box names ff6.smc before
/// any file is chosen).
export async function chooseByPicker(page, name, bytes, { reported = true, shown = name } = {}) {
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnFind');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
  await page.waitForFunction(({ name, reported, shown }) =>
    document.getElementById('txbRomName').value === shown &&
    (!reported || document.getElementById('report-lines').textContent.includes(name)) &&
    !document.getElementById('window').hasAttribute('aria-busy'), { name, reported, shown });
}
