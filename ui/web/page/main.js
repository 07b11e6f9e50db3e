// The page around the program: the window's controls made from the design
// table the program hands over, the messages as modal dialogs, and the
// files the browser gives (read, then written back in place or offered as
// a download). The window's logic and the patch run are the program's.
// The modules are bundled into one script of the page (ui/web/CMakeLists.txt).
import { createChosen } from './chosen.js';
import { createControls, updateModeTabStop } from './controls.js';
import { createHold } from './hold.js';
import { createMessages } from './messages.js';
import { createRun } from './run.js';
import { fitToScreen, painted, setUpWindow } from './window_frame.js';

// Marks of the page's load, read by the benchmark (tests/web/bench.mjs).
performance.mark('quillane-page-script');

/// Starts the program on the wasm the page began compiling at its top
/// (page.html.in); `toolkit` becomes its `Module.page`, what its calls to
/// the page reach.
async function startProgram(toolkit) {
  let wasmFailed;
  const failure = new Promise((resolve, reject) => { wasmFailed = reject; });
  return Promise.race([failure, createQuillane({
    page: toolkit,
    instantiateWasm(imports, receive) {
      window.quillaneWasm.then((module) => WebAssembly.instantiate(module, imports)
        .then((instance) => receive(instance, module))).catch(wasmFailed);
      return {};
    },
  })]);
}

/// What the page's tests and benchmark reach: the page ready, the program.
const page = { ready: null, program: null };

async function start() {
  const toolkit = {};  // Filled in before the program first calls it.
  const program = await startProgram(toolkit);
  page.program = program;
  performance.mark('quillane-program');
  const design = program.design();
  const hold = createHold(document.getElementById('window'));
  const messages = createMessages(design.messages, hold, () => {
    // The names a message may hold: the file chosen, the box's text, their backups.
    const names = [chosen.file?.name, controls.text('txbRomName')];
    return names.filter(Boolean).flatMap((name) => [name, `${name}.BAK`]);
  });
  const controls = createControls({
    program, fontHeight: design.form.fontHeight,
    // "Patch!" asks its question before the program's run (run.js).
    click: (name) => (name === 'btnPatch' ? run.patch() : program.click(name)),
  });
  const chosen = createChosen({ program, hold, messages, texts: design });
  const run = createRun({ program, hold, messages, chosen, texts: design,
                          romName: () => controls.text('txbRomName') });
  Object.assign(toolkit, controls, { message: messages.message, findRom: () => { chosen.findRom(); } });

  setUpWindow(design.form);
  program.build();
  updateModeTabStop();
  // After the caption fit, which measures at one CSS pixel a design pixel;
  // frame.js scales it again on a resize.
  fitToScreen(design.form);
  chosen.listen();
  // Ready once the window is laid out and drawn, in every engine.
  await painted();
  document.body.dataset.readyAt = String(performance.now());
  document.body.dataset.ready = 'true';
}

page.ready = start();
window.quillanePage = page;
