// "Patch!" on the page: the backup question first where the page can
// write the file (a page can't stop in the middle of a run to ask), then
// the program's run on the copy in memory, then its result written where
// the browser lets the page write, and the run's messages last.
import { cancelled, offerDownload, reason, writeWhole } from './files.js';

/// The run of the page. `romName()` is the path box's text; `chosen` the
/// file the user gave (chosen.js); `texts` the program's design.
export function createRun({ program, hold, messages, chosen, romName, texts }) {
  /// Writes the run's backup, when it made one, where the user says, then
  /// the patched image over the file; false when the user cancelled the
  /// save and nothing was written.
  async function writeInPlace(name, handle) {
    const patched = program.fileBytes(name);
    if (program.hasFile(`${name}.BAK`)) {
      const backup = program.fileBytes(`${name}.BAK`);
      let target;
      try {
        target = await window.showSaveFilePicker({ suggestedName: `${name}.BAK`, startIn: handle });
      } catch (error) {
        if (cancelled(error)) return false;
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
    chosen.written(patched);
    return true;
  }

  const showAll = async (shown) => {
    for (const m of shown) await messages.message(m.kind, m.caption, m.text);
  };

  function patch() {
    hold.alone(async () => {
      if (!program.romExists()) return;  // The program said so.
      const name = romName();
      const file = chosen.file;
      const handle = file && file.name === name ? file.handle : null;
      // Where the page can only offer a download the file stays as it was,
      // and is the backup: nothing to ask.
      const answer = handle ? await messages.confirm(texts.backupQuestion) : 'No';
      if (answer === 'Cancel') return;
      const run = program.runPatch(answer);
      if (run.result !== 'Patched') {
        chosen.restore();
        await showAll(run.messages);
        return;
      }
      let shown = run.messages;
      let written = true, failure = null;
      try {
        if (handle) {
          written = await writeInPlace(name, handle);  // False: the save cancelled, nothing written.
        } else {
          // The Blob takes its copy of the bytes at once, straight from the
          // program's memory.
          offerDownload(name, program.fileView(name));
          // The page can't know whether the browser kept the download.
          shown = shown.map((m) => (m.kind === 'information' ? { ...m, text:
            `The patched image was offered as a download named ${name}; the file chosen stays as it was.` } : m));
        }
      } catch (error) {
        failure = error;
      }
      chosen.restore();
      if (failure) {
        await messages.error(`${texts.unsuccessfulPrefix}${reason(failure)}`);
        return;
      }
      if (!written) return;
      await showAll(shown);
      await chosen.report();
    });
  }

  return { patch };
}
