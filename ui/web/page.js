// The page around the program: the window's controls made from the design
// table the program hands over, the messages as modal dialogs, and the
// files the browser gives (read, then written back in place or offered as
// a download). The window's logic and the patch run are the program's.
'use strict';
(() => {
  // Marks of the page's load, read by the benchmark (tests/web/bench.mjs).
  performance.mark('quillane-page-script');
  const YES = 0, NO = 1, CANCEL = 2;  // The program's answers to the backup question.
  const elements = new Map();         // Design name → the element that takes the focus.
  const groups = new Map();           // Group box name → its element.
  const boxes = new Map();            // Design name → the element placed.
  let program = null;
  let design = null;
  let chosen = null;  // {name, bytes, handle}: the file the user gave, as given.
  let busy = false;   // A run, or a file being taken, is under way.
  let messagesOpen = 0;  // Messages showing or waiting to show.

  /// Runs `task` alone. While a run, a file being taken or a message is
  /// under way, whatever else arrives (a drop, a pick, another "Patch!") is
  /// ignored, so a run keeps the file it started with. Decided at once, in
  /// the event that asks.
  async function alone(task) {
    if (busy || messagesOpen > 0) return;
    busy = true;
    const frame = document.getElementById('window');
    frame.setAttribute('aria-busy', 'true');  // Also what the tests wait for.
    try {
      await task();
    } finally {
      busy = false;
      frame.removeAttribute('aria-busy');
    }
  }

  // ---- File names in text ---------------------------------------------------
  // A name may hold right-to-left characters or overrides: each is shown in
  // an isolate of its own, and every control of direction in it as a
  // visible mark, so that a name can't reorder the text around it nor
  // pass for another.

  const BIDI_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;

  function isolatedName(name) {
    const bdi = document.createElement('bdi');
    bdi.className = 'file-name';
    for (const part of name.split(new RegExp(`(${BIDI_CONTROLS.source})`))) {
      if (!part) continue;
      if (BIDI_CONTROLS.test(part)) {
        const mark = document.createElement('span');
        mark.className = 'bidi-control';
        mark.dataset.code = `U+${part.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
        mark.textContent = part;
        bdi.append(mark);
      } else {
        bdi.append(part);
      }
    }
    return bdi;
  }

  /// `text` as nodes, each of `names` in it isolated; the text itself,
  /// read back, is unchanged.
  function withNames(text, names) {
    const known = [...new Set(names.filter(Boolean))].sort((a, b) => b.length - a.length);
    const nodes = [];
    let from = 0;
    while (from < text.length) {
      let at = -1, found = '';
      for (const name of known) {
        const index = text.indexOf(name, from);
        if (index >= 0 && (at < 0 || index < at)) { at = index; found = name; }
      }
      if (at < 0) break;
      if (at > from) nodes.push(text.slice(from, at));
      nodes.push(isolatedName(found));
      from = at + found.length;
    }
    if (from < text.length) nodes.push(text.slice(from));
    return nodes;
  }

  /// The names a message may hold: the file chosen, the box's text, their backups.
  function fileNames() {
    const names = [chosen?.name, elements.get('txbRomName')?.value];
    return names.filter(Boolean).flatMap((name) => [name, `${name}.BAK`]);
  }

  // ---- Messages -------------------------------------------------------------

  let shown = Promise.resolve();

  /// Shows one modal message after those before it; gives the index of the
  /// button chosen, or `cancelIndex` for Escape and closing.
  function showMessage({caption, text, icon = '', buttons = ['OK'], defaultIndex = 0, cancelIndex = 0}) {
    ++messagesOpen;
    const names = fileNames();  // As they are when the message is asked for.
    const result = shown.then(() => new Promise((resolve) => {
      const dialog = document.createElement('dialog');
      dialog.className = 'message';
      const id = `message-${Math.random().toString(36).slice(2)}`;
      dialog.setAttribute('aria-labelledby', `${id}-caption`);
      dialog.setAttribute('aria-describedby', `${id}-text`);
      if (icon) dialog.setAttribute('role', 'alertdialog');
      dialog.innerHTML = `<div class="title-bar" id="${id}-caption"></div>
        <div class="message-body"><div class="message-text" id="${id}-text"></div></div>
        <div class="message-buttons"></div>`;
      dialog.querySelector('.title-bar').textContent = caption;
      dialog.querySelector('.message-text').append(...withNames(text, names));
      if (icon) {
        const sign = document.createElement('div');
        sign.className = `message-icon ${icon}`;
        sign.setAttribute('aria-hidden', 'true');
        sign.textContent = icon === 'question' ? '?' : '×';
        dialog.querySelector('.message-body').prepend(sign);
      }
      const accelerators = new Map();
      const row = dialog.querySelector('.message-buttons');
      const made = buttons.map((label, index) => {
        const button = document.createElement('button');
        button.type = 'button';
        const amp = label.indexOf('&');
        if (amp >= 0) {
          const key = label[amp + 1];
          accelerators.set(key.toLowerCase(), index);
          button.append(label.slice(0, amp), Object.assign(document.createElement('u'), {textContent: key}),
                        label.slice(amp + 2));
          button.setAttribute('aria-keyshortcuts', `Alt+${key.toUpperCase()}`);
        } else {
          button.textContent = label;
        }
        if (index === defaultIndex) button.classList.add('default');
        button.addEventListener('click', () => finish(index));
        row.append(button);
        return button;
      });
      let done = false;
      function finish(index) {
        if (done) return;
        done = true;
        dialog.close();
        dialog.remove();
        --messagesOpen;
        resolve(index);
      }
      dialog.addEventListener('cancel', (event) => { event.preventDefault(); finish(cancelIndex); });
      dialog.addEventListener('keydown', (event) => {
        // The letter the layout gives; where it gives none (a Mac's Option+Y
        // types ¥, Option+N waits for a dead key's second key), the letter
        // at the key's place.
        const letter = /^[a-z]$/i.test(event.key) ? event.key : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : '';
        const index = accelerators.get(letter.toLowerCase());
        if (event.altKey && index !== undefined) { event.preventDefault(); finish(index); }
      });
      document.body.append(dialog);
      dialog.showModal();
      // Larger than the screen (a high zoom), it opens at its caption, not
      // scrolled down to the button that has the focus.
      made[defaultIndex].focus({preventScroll: true});
      dialog.scrollTop = 0;
    }));
    shown = result.then(() => undefined);
    return result;
  }

  function message(kind, caption, text) {
    const icon = kind === 'error' ? 'error' : '';
    return showMessage({caption, text, icon});
  }

  async function confirmBackup() {
    const index = await showMessage({caption: 'Confirm', text: design.backupQuestion, icon: 'question',
                                     buttons: ['&Yes', '&No', 'Cancel'], defaultIndex: 0, cancelIndex: 2});
    return [YES, NO, CANCEL][index];
  }

  // ---- The window -----------------------------------------------------------
  // The program's presenter makes the controls and says what they do; this
  // is the toolkit it works through.

  const KEY_ARROWS = {ArrowDown: true, ArrowRight: true, ArrowUp: false, ArrowLeft: false};

  /// The group a screen reader names the mode buttons by. The buttons stay
  /// in the document in tab order, where the design has them; the group
  /// takes them in (`aria-owns`) in the order they stand on screen, and
  /// lies beneath them, drawing nothing.
  function modeGroupFor(parent, control) {
    let group = parent.querySelector(':scope > .modes');
    if (!group) {
      group = document.createElement('div');
      group.className = 'modes';
      group.id = 'modes';
      group.setAttribute('role', 'radiogroup');
      group.setAttribute('aria-label', 'Fixes to apply');
      group.members = [];
      parent.append(group);
    }
    group.members.push(control);
    group.members.sort((a, b) => a.top - b.top || a.left - b.left);
    group.setAttribute('aria-owns', group.members.map((member) => member.name).join(' '));
    const left = Math.min(...group.members.map((m) => m.left));
    const top = Math.min(...group.members.map((m) => m.top));
    Object.assign(group.style, {
      left: `${left}px`, top: `${top}px`,
      width: `${Math.max(...group.members.map((m) => m.left + m.width)) - left}px`,
      height: `${Math.max(...group.members.map((m) => m.top + m.height)) - top}px`,
    });
    return group;
  }

  /// Makes the element of the design row `control` inside its parent.
  function createControl(control) {
    const parent = control.parent ? groups.get(control.parent) : document.getElementById('client');
    let box;   // What is placed.
    let focusable;
    switch (control.kind) {
      case 'GroupBox': {
        box = document.createElement('div');
        box.className = 'control group';
        box.setAttribute('role', 'group');
        const caption = document.createElement('span');
        caption.className = 'group-caption';
        caption.id = `${control.name}-caption`;
        caption.textContent = control.caption;
        box.setAttribute('aria-labelledby', caption.id);
        box.append(caption);
        box.classList.toggle('disabled', !control.enabled);
        box.setAttribute('aria-disabled', String(!control.enabled));
        groups.set(control.name, box);
        break;
      }
      case 'CheckBox':
      case 'RadioButton': {
        box = document.createElement('label');
        box.className = 'control';
        focusable = document.createElement('input');
        focusable.type = control.kind === 'CheckBox' ? 'checkbox' : 'radio';
        if (control.kind === 'RadioButton') {
          focusable.name = 'mode';
          modeGroupFor(parent, control);
        }
        const caption = document.createElement('span');
        caption.textContent = control.caption;
        box.append(focusable, caption);
        break;
      }
      case 'EditBox':
        box = focusable = document.createElement('input');
        box.type = 'text';
        box.className = 'control edit';
        box.value = control.caption;
        box.setAttribute('aria-label', 'ROM file');
        box.spellcheck = false;
        box.autocomplete = 'off';
        break;
      case 'Button':
        box = focusable = document.createElement('button');
        box.type = 'button';
        box.className = 'control';
        box.textContent = control.caption;
        break;
      default:
        throw new Error(`Unknown kind of control ${control.name}`);
    }
    box.id = control.name;
    Object.assign(box.style, {left: `${control.left}px`, top: `${control.top}px`,
                              width: `${control.width}px`, height: `${control.height}px`});
    parent.append(box);
    boxes.set(control.name, box);
    if (!focusable) return;
    if (focusable !== box) focusable.id = `${control.name}-input`;
    focusable.dataset.control = control.name;
    if (control.kind === 'CheckBox' || control.kind === 'RadioButton') focusable.checked = control.checked;
    // A control in a greyed group is greyed with it, as in the windows.
    const parentGreyed = parent.classList.contains('group') && parent.classList.contains('disabled');
    focusable.disabled = !control.enabled || parentGreyed;
    box.classList.toggle('disabled', focusable.disabled);
    if (!control.tabStop && control.kind !== 'RadioButton') focusable.tabIndex = -1;
    elements.set(control.name, focusable);
    focusable.addEventListener('focus', () => program.enter(control.name));
    focusable.addEventListener('keydown', (event) => {
      if (!(event.key in KEY_ARROWS) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (program.arrow(control.name, KEY_ARROWS[event.key])) event.preventDefault();
    });
    if (control.kind === 'RadioButton') focusable.addEventListener('change', updateModeTabStop);
    if (control.kind === 'EditBox') return;
    focusable.addEventListener('click', () => {
      // The page can't stop in the middle of a run to ask about the backup,
      // so "Patch!" asks first and then hands the program the answer.
      if (control.name === 'btnPatch') patch();
      else program.click(control.name);
    });
  }

  /// The chosen mode button holds the modes' one tab stop, as in the windows.
  function updateModeTabStop() {
    for (const radio of document.querySelectorAll('#client input[type=radio]')) {
      radio.tabIndex = radio.checked ? 0 : -1;
    }
  }

  function setUpWindow() {
    const frame = document.getElementById('window');
    frame.classList.remove('starting');
    document.title = design.form.caption;
    frame.setAttribute('aria-label', design.form.caption);
    document.getElementById('window-caption').textContent = design.form.caption;
    // The outer size is the design's: a 4-pixel border and a 19-pixel title bar.
    frame.style.width = `${design.form.width}px`;
    frame.style.height = `${design.form.height}px`;
    document.getElementById('client').style.height = `${design.form.height - 8 - 19}px`;
  }

  /// On a screen narrower than about twice the window (a phone held
  /// upright), the window and its messages grow to the screen's width, so
  /// that their text is at least 12 CSS pixels there; elsewhere one CSS
  /// pixel stays one design pixel.
  function fitToScreen() {
    const screen = document.documentElement.clientWidth;
    const room = screen - 8;
    const scale = screen < 2 * design.form.width && room > design.form.width ? room / design.form.width : 1;
    document.documentElement.style.setProperty('--scale', String(scale));
  }

  // The caption fit tries one stretch after another from 100 % down; each
  // layout of the window at a new size costs milliseconds. What a caption
  // measured at 100 % says of a narrower stretch spares most of them.
  let fontStretch = 100;
  const fitAt100 = new Map();  // Design name → {width, room, text} at 100 %.
  const fitsFrom = new Map();  // Design name → the widest stretch it was seen to fit at.

  /// The width of the caption's text alone, which narrows with the font.
  function textWidth(box) {
    const range = document.createRange();
    range.selectNodeContents(box.querySelector('.group-caption, span') ?? box);
    return range.getBoundingClientRect().width;
  }

  /// How wide the caption of `box` is and how wide its room, as drawn now.
  function measure(box) {
    const caption = box.querySelector('.group-caption');
    return {width: caption ? caption.offsetWidth : box.scrollWidth, room: box.clientWidth};
  }

  function captionFits(name) {
    const box = boxes.get(name);
    if (fontStretch === 100) {
      // Every caption at once, after one layout.
      if (!fitAt100.size) {
        for (const [other, otherBox] of boxes) {
          const seen = {...measure(otherBox), text: textWidth(otherBox)};
          fitAt100.set(other, seen);
          if (seen.width <= seen.room) fitsFrom.set(other, 100);
        }
      }
      const {width, room} = fitAt100.get(name);
      return width <= room;
    }
    const atFull = fitAt100.get(name);
    // A smaller font never makes a caption wider.
    if ((fitsFrom.get(name) ?? 0) >= fontStretch) return true;
    if (atFull) {
      // Only the text narrows, a check mark does not: when the caption would
      // still be clearly too wide, no layout is needed to say so.
      const narrowed = atFull.width - atFull.text * (1 - fontStretch / 100);
      if (narrowed > atFull.room + 2) return false;
    }
    const {width, room} = measure(box);
    if (width <= room) fitsFrom.set(name, fontStretch);
    return width <= room;
  }

  const controls = {
    createControl,
    text(name) {
      const element = elements.get(name);
      if (element?.type === 'text') return element.value;
      const box = boxes.get(name);
      return (box.querySelector('.group-caption') ?? box).textContent;
    },
    setText(name, text) {
      const element = elements.get(name);
      if (element?.type === 'text') element.value = text;
    },
    setEnabled(name, enabled) {
      const group = groups.get(name);
      if (group) {
        group.classList.toggle('disabled', !enabled);
        group.setAttribute('aria-disabled', String(!enabled));
        return;
      }
      const element = elements.get(name);
      element.disabled = !enabled;
      element.closest('label')?.classList.toggle('disabled', !enabled);
    },
    canFocus(name) {
      const element = elements.get(name);
      return !!element && !element.disabled && !element.closest('.group.disabled') &&
             element.getClientRects().length > 0;
    },
    setChecked(name, checked) {
      const element = elements.get(name);
      if (element.checked === checked) return;
      element.checked = checked;
      updateModeTabStop();
    },
    checked: (name) => !!elements.get(name)?.checked,
    focus: (name) => { elements.get(name).focus(); },
    /// The design's font at `stretch` percent: the page makes it smaller as
    /// a whole, its faces having no narrower widths.
    useFont(stretch) {
      if (stretch === 100) {  // A fit begins.
        fitAt100.clear();
        fitsFrom.clear();
      }
      fontStretch = stretch;
      document.getElementById('client').style.fontSize = `${(-design.form.fontHeight * stretch) / 100}px`;
    },
    captionFits,
    message,
    findRom: () => { findRom(); },
  };

  // ---- Files ----------------------------------------------------------------

  const canWriteInPlace = () => typeof window.showOpenFilePicker === 'function' &&
                                typeof window.showSaveFilePicker === 'function';

  function findRom() {
    if (!canWriteInPlace()) {
      // Its file arrives by the input's change event, if the user picks one.
      if (!busy && messagesOpen === 0) document.getElementById('file-input').click();
      return;
    }
    alone(async () => {
      let handle, file;
      try {
        [handle] = await window.showOpenFilePicker({multiple: false});
        file = await handle.getFile();
      } catch (error) {
        if (error.name === 'AbortError') return;  // The user closed the picker.
        await message('error', 'Error', `Patch unsuccessful: ${reason(error)}`);
        return;
      }
      await take(file, await writableOrNull(handle));
    });
  }

  /// What an error of the browser says, for a message.
  const reason = (error) => error?.message || error?.name || String(error);

  /// The handle when the user lets the page write the file, else null.
  async function writableOrNull(handle) {
    if (!handle || typeof handle.requestPermission !== 'function') return null;
    try {
      return (await handle.requestPermission({mode: 'readwrite'})) === 'granted' ? handle : null;
    } catch {
      return null;
    }
  }

  /// Takes the file the user gave: the path box names it, the program gets a
  /// copy of its bytes, and the report beneath says what it is. Runs alone.
  async function take(file, handle) {
    const refusal = program.refusalOf(file.name, file.size);
    if (refusal) {
      await message('error', 'Error', refusal);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      await message('error', 'Error', `Cannot read file ${file.name}: ${reason(error)}`);
      return;
    }
    chosen = {name: file.name, bytes, handle};
    program.clearFiles();
    program.putFile(file.name, bytes);
    program.chooseRomFile(file.name);
    await showReport();
  }

  /// Resolves once what the page shows now has been drawn.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

  /// The program hashes 1 MiB a step; the page takes its turn after this
  /// many, and says how far the check is once it takes longer than this.
  const STEPS_A_TURN = 4;
  const NOTE_AFTER_MS = 200;

  /// The report on the chosen file, made in pieces between which the page
  /// draws and answers, with how far it is when that takes a while.
  async function showReport() {
    const name = chosen.name;
    const lines = document.getElementById('report-lines');
    const notes = document.getElementById('report-notes');
    const section = document.getElementById('report');
    const began = performance.now();
    program.checkBegin(name);
    for (let done = 0, steps = 1; done < 1; ++steps) {
      done = program.checkStep();
      if (done >= 1 || steps % STEPS_A_TURN) continue;
      if (performance.now() - began > NOTE_AFTER_MS) {
        lines.replaceChildren(...withNames(`Checking ${name}… ${Math.floor(done * 100)} %`, [name]));
        notes.replaceChildren();
        section.hidden = false;
        await painted();
      } else {
        await nextTask();
      }
    }
    const check = program.checkEnd();
    lines.replaceChildren(...withNames(check.report, [name]));
    notes.replaceChildren(...check.notes.map((note) => Object.assign(document.createElement('li'), {textContent: note})));
    section.hidden = false;
  }

  /// Puts the chosen file back as it is on the disk, for the next run.
  function restoreChosen() {
    program.clearFiles();
    if (chosen) program.putFile(chosen.name, chosen.bytes);
  }

  /// Writes `bytes` as the whole file through the browser's swap file,
  /// which takes its place only when close() succeeds.
  async function writeWhole(handle, bytes) {
    const stream = await handle.createWritable({keepExistingData: false});
    try {
      await stream.write(bytes);
    } catch (error) {
      await stream.abort().catch(() => {});
      throw error;
    }
    await stream.close();
  }

  function offerDownload(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = Object.assign(document.createElement('a'), {href: url, download: name, hidden: true});
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }

  /// "Patch!": the question first where the page can write the file, then
  /// the program's run on the copy in memory, then its result written where
  /// the browser lets the page write.
  function patch() {
    alone(async () => {
      if (!program.romExists()) return;  // The program said so.
      const name = elements.get('txbRomName').value;
      const handle = chosen && chosen.name === name ? chosen.handle : null;
      const answer = handle ? await confirmBackup() : NO;
      if (answer === CANCEL) return;
      const run = program.runPatch(answer);
      if (run.result !== 'Patched') {
        restoreChosen();
        for (const m of run.messages) await message(m.kind, m.caption, m.text);
        return;
      }
      let messages = run.messages;
      let written = true, failure = null;
      try {
        if (handle) {
          written = await writeInPlace(name, handle);  // False: the save cancelled, nothing written.
        } else {
          offerDownload(name, program.fileBytes(name));
          // The page can't know whether the browser kept the download.
          messages = messages.map((m) => (m.kind === 'information' ? {...m, text:
            `The patched image was offered as a download named ${name}; the file chosen stays as it was.`} : m));
        }
      } catch (error) {
        failure = error;
      }
      restoreChosen();
      if (failure) {
        await message('error', 'Error', `Patch unsuccessful: ${reason(failure)}`);
        return;
      }
      if (!written) return;
      for (const m of messages) await message(m.kind, m.caption, m.text);
      await showReport();
    });
  }

  /// Writes the run's backup, when it made one, where the user says, then
  /// the patched image over the file; false when the user cancelled the
  /// save and nothing was written.
  async function writeInPlace(name, handle) {
    const patched = program.fileBytes(name);
    if (program.hasFile(`${name}.BAK`)) {
      const backup = program.fileBytes(`${name}.BAK`);
      let target;
      try {
        target = await window.showSaveFilePicker({suggestedName: `${name}.BAK`, startIn: handle});
      } catch (error) {
        if (error.name === 'AbortError') return false;
        throw error;
      }
      // Saved over the image itself, the backup would be lost the moment
      // the patched image replaced it.
      if (await target.isSameEntry(handle)) {
        throw new Error(`The backup can't be saved over ${name} itself; nothing was written`);
      }
      await writeWhole(target, backup);
    }
    await writeWhole(handle, patched);
    chosen.bytes = patched;
    return true;
  }

  function takeDrops() {
    document.addEventListener('dragover', (event) => { event.preventDefault(); });
    document.addEventListener('drop', (event) => {
      event.preventDefault();  // Never the browser's own opening of the file.
      if (busy || messagesOpen > 0) return;  // Ignored, the run keeps its file.
      const items = [...(event.dataTransfer?.items ?? [])].filter((item) => item.kind === 'file');
      if (items.length !== 1) return;  // Several files, or no file at all.
      const item = items[0];
      const handlePromise = canWriteInPlace() && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
      const entry = item.webkitGetAsEntry?.();
      const file = item.getAsFile();
      if ((entry && !entry.isFile) || !file) return;  // A folder.
      alone(async () => {
        const handle = handlePromise ? await handlePromise.catch(() => null) : null;
        if (handle && handle.kind !== 'file') return;
        await take(file, handle ? await writableOrNull(handle) : null);
      });
    });
  }

  // ---- Start ----------------------------------------------------------------

  async function start() {
    let wasmFailed;
    const failure = new Promise((resolve, reject) => { wasmFailed = reject; });
    program = await Promise.race([failure, createQuillane({
      page: controls,
      // The wasm the page began compiling at its top (page.html.in).
      instantiateWasm(imports, receive) {
        window.quillaneWasm.then((module) => WebAssembly.instantiate(module, imports)
          .then((instance) => receive(instance, module))).catch(wasmFailed);
        return {};
      },
    })]);
    performance.mark('quillane-program');
    design = program.design();
    setUpWindow();
    program.build();
    updateModeTabStop();
    // After the caption fit, which measures at one CSS pixel a design pixel.
    fitToScreen();
    window.addEventListener('resize', fitToScreen);
    document.getElementById('file-input').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) alone(() => take(file, null));
    });
    takeDrops();
    // Ready once the window is laid out and drawn, in every engine.
    await painted();
    document.body.dataset.readyAt = String(performance.now());
    document.body.dataset.ready = 'true';
  }

  window.quillanePage = {ready: start(), get program() { return program; }};
})();
