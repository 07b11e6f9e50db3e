// axe-core's WCAG 2.2 A and AA rules on what the page shows, in Chromium:
// the window, the report beneath it, and every kind of message (the
// information messages, an error, the backup question of the in-place path).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { launch, makeImage, openPage, pagePath, pathToFileURL, putPrivateFile, root, scratch,
         servePage } from './browser.mjs';

const require = createRequire(path.join(root, 'ui/web/package.json'));
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const wcag = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];
const pageUrl = pathToFileURL(pagePath).href;
let browser;
let server;
let image;

before(async () => {
  browser = await launch();
  server = await servePage();
  image = makeImage(path.join(scratch(), 'ff6.smc'));
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/// axe-core's violations of the WCAG A and AA rules on the page as it is now,
/// each as "rule: the elements".
async function violations(page) {
  // Through the driver, not a script element: the page's policy allows no script but its own.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const found = await page.evaluate((tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags } })
    .then((result) => result.violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`)), wcag);
  return found;
}

async function chooseFile(page, name, bytes) {
  await page.setInputFiles('#file-input', { name, mimeType: 'application/octet-stream', buffer: bytes });
  // The report names the file once the page has taken it (the path box names ff6.smc before).
  await page.waitForFunction((name) => document.getElementById('report-lines').textContent.includes(name), name);
}

const messageOpen = (page) => page.locator('dialog[open]').waitFor();
async function closeMessage(page) {
  await page.keyboard.press('Escape');
  await page.locator('dialog[open]').waitFor({ state: 'detached' });
}

describe('axe-core finds no violation of WCAG 2.2 A and AA', () => {
  test('on the window, then with the report beneath it', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    assert.deepEqual(await violations(page), [], 'the window');
    await chooseFile(page, 'ff6.smc', image);
    assert.equal(await page.locator('#report').isVisible(), true);
    assert.deepEqual(await violations(page), [], 'the report');
    await page.click('#rdbSpecific');
    assert.deepEqual(await violations(page), [], 'the fixes enabled');
    await context.close();
  });

  test('on each message: Help, About, a missing file, an error, a success', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    const shown = [];
    for (const open of [() => page.click('#btnHelp'), () => page.click('#btnAbout'), () => page.click('#btnPatch')]) {
      await open();
      await messageOpen(page);
      shown.push([await page.textContent('dialog[open] .message-text'), await violations(page)]);
      await closeMessage(page);
    }
    await chooseFile(page, 'small.smc', Buffer.alloc(1000, 7));
    await page.click('#btnPatch');
    await messageOpen(page);
    assert.equal(await page.getAttribute('dialog[open]', 'role'), 'alertdialog', 'an error');
    shown.push([await page.textContent('dialog[open] .message-text'), await violations(page)]);
    await closeMessage(page);
    await chooseFile(page, 'ff6.smc', image);
    await page.click('#btnPatch');
    await messageOpen(page);
    shown.push([await page.textContent('dialog[open] .message-text'), await violations(page)]);
    assert.equal(shown.length, 5);
    for (const [text, found] of shown) assert.deepEqual(found, [], text);
    await context.close();
  });

  test('on the backup question where the page writes in place', async () => {
    const { page, context } = await openPage(browser, server.url, { inPlace: true });
    await putPrivateFile(page, 'ff6.smc', image);
    await page.click('#btnFind');
    await page.waitForFunction(() => !document.getElementById('report').hidden);
    await page.click('#btnPatch');
    await messageOpen(page);
    assert.equal(await page.textContent('dialog[open] .message-text'), 'Do you want to save a backup?');
    assert.deepEqual(await violations(page), []);
    await context.close();
  });
});
