// The same cases in each engine the page's users have (engines.mjs): the
// window as designed, each mode's download against quillane-cli, the
// messages by keyboard, a file too small, the report against --check.
// The in-place path, which only Chromium has, is in page.test.mjs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { cliCheck, cliPatch, makeImage, offeredText, pagePath, pathToFileURL, root, scratch } from './browser.mjs';
import { version } from './browser.mjs';
import { catchDownloads, chooseFile, download, downloads, engineNames, focused, launchEngine, noMessage, openMessage,
         waitFor } from './engines.mjs';

const pageUrl = pathToFileURL(pagePath).href;
const images = {};

before(() => {
  const folder = scratch();
  images.headered = makeImage(path.join(folder, 'headered.smc'));
  images.headerless = makeImage(path.join(folder, 'headerless.sfc'), { headerless: true });
});

const fixes = ['chbCyan', 'chbEquip', 'chbEvade', 'chbRipple', 'chbVanish'];

/// Each mode: how quillane-cli names it, and the radio button and check marks it takes.
const modes = [
  { name: 'all', args: ['--all'], radio: 'rdbAll' },
  { name: 'no fixes', args: ['--no-fixes'], radio: 'rdbNoFixes' },
  { name: 'specific (equip, evade, vanish)', args: ['--fixes', 'equip,evade,vanish'], radio: 'rdbSpecific',
    marks: [false, true, true, false, true] },
  { name: 'specific (none)', args: ['--fixes', ''], radio: 'rdbSpecific', marks: [false, false, false, false, false] },
];

/// Sets `mode` by clicks, whatever the check marks were before.
async function setMode(page, mode) {
  await page.click(`#${mode.radio}`);
  await waitFor(page, (radio) => document.getElementById(`${radio}-input`).checked, mode.radio, { what: mode.radio });
  if (!mode.marks) return;
  await waitFor(page, () => !document.getElementById('chbCyan-input').disabled, undefined, { what: 'the fixes enabled' });
  for (const [index, box] of fixes.entries()) {
    const checked = await page.evaluate((box) => document.getElementById(`${box}-input`).checked, box);
    if (checked === mode.marks[index]) continue;
    await page.click(`#${box}`);
    await waitFor(page, ({ box, checked }) => document.getElementById(`${box}-input`).checked === checked,
                  { box, checked: mode.marks[index] }, { what: box });
  }
}

/// Where the screenshots go, made when missing.
function screenshots() {
  const folder = path.join(root, 'build-web/screenshots');
  mkdirSync(folder, { recursive: true });
  return folder;
}

/// quillane-cli's message without its program name in front.
const cliMessage = (text) => text.trim().replace(/^quillane-cli: /, '');

// Chromium runs these cases and more in page.test.mjs; QUILLANE_ENGINES=chromium
// runs them here too.
for (const engineName of engineNames(['firefox', 'webkit'])) {
  describe(`in ${engineName}`, () => {
    let engine;
    before(async () => { engine = await launchEngine(engineName); });
    after(async () => { await engine?.close(); });

    /// Opens the page from file:, with its downloads caught.
    async function open(options) {
      const page = await engine.open(pageUrl, options);
      await catchDownloads(page);
      return page;
    }

    test('the window as designed: title, places, defaults, focus, captions that fit; a screenshot', async () => {
      const page = await open();
      try {
        const state = await page.evaluate(() => {
          const box = (id) => document.getElementById(id).getBoundingClientRect();
          const client = box('client');
          const at = (id) => {
            const b = box(id);
            return [b.left - client.left, b.top - client.top, b.width, b.height].map(Math.round);
          };
          return {
            title: document.title,
            path: document.getElementById('txbRomName').value,
            all: document.getElementById('rdbAll-input').checked,
            fixes: ['chbCyan', 'chbEquip', 'chbEvade', 'chbRipple', 'chbVanish'].map((id) => {
              const input = document.getElementById(`${id}-input`);
              return [input.checked, input.disabled];
            }),
            window: [box('window').width, box('window').height],
            places: ['txbRomName', 'btnFind', 'btnPatch', 'btnAbout', 'btnHelp', 'rdbAll', 'grpSpecific', 'chbCyan']
              .map((id) => [id, at(id)]),
            clipped: [...document.querySelectorAll('label.control, button.control')]
              .filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.id),
            overflow: document.documentElement.scrollWidth > window.innerWidth,
          };
        });
        assert.equal(state.title, `Tavrow Quillane ${version}`);
        assert.equal(state.path, 'ff6.smc');
        assert.equal(state.all, true);
        assert.deepEqual(state.fixes, Array(5).fill([true, true]));
        assert.deepEqual(state.window, [286, 464]);
        const places = Object.fromEntries(state.places);
        assert.deepEqual(places.btnPatch, [144, 40, 81, 25]);
        assert.deepEqual(places.grpSpecific, [32, 232, 217, 177]);
        assert.deepEqual(places.chbCyan, [32 + 16, 232 + 16, 121, 25]);
        assert.deepEqual(state.clipped, [], 'every caption fits its control');
        assert.equal(state.overflow, false);
        assert.equal(await focused(page), 'rdbAll');

        await chooseFile(page, 'ff6.smc', images.headered);
        await setMode(page, modes[2]);
        await page.screenshot(path.join(screenshots(), `quillane-web-${engineName}.png`));
      } finally {
        await page.close();
      }
    });

    for (const layout of ['headered', 'headerless']) {
      test(`every mode, ${layout}: the download is what quillane-cli makes`, async () => {
        const page = await open();
        try {
          const name = layout === 'headered' ? 'ff6.smc' : 'ff6.sfc';
          await chooseFile(page, name, images[layout]);
          for (const mode of modes) {
            const expected = cliPatch(images[layout], name, mode.args);
            assert.equal(expected.status, 0, expected.stderr);
            await setMode(page, mode);
            await page.click('#btnPatch');
            const shown = await openMessage(page);
            assert.deepEqual([shown.caption, shown.text], [`Quillane ${version}`, offeredText(name)],
                             mode.name);
            // One download, of the same bytes as quillane-cli's.
            assert.deepEqual(await downloads(page), [download(name, expected.bytes)], mode.name);
            if (mode.name === 'all') assert.ok(expected.bytes.length > images[layout].length, 'grown by Equip');
            await page.click('dialog[open] button');
            await noMessage(page);
          }
        } finally {
          await page.close();
        }
      });
    }

    test('the messages by keyboard: Enter, Space, Escape; the focus on OK; Tab and the arrows in the window', async () => {
      const page = await open();
      try {
        await page.click('#btnHelp');
        let shown = await openMessage(page);
        assert.deepEqual([shown.caption, shown.text, shown.buttons, shown.focused],
                         [`Quillane ${version}`, 'Read readme.txt', ['OK'], 'OK']);
        await page.press('Enter');
        await noMessage(page);

        await page.evaluate(() => document.getElementById('btnAbout').focus());
        await page.press('Space');
        shown = await openMessage(page);
        assert.deepEqual([shown.caption, shown.text, shown.focused],
                         ['Quillane', `Quillane ${version}, written by the Quillane developers.`, 'OK']);
        await page.press('Escape');
        await noMessage(page);

        // No file chosen yet: "Patch!" by Enter.
        await page.evaluate(() => document.getElementById('btnPatch').focus());
        await page.press('Enter');
        shown = await openMessage(page);
        assert.deepEqual([shown.caption, shown.text, shown.focused], [`Quillane ${version}`, 'Rom file does not exist!', 'OK']);
        await page.press('Space');
        await noMessage(page);
        assert.deepEqual(await downloads(page), []);

        // The window's keys: Tab from the modes along the design's order, arrows among the modes.
        await page.evaluate(() => document.getElementById('rdbAll-input').focus());
        const order = [];
        for (let i = 0; i < 5; ++i) {
          await page.press('Tab');
          order.push(await focused(page));
        }
        assert.deepEqual(order, ['txbRomName', 'btnFind', 'btnPatch', 'btnAbout', 'btnHelp']);
        await page.evaluate(() => document.getElementById('rdbAll-input').focus());
        await page.press('ArrowDown');
        assert.equal(await focused(page), 'rdbNoFixes');
        assert.equal(await page.evaluate(() => document.getElementById('rdbNoFixes-input').checked), true);
      } finally {
        await page.close();
      }
    });

    test('a file too small: the report\'s line and the error are quillane-cli\'s; nothing offered', async () => {
      const page = await open();
      try {
        const small = Buffer.alloc(1000, 7);
        const expected = cliPatch(small, 'small.smc', ['--all']);
        assert.equal(expected.status, 1);
        await chooseFile(page, 'small.smc', small);
        assert.equal(await page.evaluate(() => document.getElementById('report-lines').textContent),
                     cliCheck(small, 'small.smc').stderr.replace(/^quillane-cli: /, ''));
        await page.click('#btnPatch');
        const shown = await openMessage(page);
        assert.deepEqual([shown.caption, shown.text, shown.buttons], ['Error', cliMessage(expected.stderr), ['OK']]);
        await page.screenshot(path.join(screenshots(), `quillane-web-${engineName}-error.png`));
        await page.press('Enter');
        await noMessage(page);
        assert.deepEqual(await downloads(page), []);
      } finally {
        await page.close();
      }
    });

    test('the report is what quillane-cli --check says, with plain words for a patched image', async () => {
      const page = await open();
      try {
        for (const [name, bytes] of [['ff6.smc', images.headered], ['ff6.sfc', images.headerless],
                                     ['done.smc', cliPatch(images.headered, 'done.smc', ['--all']).bytes]]) {
          await chooseFile(page, name, bytes);
          await waitFor(page, (name) => document.getElementById('report-lines').textContent.startsWith(`file: ${name}\n`),
                        name, { what: `the report on ${name}` });
          const report = await page.evaluate(() => ({
            lines: document.getElementById('report-lines').textContent,
            notes: [...document.querySelectorAll('#report-notes li')].map((li) => li.textContent),
            hidden: document.getElementById('report').hidden,
          }));
          assert.equal(report.hidden, false);
          assert.equal(report.lines, cliCheck(bytes, name).stdout);
          if (name === 'done.smc') assert.match(report.notes.join(' '), /Patches already stand in this image \(main, all, cayenne/);
          else assert.deepEqual(report.notes, []);
        }
      } finally {
        await page.close();
      }
    });
  });
}
