// What the browser lets the page do with the user's files: pick them,
// write them whole in place where it may, or offer bytes as a download.

/// The browser gives pages file handles they may write (Chromium's).
export const canWriteInPlace = () => typeof window.showOpenFilePicker === 'function' &&
                                     typeof window.showSaveFilePicker === 'function';

/// What an error of the browser says, for a message.
export const reason = (error) => error?.message || error?.name || String(error);

/// The user closed a picker.
export const cancelled = (error) => error?.name === 'AbortError';

/// The handle when the user lets the page write the file, else null.
export async function writableOrNull(handle) {
  if (!handle || typeof handle.requestPermission !== 'function') return null;
  try {
    return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted' ? handle : null;
  } catch {
    return null;
  }
}

/// Writes `bytes` as the whole file through the browser's swap file,
/// which takes its place only when close() succeeds.
export async function writeWhole(handle, bytes) {
  const stream = await handle.createWritable({ keepExistingData: false });
  try {
    await stream.write(bytes);
  } catch (error) {
    await stream.abort().catch(() => {});
    throw error;
  }
  await stream.close();
}

/// Offers `bytes` as a download named `name`; they are copied before this returns.
export function offerDownload(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = Object.assign(document.createElement('a'), { href: url, download: name, hidden: true });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
