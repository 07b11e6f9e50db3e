// The page as a careless or hostile world meets it: files dropped at the
// wrong moment, a backup saved over the image, pickers that fail, names
// that reorder text, keyboards that type other characters, injected
// scripts. Each test breaks a premise, then looks at what the disk holds.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { chooseByPicker, cliCheck, cliPatch, downloads, launch, makeImage, noMessage, offeredText, openMessage,
         openPage, pagePath, pathToFileURL, privateFile, putPrivateFile, scratch, servePage } from './browser.mjs';
import { version } from './browser.mjs';

const pageUrl = pathToFileURL(pagePath).href;
let browser;
let server;
const images = {};

before(async () => {
  browser = await launch();
  server = await servePage();
  const folder = scratch();
  images.first = makeImage(path.join(folder, 'first.smc'));
  // Another image of the same size: patched over the first, it would show.
  images.other = Buffer.from(images.first);
  for (let i = 0x10000; i < 0x10100; ++i) images.other[i] ^= 0x5a;
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

/// Drops one file on what `selector` finds (the open dialog's backdrop
/// gives its drops to the dialog, and they bubble up to the page).
async function dropOn(page, selector, name, bytes) {
  await page.evaluate(({ selector, name, base64 }) => {
    const text = atob(base64);
    const data = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) data[i] = text.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name));
    document.querySelector(selector).dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { selector, name, base64: Buffer.from(bytes).toString('base64') });
  // Whatever the page does with it begins within a few turns of its loop.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
}

/// The page on the server, its open picker giving `name` of the private
/// file system, which holds `bytes`; the file chosen.
async function inPlace(name = 'ff6.smc', bytes = images.first) {
  const opened = await openPage(browser, server.url, { inPlace: true });
  await putPrivateFile(opened.page, name, bytes);
  await opened.page.evaluate((name) => { window.pickerPlan.open = name; }, name);
  await opened.page.click('#btnFind');
  await opened.page.waitForFunction((name) => document.getElementById('txbRomName').value === name &&
    !document.getElementById('window').hasAttribute('aria-busy'), name);
  return opened;
}

const patchedFirst = () => cliPatch(images.first, 'ff6.smc', ['--all']).bytes;

describe('nothing is lost', () => {
  const arrivals = [
    { name: 'another ff6.smc dropped on the backup question', file: 'ff6.smc' },
    { name: 'a file of another name dropped on the backup question', file: 'other.smc' },
  ];
  for (const arrival of arrivals) {
    test(`${arrival.name}: ignored, the run patches the file it started with`, async () => {
      const { page, context, errors } = await inPlace();
      await page.click('#btnPatch');
      assert.equal((await openMessage(page)).caption, 'Confirm');
      await dropOn(page, 'dialog[open]', arrival.file, images.other);
      assert.equal((await openMessage(page)).caption, 'Confirm', 'the question is still the one open');
      await page.keyboard.press('Enter');  // Yes.
      const done = await openMessage(page);
      assert.deepEqual([done.caption, done.text], [`Quillane ${version}`, 'ff6.smc patched succesfully']);
      await page.keyboard.press('Enter');
      await noMessage(page);
      assert.ok((await privateFile(page, 'ff6.smc')).equals(patchedFirst()), 'the first image, patched');
      assert.ok((await privateFile(page, 'ff6.smc.BAK')).equals(images.first), 'its backup, the first image');
      assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
      assert.equal(await page.textContent('#report-lines'), cliCheck(patchedFirst(), 'ff6.smc').stdout);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('while the image is being written, a drop and another "Patch!" are ignored', async () => {
    const { page, context, errors } = await inPlace();
    // The write of the image waits until the test lets it go on.
    await page.evaluate(() => {
      const createWritable = FileSystemFileHandle.prototype.createWritable;
      window.writeStarted = new Promise((resolve) => { window.writeBegins = resolve; });
      window.writeMayGoOn = new Promise((resolve) => { window.letWriteGoOn = resolve; });
      FileSystemFileHandle.prototype.createWritable = async function (options) {
        if (this.name === 'ff6.smc') {
          window.writeBegins();
          await window.writeMayGoOn;
        }
        return createWritable.call(this, options);
      };
    });
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Alt+n');
    await noMessage(page);
    await page.evaluate(() => window.writeStarted);
    await dropOn(page, '#client', 'other.smc', images.other);
    await page.click('#btnPatch');  // No second question, no second run.
    assert.equal(await page.locator('dialog[open]').count(), 0);
    assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
    await page.evaluate(() => window.letWriteGoOn());
    assert.equal((await openMessage(page)).text, 'ff6.smc patched succesfully');
    assert.ok((await privateFile(page, 'ff6.smc')).equals(patchedFirst()));
    assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a drop on a message of the window or of a download run is ignored', async () => {
    const { page, context, errors } = await openPage(browser, pageUrl);
    await page.click('#btnHelp');
    await openMessage(page);
    await dropOn(page, 'dialog[open]', 'other.smc', images.other);
    await page.keyboard.press('Enter');
    await noMessage(page);
    assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
    assert.equal(await page.locator('#report').isHidden(), true);

    await chooseByPicker(page, 'ff6.smc', images.first);
    await page.click('#btnPatch');
    await openMessage(page);
    await dropOn(page, 'dialog[open]', 'ff6.smc', images.other);
    await page.keyboard.press('Enter');
    await noMessage(page);
    await page.click('#btnPatch');  // Again: still the first file.
    await openMessage(page);
    await page.keyboard.press('Enter');
    const offered = await downloads(page);
    assert.equal(offered.length, 2);
    for (const download of offered) assert.ok(download.bytes.equals(patchedFirst()));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the backup saved over the image itself ends the run with nothing written', async () => {
    const { page, context } = await inPlace();
    await page.evaluate(() => { window.pickerPlan.saveAs = 'ff6.smc'; });
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Enter');  // Yes, and the image chosen to hold its backup.
    const failed = await openMessage(page);
    assert.deepEqual([failed.caption, failed.text],
                     ['Error', 'Patch unsuccessful: The backup can\'t be saved over ff6.smc itself; nothing was written']);
    await page.keyboard.press('Enter');
    assert.ok((await privateFile(page, 'ff6.smc')).equals(images.first));
    assert.equal(await privateFile(page, 'ff6.smc.BAK'), null);
    // The next run, saved where proposed, goes through.
    await page.evaluate(() => { window.pickerPlan.saveAs = null; });
    await page.click('#btnPatch');
    await openMessage(page);
    await page.keyboard.press('Enter');
    assert.equal((await openMessage(page)).text, 'ff6.smc patched succesfully');
    assert.ok((await privateFile(page, 'ff6.smc.BAK')).equals(images.first));
    assert.ok((await privateFile(page, 'ff6.smc')).equals(patchedFirst()));
    await context.close();
  });

  const pickerFailures = [
    { name: 'the open picker cancelled', fails: { name: 'AbortError', message: 'The user aborted a request.' },
      text: null },
    { name: 'the open picker refused', fails: { name: 'SecurityError', message: 'Must be handling a user gesture.' },
      text: 'Patch unsuccessful: Must be handling a user gesture.' },
    { name: 'the open picker failing without a message', fails: { name: 'NotAllowedError', message: '' },
      text: 'Patch unsuccessful: NotAllowedError' },
  ];
  for (const failure of pickerFailures) {
    test(`${failure.name}: ${failure.text ? 'shown' : 'nothing shown'}, nothing thrown`, async () => {
      const { page, context, errors } = await openPage(browser, server.url, { inPlace: true });
      await page.evaluate((fails) => { window.pickerPlan.openFails = fails; }, failure.fails);
      await page.click('#btnFind');
      if (failure.text) {
        const shown = await openMessage(page);
        assert.deepEqual([shown.caption, shown.text], ['Error', failure.text]);
        await page.keyboard.press('Enter');
      }
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      assert.equal(await page.locator('dialog[open]').count(), 0);
      assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
      assert.deepEqual(errors, []);
      // The window is still usable.
      await page.evaluate(() => { window.pickerPlan.openFails = null; });
      await putPrivateFile(page, 'ff6.smc', images.first);
      await page.click('#btnFind');
      await page.waitForFunction(() => !document.getElementById('report').hidden);
      await context.close();
    });
  }
});

/// Characters of `selector`'s text, on each line, that stand left of one
/// before them: none where the text reads left to right as written.
function outOfOrder(page, selector) {
  return page.evaluate((selector) => {
    const root = document.querySelector(selector);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const seen = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; ++i) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getBoundingClientRect();
        if (rect.width > 0 && node.data[i] !== ' ') seen.push({ char: node.data[i], left: rect.left, line: Math.round(rect.top) });
      }
    }
    const wrong = [];
    for (let i = 1; i < seen.length; ++i) {
      if (seen[i].line === seen[i - 1].line && seen[i].left <= seen[i - 1].left) wrong.push(seen[i].char);
    }
    return wrong;
  }, selector);
}

describe('text that can\'t mislead', () => {
  const rlo = 'ff6\u202Egpj.smc';  // Would show as "ff6cms.jpg".
  const rloShown = 'ff6<U+202E>gpj.smc';  // As the path box shows it.
  test('a name holding a right-to-left override reorders neither itself nor the text around it', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    await chooseByPicker(page, rlo, images.first, { reported: false, shown: rloShown });
    assert.equal(await page.textContent('#report-lines'), cliCheck(images.first, rlo).stdout, 'the same text');
    assert.deepEqual(await outOfOrder(page, '#report-lines'), []);
    assert.match(await page.locator('#report-lines .bidi-control').evaluate((mark) => getComputedStyle(mark, '::before').content),
                 /U\+202E/, 'the override shown as a mark');

    await page.click('#btnPatch');
    const shown = await openMessage(page);
    assert.equal(shown.text, `The patched image was offered as a download named ${rlo}; the file chosen stays as it was.`);
    assert.deepEqual(await outOfOrder(page, 'dialog[open] .message-text'), []);
    await page.keyboard.press('Enter');

    const small = Buffer.alloc(1000, 7);
    await chooseByPicker(page, `small${rlo}`, small, { reported: false, shown: `small${rloShown}` });
    await page.click('#btnPatch');
    const failed = await openMessage(page);
    assert.equal(failed.caption, 'Error');
    assert.match(failed.text, new RegExp(`^Patch unsuccessful: small${rlo} is not a ROM image`));
    assert.deepEqual(await outOfOrder(page, 'dialog[open] .message-text'), []);
    await context.close();
  });

  test('the path box shows every control of direction in a name as a mark, and the run takes the name itself', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    const names = [
      { name: rlo, shown: rloShown },
      { name: 'a\u2067b\u200F\u061Cc.smc', shown: 'a<U+2067>b<U+200F><U+061C>c.smc' },
      { name: '\u05D0\u05D1.smc', shown: '\u05D0\u05D1.smc' },  // Hebrew letters, no control: as it is.
    ];
    for (const { name, shown } of names) {
      await chooseByPicker(page, name, images.first, { reported: false, shown });
      assert.equal(await page.inputValue('#txbRomName'), shown, name);
      await page.click('#btnPatch');
      assert.equal((await openMessage(page)).text, offeredText(name), 'the run is on the file chosen');
      await page.keyboard.press('Enter');
      await noMessage(page);
      const offered = (await downloads(page)).at(-1);
      assert.equal(offered.name, name);
      assert.ok(offered.bytes.equals(patchedFirst()), 'the patched image of the file chosen');
    }
    // What the user types is the path as typed, marks and all.
    await page.fill('#txbRomName', rloShown);
    await page.click('#btnPatch');
    assert.equal((await openMessage(page)).text, 'Rom file does not exist!');
    await context.close();
  });

  // What a Mac's Option+Y and Option+N type, and a German keyboard's Alt+Y
  // and Alt+Z (its Y and Z change places): the letter the layout gives,
  // else the one at the key's place.
  const accelerators = [
    { name: 'Option+Y on a Mac', key: '¥', code: 'KeyY', backup: true },
    { name: 'Option+N on a Mac', key: 'Dead', code: 'KeyN', backup: false },
    { name: 'Alt+Y on a German keyboard', key: 'y', code: 'KeyZ', backup: true },
    { name: 'Alt+Z on a German keyboard', key: 'z', code: 'KeyY', answers: false },
  ];
  for (const accelerator of accelerators) {
    test(`${accelerator.name} ${accelerator.answers === false ? 'answers nothing' : 'answers the question'}`, async () => {
      const { page, context } = await inPlace();
      await page.click('#btnPatch');
      await openMessage(page);
      await page.evaluate(({ key, code }) => {
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, code, altKey: true, bubbles: true, cancelable: true }));
      }, accelerator);
      if (accelerator.answers === false) {
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        assert.equal((await openMessage(page)).caption, 'Confirm', 'the question still open');
        await page.keyboard.press('Escape');
        await noMessage(page);
        assert.ok((await privateFile(page, 'ff6.smc')).equals(images.first));
        await context.close();
        return;
      }
      assert.equal((await openMessage(page)).text, 'ff6.smc patched succesfully');
      const backup = await privateFile(page, 'ff6.smc.BAK');
      assert.equal(backup !== null, accelerator.backup);
      if (backup) assert.ok(backup.equals(images.first));
      assert.ok((await privateFile(page, 'ff6.smc')).equals(patchedFirst()));
      await context.close();
    });
  }

  test('the controls stand in the document in tab order; the modes are one named group, in screen order', async () => {
    const { page, context } = await openPage(browser, pageUrl);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#client [data-control]')].map((e) => e.dataset.control)),
                     ['chbCyan', 'chbEquip', 'chbEvade', 'chbRipple', 'chbVanish', 'rdbAll', 'rdbSpecific',
                      'txbRomName', 'btnFind', 'btnPatch', 'btnAbout', 'rdbNoFixes', 'btnHelp']);
    // What a screen reader is given: Chromium's accessibility tree.
    const cdp = await context.newCDPSession(page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const within = (node, role) => {
      const found = [];
      for (const id of node.childIds ?? []) {
        const child = byId.get(id);
        if (!child) continue;
        if (child.role?.value === role) found.push(child.name?.value);
        found.push(...within(child, role));
      }
      return found;
    };
    const groups = nodes.filter((node) => node.role?.value === 'radiogroup');
    assert.deepEqual(groups.map((group) => group.name?.value), ['Fixes to apply']);
    assert.deepEqual(within(groups[0], 'radio'),
                     ['All available fixes', 'No additional fixes (just translate)', 'Only specific fixes']);
    assert.deepEqual(within(nodes[0], 'radio'), within(groups[0], 'radio'), 'no mode outside the group');
    // The group takes no click from the modes.
    await page.click('#rdbNoFixes');
    assert.equal(await page.isChecked('#rdbNoFixes-input'), true);
    await context.close();
  });
});

describe('the content security policy', () => {
  const html = () => readFileSync(pagePath, 'utf8');
  const policy = () => {
    const meta = html().match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
    assert.ok(meta, 'the page states its policy');
    return new Map(meta[1].split(';').map((part) => part.trim().split(/\s+/)).filter(([name]) => name)
      .map(([name, ...sources]) => [name, sources]));
  };

  test('allows the page\'s own inline scripts by their hashes, and nothing else', () => {
    const directives = policy();
    assert.deepEqual(directives.get('default-src'), ["'none'"]);
    assert.deepEqual(directives.get('form-action'), ["'none'"]);
    assert.deepEqual(directives.get('base-uri'), ["'none'"]);
    const scripts = directives.get('script-src');
    for (const loose of ["'unsafe-inline'", "'unsafe-eval'", 'data:', 'blob:', '*', "'self'"]) {
      assert.ok(!scripts.includes(loose), `script-src holds ${loose}`);
    }
    // Every script the page runs, and only those, by its hash.
    const inline = [...html().matchAll(/<script>([\s\S]*?)<\/script>/g)]
      .map(([, text]) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`);
    assert.ok(inline.length >= 3);
    assert.deepEqual(scripts.filter((source) => source.startsWith("'sha")).sort(), [...new Set(inline)].sort());
  });

  test('allows the page\'s own style sheet by its hash, and no other style', () => {
    const styles = policy().get('style-src');
    for (const loose of ["'unsafe-inline'", "'unsafe-hashes'", 'data:', 'blob:', '*', "'self'"]) {
      assert.ok(!styles.includes(loose), `style-src holds ${loose}`);
    }
    const sheets = [...html().matchAll(/<style>([\s\S]*?)<\/style>/g)]
      .map(([, text]) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`);
    assert.equal(sheets.length, 1, 'one style sheet');
    assert.deepEqual(styles, sheets);
  });

  const injections = [
    { name: 'an inline script', run: () => {
      const script = document.createElement('script');
      script.textContent = 'window.injected = "inline script"';
      document.body.append(script);
    } },
    { name: 'an inline event handler', run: () => {
      const button = document.createElement('button');
      button.setAttribute('onclick', 'window.injected = "event handler"');
      document.body.append(button);
      button.click();
    } },
    { name: 'a data: script', run: () => {
      const script = document.createElement('script');
      script.src = 'data:text/javascript,window.injected="data script"';
      document.body.append(script);
    } },
    // A style applied would colour the window's title: told a moment later.
    { name: 'an inline style sheet', run: () => {
      const style = document.createElement('style');
      style.textContent = '#window-caption { color: rgb(1, 2, 3) !important }';
      document.head.append(style);
      setTimeout(() => {
        if (getComputedStyle(document.getElementById('window-caption')).color === 'rgb(1, 2, 3)') window.injected = 'style sheet';
      }, 100);
    } },
    { name: 'a style attribute', run: () => {
      const holder = document.createElement('div');
      holder.innerHTML = '<p id="injected-style" style="color: rgb(1, 2, 3)">text</p>';
      document.body.append(holder);
      setTimeout(() => {
        if (getComputedStyle(document.getElementById('injected-style')).color === 'rgb(1, 2, 3)') window.injected = 'style attribute';
      }, 100);
    } },
    // From a task of the page's own: code the test runner evaluates may eval.
    { name: 'eval and its kin', run: () => {
      setTimeout('window.injected = "timer"', 0);
      setTimeout(() => {
        try { window.eval('window.injected = "eval"'); } catch {}
        try { new Function('window.injected = "function"')(); } catch {}
      }, 0);
    } },
  ];
  for (const { name, run } of injections) {
    test(`${name} injected into the page does not run`, async () => {
      const { page, context } = await openPage(browser, server.url, {
        beforePage: () => {
          window.violations = [];
          document.addEventListener('securitypolicyviolation', (event) => window.violations.push(event.violatedDirective));
        },
      });
      assert.deepEqual(await page.evaluate(() => window.violations), [], 'the page itself breaks no rule');
      await page.evaluate(run);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
      assert.equal(await page.evaluate(() => window.injected ?? null), null);
      assert.ok((await page.evaluate(() => window.violations)).length > 0, 'refused by the policy');
      await context.close();
    });
  }

  test('lets the program start where the wasm is fetched from its data: address', async () => {
    // Browsers without Uint8Array.fromBase64 (Firefox ESR 128 among them).
    const { page, context, errors } = await openPage(browser, server.url, {
      beforePage: () => {
        delete Uint8Array.fromBase64;
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (event) => window.violations.push(event.violatedDirective));
      },
    });
    assert.equal(await page.evaluate(() => typeof Uint8Array.fromBase64), 'undefined');
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    assert.equal(await page.inputValue('#txbRomName'), 'ff6.smc');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a form submitted from the page reaches no server', async () => {
    const { page, context, requests } = await openPage(browser, server.url);
    const before = requests.length;
    await page.evaluate((action) => {
      const form = Object.assign(document.createElement('form'), { method: 'post', action });
      form.append(Object.assign(document.createElement('input'), { name: 'rom', value: 'bytes' }));
      document.body.append(form);
      form.submit();
    }, `${server.url}?sent`);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300))).catch(() => {});
    assert.deepEqual(requests.slice(before), []);
    await context.close();
  });
});
