// The report beneath the window: what `quillane-cli --check` says of the
// chosen file, and the same in plain words, made by the program in steps.
import { withNames } from './names.js';
import { painted } from './window_frame.js';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/// The program hashes 1 MiB a step; the page takes its turn after this
/// many, and says how far the check is once it takes longer than this.
const STEPS_A_TURN = 4;
const NOTE_AFTER_MS = 200;

/// The report on the file `name` of the program's, made in pieces between
/// which the page draws and answers, with how far it is when that takes a
/// while.
export async function showReport(program, name) {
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
  notes.replaceChildren(...check.notes.map((note) => Object.assign(document.createElement('li'), { textContent: note })));
  section.hidden = false;
}
