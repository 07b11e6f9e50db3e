// The file the user gives the page, by "Find ROM...", the file input or a
// drop: taken whole into the program's files, named in the path box, and
// reported on beneath the window. Taking a file holds the page.
import { canWriteInPlace, cancelled, reason, writableOrNull } from './files.js';
import { showReport } from './report.js';

/// The chosen file of the page. `program` takes the bytes; `hold` keeps a
/// file from arriving while something else is under way; `messages` says
/// what went wrong; `texts` is the program's design.
export function createChosen({ program, hold, messages, texts }) {
  let chosen = null;  // {name, bytes, handle}: the file the user gave, as given.

  /// Takes the file the user gave: the path box names it, the program gets
  /// a copy of its bytes, and the report beneath says what it is. Runs alone.
  async function take(file, handle) {
    const refusal = program.refusalOf(file.name, file.size);
    if (refusal) {
      await messages.error(refusal);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      await messages.error(`Cannot read file ${file.name}: ${reason(error)}`);
      return;
    }
    chosen = { name: file.name, bytes, handle };
    program.clearFiles();
    program.putFile(file.name, bytes);
    program.chooseRomFile(file.name);
    await showReport(program, file.name);
  }

  /// "Find ROM...": the browser's picker; the file arrives later.
  function findRom() {
    if (!canWriteInPlace()) {
      // Its file arrives by the input's change event, if the user picks one.
      if (hold.free) document.getElementById('file-input').click();
      return;
    }
    hold.alone(async () => {
      let handle, file;
      try {
        [handle] = await window.showOpenFilePicker({ multiple: false });
        file = await handle.getFile();
      } catch (error) {
        if (cancelled(error)) return;
        await messages.error(`${texts.unsuccessfulPrefix}${reason(error)}`);
        return;
      }
      await take(file, await writableOrNull(handle));
    });
  }

  /// Takes the files the input and drops give from now on.
  function listen() {
    document.getElementById('file-input').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (file) hold.alone(() => take(file, null));
    });
    document.addEventListener('dragover', (event) => { event.preventDefault(); });
    document.addEventListener('drop', (event) => {
      event.preventDefault();  // Never the browser's own opening of the file.
      if (!hold.free) return;  // Ignored, the run keeps its file.
      const items = [...(event.dataTransfer?.items ?? [])].filter((item) => item.kind === 'file');
      if (items.length !== 1) return;  // Several files, or no file at all.
      const item = items[0];
      const handlePromise = canWriteInPlace() && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
      const entry = item.webkitGetAsEntry?.();
      const file = item.getAsFile();
      if ((entry && !entry.isFile) || !file) return;  // A folder.
      hold.alone(async () => {
        const handle = handlePromise ? await handlePromise.catch(() => null) : null;
        if (handle && handle.kind !== 'file') return;
        await take(file, handle ? await writableOrNull(handle) : null);
      });
    });
  }

  return {
    findRom,
    listen,
    /// The file chosen, or null.
    get file() { return chosen; },
    /// The chosen file now holds `bytes` on the disk.
    written(bytes) { chosen.bytes = bytes; },
    /// Puts the chosen file back in the program as it is on the disk, for
    /// the next run.
    restore() {
      program.clearFiles();
      if (chosen) program.putFile(chosen.name, chosen.bytes);
    },
    /// The report on the chosen file.
    report: () => showReport(program, chosen.name),
  };
}
