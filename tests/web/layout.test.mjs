// The page on screens it was not drawn for and with files larger than an
// image: a phone held upright, a high zoom, a file that takes a while.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { cliCheck, launch, makeImage, openPage, pagePath, pathToFileURL, scratch, version } from './browser.mjs';

const pageUrl = pathToFileURL(pagePath).href;
let browser;
const images = {};

before(async () => {
  browser = await launch();
  images.headered = makeImage(path.join(scratch(), 'ff6.smc'));
});

after(async () => {
  await browser?.close();
});

async function chooseByPicker(page, name, bytes) {
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnFind');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
}

/// How the window is drawn: its width, the smallest text in it and in an
/// open message (the computed size times the scale drawn), the smallest
/// computed size itself (what a check of legible text reads), a few
/// controls' places in the client area, the check boxes' width, and
/// whether anything is wider than the screen.
function drawn(page) {
  return page.evaluate(() => {
    const frame = document.getElementById('window');
    const scale = frame.getBoundingClientRect().width / frame.offsetWidth;
    const computed = (selector) => [...document.querySelectorAll(selector)]
      .map((element) => parseFloat(getComputedStyle(element).fontSize));
    const sizes = (selector) => computed(selector).map((size) => size * scale);
    const texts = '#window-caption, #client span, #client button, #client input[type=text], ' +
                  'dialog[open] .title-bar, dialog[open] .message-text, dialog[open] button';
    const client = document.getElementById('client').getBoundingClientRect();
    const at = (id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return [box.left - client.left, box.top - client.top, box.width, box.height];
    };
    return {
      width: frame.getBoundingClientRect().width,
      height: frame.getBoundingClientRect().height,
      smallestText: Math.min(...sizes('#client span, #client button, #client input[type=text]')),
      messageText: Math.min(...sizes('dialog[open] .message-text, dialog[open] button')),
      computedText: Math.min(...computed(texts)),
      captionText: parseFloat(getComputedStyle(document.getElementById('window-caption')).fontSize),
      // The controls' font in design pixels: the caption fit's stretch.
      fitFont: parseFloat(getComputedStyle(document.getElementById('client')).fontSize) /
               (frame.getBoundingClientRect().width / 286),
      places: Object.fromEntries(['btnPatch', 'grpSpecific', 'txbRomName'].map((id) => [id, at(id)])),
      checkBox: document.getElementById('chbCyan-input').getBoundingClientRect().width,
      overflow: document.documentElement.scrollWidth > window.innerWidth,
      clipped: [...document.querySelectorAll('label.control, button.control')]
        .filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.id),
    };
  });
}

describe('screens', () => {
  const screens = [
    { name: 'a wide desktop at 100 %', width: 1280, scaled: false },
    { name: 'a desktop at 100 %', width: 800, scaled: false },
    { name: 'a tablet', width: 600, scaled: false },
    { name: 'a phone held upright (390 px)', width: 390, scaled: true },
    { name: 'a small phone (360 px)', width: 360, scaled: true },
  ];
  let desktopFont;  // The fit's font on the first screen, a desktop's.
  for (const screen of screens) {
    test(`${screen.name}: ${screen.scaled ? 'the window as wide as the screen, text of 12 px at least' : 'one CSS pixel per design pixel'}`, async () => {
      const { page, context } = await openPage(browser, pageUrl, { viewport: { width: screen.width, height: 800 } });
      await page.click('#btnHelp');
      await page.locator('dialog[open]').waitFor();
      const seen = await drawn(page);
      if (screen.scaled) {
        assert.ok(seen.width > screen.width - 16 && seen.width <= screen.width, `width ${seen.width}`);
        assert.ok(seen.smallestText >= 12, `text of ${seen.smallestText} px`);
        assert.ok(seen.messageText >= 12, `message text of ${seen.messageText} px`);
        assert.ok(seen.checkBox >= 16, `check boxes of ${seen.checkBox} px`);
        // The sizes themselves are the larger ones, not a zoom over them.
        assert.ok(seen.computedText >= 12, `computed text of ${seen.computedText} px`);
        assert.ok(Math.abs(seen.height - (seen.width * 464) / 286) < 1, `height ${seen.height} for ${seen.width}`);
      } else {
        // The design's figures exactly, one CSS pixel each.
        assert.equal(seen.width, 286);
        assert.equal(seen.height, 464);
        assert.equal(seen.checkBox, 13);
        assert.equal(seen.captionText, 11);
        assert.deepEqual(seen.places, { btnPatch: [144, 40, 81, 25], grpSpecific: [32, 232, 217, 177],
                                        txbRomName: [8, 8, 257, 21] });
      }
      assert.equal(seen.overflow, false);
      assert.deepEqual(seen.clipped, []);
      // The caption fit measures at one CSS pixel a design pixel, so it
      // makes the same stretch on every screen.
      desktopFont ??= seen.fitFont;
      assert.ok(Math.abs(seen.fitFont - desktopFont) < 0.01, `font of ${seen.fitFont} design pixels, ${desktopFont} on a desktop`);
      await context.close();
    });
  }

  test('a message larger than the screen opens at its caption', async () => {
    // 400 % of a small window: the message is taller and wider than the screen.
    const { page, context } = await openPage(browser, pageUrl, { viewport: { width: 200, height: 90 } });
    await page.fill('#txbRomName', `${'a-long-folder-name/'.repeat(12)}ff6.smc`);
    await page.click('#btnPatch');
    const dialog = page.locator('dialog[open]');
    await dialog.waitFor();
    const seen = await dialog.evaluate((element) => ({
      scrolled: element.scrollTop,
      tall: element.scrollHeight > element.clientHeight,
      caption: element.querySelector('.title-bar').getBoundingClientRect().top,
      top: element.getBoundingClientRect().top,
      focused: document.activeElement.textContent,
    }));
    assert.ok(seen.tall, 'the message is taller than the screen');
    assert.equal(seen.scrolled, 0);
    assert.ok(seen.caption >= seen.top, 'the caption in view');
    assert.equal(seen.focused, 'OK', 'the focus on OK all the same');
    await context.close();
  });
});

describe('a large file', () => {
  test('is hashed once, in pieces between which the page goes on, with how far it is', async () => {
    const { page, context } = await openPage(browser, pageUrl, {
      beforePage: () => {
        window.reportTexts = [];
        new MutationObserver(() => {
          const lines = document.getElementById('report-lines');
          if (lines) window.reportTexts.push({ text: lines.textContent, turns: window.turns });
        }).observe(document, { subtree: true, childList: true, characterData: true });
      },
    });
    await page.evaluate(() => {
      window.hashesBegun = 0;
      const begin = globalThis.QuillaneHashes.sha1Begin;
      globalThis.QuillaneHashes.sha1Begin = (...args) => { ++window.hashesBegun; return begin(...args); };
      // Tasks of the page's own, counted: they run only between the pieces.
      window.turns = 0;
      const turn = () => { ++window.turns; setTimeout(turn, 0); };
      turn();
    });
    // A slow machine, so that the check takes a while wherever the test runs.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    // The image grown to 32 MiB with zeros: a large image of an unknown kind.
    const large = Buffer.concat([images.headered, Buffer.alloc((32 << 20) - images.headered.length)]);
    const file = path.join(scratch(), 'large.smc');
    writeFileSync(file, large);
    const chooser = page.waitForEvent('filechooser');
    await page.click('#btnFind');
    await (await chooser).setFiles(file);
    await page.waitForFunction(() => document.getElementById('report-lines').textContent.startsWith('file: large.smc\n'));
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    assert.equal(await page.textContent('#report-lines'), cliCheck(large, 'large.smc').stdout);
    assert.equal(await page.evaluate(() => window.hashesBegun), 1, 'one SHA-1 of the image');
    const texts = await page.evaluate(() => window.reportTexts);
    const notes = texts.filter(({ text }) => text.startsWith('Checking'));
    assert.ok(notes.length > 0, 'how far the check is, shown');
    for (const { text } of notes) assert.match(text, /^Checking large\.smc… \d+ %$/);
    // 32 pieces of 1 MiB, the page's turn after every 4: the page went on
    // between the first note and the report.
    const turns = texts.at(-1).turns - notes[0].turns;
    assert.ok(turns >= 2, `the page went on ${turns} times while the file was checked`);

    // An image of an ordinary size: no note, one hash.
    await page.evaluate(() => { window.hashesBegun = 0; window.reportTexts.length = 0; });
    await chooseByPicker(page, 'ff6.smc', images.headered);
    await page.waitForFunction(() => document.getElementById('report-lines').textContent.startsWith('file: ff6.smc\n'));
    assert.equal(await page.evaluate(() => window.hashesBegun), 1);
    assert.ok(!(await page.evaluate(() => window.reportTexts)).some(({ text }) => text.startsWith('Checking')));
    await context.close();
  });
});

describe('the start', () => {
  for (const width of [800, 390]) {
    test(`the window's frame is drawn at its size, captioned, before the program arrives (${width} px wide)`, async () => {
      const context = await browser.newContext({ viewport: { width, height: 900 } });
      // The program's wasm held back until the test lets it go.
      await context.addInitScript(() => {
        const instantiate = WebAssembly.instantiate;
        const held = new Promise((resolve) => { window.letProgramStart = resolve; });
        WebAssembly.instantiate = (...args) => held.then(() => instantiate.apply(WebAssembly, args));
      });
      const page = await context.newPage();
      await page.goto(pageUrl);
      await page.waitForFunction(() => document.getElementById('window') !== null);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      const size = () => page.evaluate(() => {
        const box = document.getElementById('window').getBoundingClientRect();
        return [Math.round(box.width), Math.round(box.height)];
      });
      const before = await size();
      assert.equal(await page.evaluate(() => document.body.dataset.ready ?? null), null);
      // Drawn from the design table's figures, captioned, greyed until the program starts.
      assert.deepEqual(await page.evaluate(() => [document.getElementById('window-caption').textContent,
                                                  document.getElementById('window').classList.contains('starting')]),
                       [`Tavrow Quillane ${version}`, true]);
      await page.evaluate(() => window.letProgramStart());
      await page.waitForSelector('body[data-ready="true"]');
      assert.deepEqual(before, await size(), 'the same size once the program has started');
      if (width === 800) assert.deepEqual(before, [286, 464]);
      await context.close();
    });
  }

  test('the page marks itself ready only after a frame drawn with the window whole', async () => {
    const { page, context } = await openPage(browser, pageUrl, {
      beforePage: () => {
        window.framesDrawn = 0;
        const count = () => { ++window.framesDrawn; requestAnimationFrame(count); };
        requestAnimationFrame(count);
        window.seen = {};
        new MutationObserver(() => {
          const frame = document.getElementById('window');
          // Set up by the program (frame.js draws it, greyed, before).
          if (frame && !frame.classList.contains('starting') && window.seen.sized === undefined) {
            window.seen.sized = window.framesDrawn;
          }
          if (document.body?.dataset.ready === 'true' && window.seen.ready === undefined) {
            const box = frame.getBoundingClientRect();
            window.seen.ready = window.framesDrawn;
            window.seen.size = [box.width, box.height];
          }
        }).observe(document, { subtree: true, attributes: true });
      },
    });
    const seen = await page.evaluate(() => window.seen);
    assert.deepEqual(seen.size, [286, 464]);
    assert.ok(seen.ready > seen.sized, `ready at frame ${seen.ready}, the window sized at frame ${seen.sized}`);
    await context.close();
  });
});
