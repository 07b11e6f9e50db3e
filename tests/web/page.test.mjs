// The browser page driven as a person drives it, in Debian's Chromium: keys
// and clicks through the window and its messages, then the files it gives
// back, compared with what quillane-cli makes of the same image.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { chooseByPicker, cliCheck, cliPatch, downloads, launch, makeImage, noMessage, offeredText, openMessage,
         openPage, pagePath, pathToFileURL, privateFile, putPrivateFile, root, scratch,
         servePage } from './browser.mjs';
import { version } from './browser.mjs';

const pageUrl = pathToFileURL(pagePath).href;
let browser;
let server;
const images = {};

before(async () => {
  browser = await launch();
  server = await servePage();
  const folder = scratch();
  images.headered = makeImage(path.join(folder, 'headered.smc'));
  images.headerless = makeImage(path.join(folder, 'headerless.sfc'), { headerless: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const focused = (page) => page.evaluate(() => document.activeElement?.dataset.control ?? null);

async function dropFiles(page, files, text = '') {
  await page.evaluate(({ files, text }) => {
    const transfer = new DataTransfer();
    if (text) transfer.setData('text/plain', text);
    for (const { name, base64 } of files) {
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      transfer.items.add(new File([bytes], name));
    }
    document.getElementById('client').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { files: files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString('base64') })), text });
}

describe('the window', () => {
  test('starts as designed: title, captions, places, defaults, focus on the first mode', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    assert.equal(await page.title(), `Tavrow Quillane ${version}`);
    const state = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const client = box('client');
      const at = (id) => { const b = box(id); return [b.left - client.left, b.top - client.top, b.width, b.height]; };
      return {
        path: document.getElementById('txbRomName').value,
        pathName: document.getElementById('txbRomName').getAttribute('aria-label'),
        all: document.getElementById('rdbAll-input').checked,
        fixes: ['chbCyan', 'chbEquip', 'chbEvade', 'chbRipple', 'chbVanish'].map((id) => {
          const input = document.getElementById(`${id}-input`);
          return [input.checked, input.disabled];
        }),
        groupDisabled: document.getElementById('grpSpecific').getAttribute('aria-disabled'),
        patch: at('btnPatch'),
        group: at('grpSpecific'),
        cyan: at('chbCyan'),
        window: [box('window').width, box('window').height],
        captions: [...document.querySelectorAll('.control')].map((c) => c.textContent.trim()).filter(Boolean),
      };
    });
    assert.equal(state.path, 'ff6.smc');
    assert.equal(state.pathName, 'ROM file');
    assert.equal(state.all, true);
    assert.deepEqual(state.fixes, Array(5).fill([true, true]));
    assert.equal(state.groupDisabled, 'true');
    assert.deepEqual(state.patch, [144, 40, 81, 25]);
    assert.deepEqual(state.group, [32, 232, 217, 177]);
    assert.deepEqual(state.cyan, [32 + 16, 232 + 16, 121, 25]);
    assert.deepEqual(state.window, [286, 464]);
    for (const caption of ['Find ROM...', 'Patch!', 'About', 'Help', 'All available fixes', 'Only specific fixes',
                           'No additional fixes (just translate)', 'Cayenne (Cyan) fix', 'Vanish fix']) {
      assert.ok(state.captions.includes(caption), caption);
    }
    assert.equal(await focused(page), 'rdbAll');
    // A screen reader finds every control by its role and name.
    for (const [role, name] of [['textbox', 'ROM file'], ['button', 'Find ROM...'], ['button', 'Patch!'],
                                ['button', 'About'], ['button', 'Help'], ['radio', 'All available fixes'],
                                ['radio', 'Only specific fixes'], ['radio', 'No additional fixes (just translate)'],
                                ['group', 'Available patches'], ['checkbox', 'Cayenne (Cyan) fix'],
                                ['checkbox', 'Equip fix'], ['checkbox', 'Evasion fix'], ['checkbox', 'Ripple fix'],
                                ['checkbox', 'Vanish fix'], ['region', `Tavrow Quillane ${version}`]]) {
      assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} ${name}`);
    }
    // Every caption fits its control.
    const clipped = await page.evaluate(() => [...document.querySelectorAll('label.control, button.control')]
      .filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.id));
    assert.deepEqual(clipped, []);
    await context.close();
  });

  test('Tab and Shift+Tab follow the design; arrows stay within the modes or the fixes', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    const order = [];
    for (let i = 0; i < 5; ++i) { await page.keyboard.press('Tab'); order.push(await focused(page)); }
    assert.deepEqual(order, ['txbRomName', 'btnFind', 'btnPatch', 'btnAbout', 'btnHelp']);
    const back = [];
    for (let i = 0; i < 5; ++i) { await page.keyboard.press('Shift+Tab'); back.push(await focused(page)); }
    assert.deepEqual(back, ['btnAbout', 'btnPatch', 'btnFind', 'txbRomName', 'rdbAll']);

    // The modes from the top: All, No fixes, Specific; each arrow chooses.
    const visits = [];
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press('ArrowDown');
      visits.push([await focused(page), await page.isChecked(`#${await focused(page)}-input`),
                   await page.getAttribute('#grpSpecific', 'aria-disabled')]);
    }
    assert.deepEqual(visits, [['rdbNoFixes', true, 'true'], ['rdbSpecific', true, 'false'], ['rdbAll', true, 'true']]);
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(page), 'rdbSpecific');
    assert.equal(await page.isEnabled('#chbCyan-input'), true);

    // Into the fixes: the chosen mode holds the modes' tab stop, the fixes come before it.
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'chbVanish');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), 'chbCyan', 'Down from the last fix goes round to the first');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focused(page), 'chbVanish');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(page), 'chbRipple');
    await page.keyboard.press('Space');
    assert.equal(await page.isChecked('#chbRipple-input'), false);
    // Arrows on a button move nothing.
    await page.click('#btnAbout');
    await page.keyboard.press('Enter');
    await noMessage(page);
    await page.focus('#btnFind');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), 'btnFind');
    // Clicking a mode greys or enables the group as its focus does.
    await page.click('#rdbNoFixes');
    assert.equal(await page.isEnabled('#chbCyan-input'), false);
    assert.equal(await page.isChecked('#chbRipple-input'), false, 'check marks stay as they are');
    await context.close();
  });

  test('Help, About and a missing file show their messages; Enter, Escape and OK close them', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    await page.click('#btnHelp');
    let shown = await openMessage(page);
    assert.deepEqual([shown.caption, shown.text, shown.buttons], [`Quillane ${version}`, 'Read readme.txt', ['OK']]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
    await page.keyboard.press('Enter');
    await noMessage(page);

    await page.focus('#btnAbout');
    await page.keyboard.press('Space');
    shown = await openMessage(page);
    assert.deepEqual([shown.caption, shown.text, shown.buttons],
                     ['Quillane', `Quillane ${version}, written by the Quillane developers.`, ['OK']]);
    await page.keyboard.press('Escape');
    await noMessage(page);

    await page.click('#btnPatch');
    shown = await openMessage(page);
    assert.deepEqual([shown.caption, shown.text, shown.buttons], [`Quillane ${version}`, 'Rom file does not exist!', ['OK']]);
    assert.equal(await shown.dialog.getAttribute('aria-labelledby') !== null, true);
    await shown.dialog.locator('button').click();
    await noMessage(page);
    assert.deepEqual(await downloads(page), []);
    await context.close();
  });
});

/// How a mode is set on the page and named to quillane-cli.
const modes = [
  { name: 'all', args: ['--all'], set: async (page) => { await page.click('#rdbAll'); } },
  { name: 'no fixes', args: ['--no-fixes'], set: async (page) => { await page.click('#rdbNoFixes'); } },
  { name: 'specific (equip, evade, vanish)', args: ['--fixes', 'equip,evade,vanish'],
    set: async (page) => {
      await page.click('#rdbSpecific');
      await page.click('#chbCyan');
      await page.click('#chbRipple');
    } },
  { name: 'specific (none)', args: ['--fixes', ''],
    set: async (page) => {
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');  // Only specific fixes, by the keys.
      for (const box of ['chbCyan', 'chbEquip', 'chbEvade', 'chbRipple', 'chbVanish']) await page.click(`#${box}`);
    } },
];

describe('patching where the browser only reads files: a download', () => {
  for (const layout of ['headered', 'headerless']) {
    for (const mode of modes) {
      test(`${mode.name}, ${layout}: the download is what quillane-cli makes`, async () => {
        const { page, context } = await openPage(browser, pageUrl);
        const name = layout === 'headered' ? 'ff6.smc' : 'ff6.sfc';
        const expected = cliPatch(images[layout], name, mode.args);
        assert.equal(expected.status, 0, expected.stderr);
        await mode.set(page);
        await chooseByPicker(page, name, images[layout]);
        await page.click('#btnPatch');  // No question: the file on the disk stays as it was.
        const shown = await openMessage(page);
        // Nothing is on the disk yet: the page says what it did, not "patched succesfully".
        assert.deepEqual([shown.caption, shown.text], [`Quillane ${version}`, offeredText(name)]);
        const [download, ...more] = await downloads(page);
        assert.deepEqual(more, []);
        assert.equal(download.name, name);
        assert.ok(download.bytes.equals(expected.bytes), 'the same bytes as quillane-cli');
        if (mode.name === 'all') assert.ok(download.bytes.length > images[layout].length, 'grown by Equip');
        await context.close();
      });
    }
  }

  test('a dropped file is chosen; several files or text are not; a second run starts from the file as given', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    await dropFiles(page, [{ name: 'a.smc', bytes: images.headered }, { name: 'b.smc', bytes: images.headered }]);
    await dropFiles(page, [], 'ff6.smc');  // Text, not a file.
    assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
    assert.equal(await page.locator('#report').isHidden(), true);
    await dropFiles(page, [{ name: 'dropped.smc', bytes: images.headered }]);
    await page.waitForFunction(() => document.getElementById('txbRomName').value === 'dropped.smc');
    const expected = cliPatch(images.headered, 'dropped.smc', ['--all']);
    for (let run = 0; run < 2; ++run) {
      await page.focus('#btnPatch');
      await page.keyboard.press('Enter');
      const shown = await openMessage(page);
      assert.equal(shown.text, offeredText('dropped.smc'));
      await page.keyboard.press('Enter');
      await noMessage(page);
    }
    const offered = await downloads(page);
    assert.equal(offered.length, 2);
    for (const download of offered) assert.ok(download.bytes.equals(expected.bytes));
    await context.close();
  });

  test('a file too small, a name typed that was not chosen, a file too large for the page', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    const small = Buffer.alloc(1000, 7);
    const expected = cliPatch(small, 'small.smc', ['--all']);
    assert.equal(expected.status, 1);
    await chooseByPicker(page, 'small.smc', small);
    // The same line as the command line's, without its program name in front.
    assert.equal(await page.textContent('#report-lines'),
                 cliCheck(small, 'small.smc').stderr.replace(/^quillane-cli: /, ''));
    await page.click('#btnPatch');
    let shown = await openMessage(page);
    assert.deepEqual([shown.caption, shown.text, shown.buttons], ['Error', expected.stderr.trim().replace(/^quillane-cli: /, ''), ['OK']]);
    await page.keyboard.press('Enter');
    await noMessage(page);

    await page.fill('#txbRomName', 'other.smc');
    await page.click('#btnPatch');
    shown = await openMessage(page);
    assert.equal(shown.text, 'Rom file does not exist!');
    await page.keyboard.press('Enter');

    const folder = scratch();
    const huge = path.join(folder, 'huge.smc');
    writeFileSync(huge, '');
    truncateSync(huge, 300 * 1024 * 1024);  // Sparse: nothing is held in memory to pass it.
    const chooser = page.waitForEvent('filechooser');
    await page.click('#btnFind');
    await (await chooser).setFiles(huge);
    shown = await openMessage(page);
    assert.equal(shown.caption, 'Error');
    assert.match(shown.text, /^huge\.smc is too large for this page \(314572800 bytes\)/);
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#txbRomName'), 'other.smc', 'the refused file is not chosen');
    assert.deepEqual(await downloads(page), []);
    await context.close();
  });

  test('the program takes the answer to the backup question by its name, and refuses any other', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    await chooseByPicker(page, 'ff6.smc', images.headered);
    const runs = await page.evaluate(() => {
      const program = window.quillanePage.program;
      const original = program.fileBytes('ff6.smc');
      const same = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);
      return [1, 'Maybe', 'yes', 'Cancel', 'Yes', 'No'].map((answer) => {
        let result;
        try {
          result = program.runPatch(answer).result;
        } catch {
          result = 'refused';
        }
        const seen = { answer: String(answer), result, backup: program.hasFile('ff6.smc.BAK'),
                       unchanged: same(program.fileBytes('ff6.smc'), original) };
        program.clearFiles();
        program.putFile('ff6.smc', original);
        return seen;
      });
    });
    const untouched = { result: 'refused', backup: false, unchanged: true };
    assert.deepEqual(runs, [
      { answer: '1', ...untouched },
      { answer: 'Maybe', ...untouched },
      { answer: 'yes', ...untouched },
      { answer: 'Cancel', result: 'Cancelled', backup: false, unchanged: true },
      { answer: 'Yes', result: 'Patched', backup: true, unchanged: false },
      { answer: 'No', result: 'Patched', backup: false, unchanged: false },
    ]);
    await context.close();
  });
});

describe('the report beneath the window', () => {
  test('is what quillane-cli --check reports, before and after patching, with plain words', async () => {
    const { page, context } = await openPage(browser, server.url, { inPlace: true });
    for (const [name, bytes] of [['ff6.smc', images.headered], ['ff6.sfc', images.headerless],
                                 ['done.smc', cliPatch(images.headered, 'done.smc', ['--all']).bytes]]) {
      await putPrivateFile(page, name, bytes);
      await page.evaluate((name) => { window.pickerPlan.open = name; }, name);
      await page.click('#btnFind');
      await page.waitForFunction((name) => document.getElementById('report-lines').textContent.startsWith(`file: ${name}\n`), name);
      const check = cliCheck(bytes, name);
      assert.equal(await page.textContent('#report-lines'), check.stdout);
      const notes = await page.locator('#report-notes li').allTextContents();
      if (name === 'done.smc') {
        assert.match(notes.join(' '), /Patches already stand in this image \(main, all, cayenne/);
        // The known images list the results too, so this one is known.
        assert.doesNotMatch(notes.join(' '), /none of the images the patches are made for/);
      } else {
        assert.deepEqual(notes, []);
      }
    }
    await context.close();
  });
});

describe('patching in place through the browser\'s file handles', () => {
  async function inPlace(name = 'ff6.smc', bytes = images.headered) {
    const opened = await openPage(browser, server.url, { inPlace: true });
    await putPrivateFile(opened.page, name, bytes);
    await opened.page.evaluate((name) => { window.pickerPlan.open = name; }, name);
    await opened.page.click('#btnFind');
    // The path box names ff6.smc before any file is chosen: the report shows the file has come.
    await opened.page.waitForFunction((name) =>
      document.getElementById('report-lines').textContent.startsWith(`file: ${name}\n`) &&
      !document.getElementById('window').hasAttribute('aria-busy'), name);
    return opened;
  }
  const expected = () => cliPatch(images.headered, 'ff6.smc', ['--all']).bytes;

  test('Yes: the whole backup through the save dialog, then the image replaced; the message last', async () => {
    const { page, context } = await inPlace();
    await page.click('#btnPatch');
    const shown = await openMessage(page);
    assert.deepEqual([shown.caption, shown.text, shown.buttons],
                     ['Confirm', 'Do you want to save a backup?', ['Yes', 'No', 'Cancel']]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Yes', 'Yes is the default');
    assert.equal(await page.getByRole('alertdialog', { name: 'Confirm' }).getAttribute('aria-describedby') !== null, true);
    assert.equal(await page.getByRole('button', { name: 'No' }).getAttribute('aria-keyshortcuts'), 'Alt+N');
    await page.keyboard.press('Enter');
    const done = await openMessage(page);
    assert.deepEqual([done.caption, done.text], [`Quillane ${version}`, 'ff6.smc patched succesfully']);
    assert.deepEqual(await page.evaluate(() => window.pickerPlan.saveAsked), ['ff6.smc.BAK']);
    assert.ok((await privateFile(page, 'ff6.smc.BAK')).equals(images.headered));
    assert.ok((await privateFile(page, 'ff6.smc')).equals(expected()));
    assert.deepEqual(await downloads(page), []);
    await context.close();
  });

  test('Alt+N patches with no backup; Escape and Cancel change nothing; Alt+Y asks for the backup', async () => {
    const { page, context } = await inPlace();
    for (const key of ['Escape', 'Tab+Tab+Enter']) {
      await page.click('#btnPatch');
      await openMessage(page);
      for (const part of key.split('+')) await page.keyboard.press(part);
      await noMessage(page);
      assert.ok((await privateFile(page, 'ff6.smc')).equals(images.headered), key);
    }
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Alt+n');
    assert.equal((await openMessage(page)).text, 'ff6.smc patched succesfully');
    await page.keyboard.press('Enter');
    assert.equal(await privateFile(page, 'ff6.smc.BAK'), null);
    assert.ok((await privateFile(page, 'ff6.smc')).equals(expected()));
    // Patching again starts from the patched file: the backup now holds it.
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Alt+y');
    assert.equal((await openMessage(page)).text, 'ff6.smc patched succesfully');
    assert.ok((await privateFile(page, 'ff6.smc.BAK')).equals(expected()));
    await context.close();
  });

  test('a cancelled save writes nothing; a failed write leaves the file as it was', async () => {
    const { page, context } = await inPlace();
    await page.evaluate(() => { window.pickerPlan.saveCancelled = true; });
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Enter');  // Yes, then the save is cancelled.
    await page.waitForFunction(() => window.pickerPlan.saveAsked.length === 1);
    await noMessage(page);
    assert.ok((await privateFile(page, 'ff6.smc')).equals(images.headered));
    assert.equal(await privateFile(page, 'ff6.smc.BAK'), null);

    // The disk fills while the image is written.
    await page.evaluate(() => {
      const createWritable = FileSystemFileHandle.prototype.createWritable;
      FileSystemFileHandle.prototype.createWritable = async function (options) {
        const stream = await createWritable.call(this, options);
        if (this.name !== 'ff6.smc') return stream;
        stream.write = async () => { throw new DOMException('The disk is full.', 'QuotaExceededError'); };
        return stream;
      };
    });
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Alt+n');
    const failed = await openMessage(page);
    assert.deepEqual([failed.caption, failed.text], ['Error', 'Patch unsuccessful: The disk is full.']);
    assert.ok((await privateFile(page, 'ff6.smc')).equals(images.headered));
    await context.close();
  });
});

describe('the one file', () => {
  test('makes no request from file: or from a server, and the page works from file:', async () => {
    for (const url of [pageUrl, server.url]) {
      const { page, context, requests, errors } = await openPage(browser, url);
      await chooseByPicker(page, 'ff6.smc', images.headered);
      await page.click('#btnPatch');
      await openMessage(page);
      await page.keyboard.press('Enter');
      assert.deepEqual(requests.filter((r) => r !== url && !r.startsWith('blob:') && !r.startsWith('data:')), []);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('screenshots at 100 %, 200 % and a phone\'s width', async () => {
    const folder = path.join(root, 'build-web/screenshots');
    mkdirSync(folder, { recursive: true });
    for (const [name, options] of [['100', {}], ['200', { deviceScaleFactor: 2 }],
                                   ['phone', { viewport: { width: 360, height: 740 }, deviceScaleFactor: 2 }]]) {
      const { page, context } = await openPage(browser, pageUrl, options);
      await chooseByPicker(page, 'ff6.smc', images.headered);
      await page.click('#rdbSpecific');
      await page.screenshot({ path: path.join(folder, `quillane-web-${name}.png`), fullPage: true });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
      assert.equal(overflow, false, `${name}: nothing wider than the screen`);
      await context.close();
    }
  });
});
