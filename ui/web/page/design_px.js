// The window's figures as CSS lengths.

/// `n` design pixels: one CSS pixel each on a desktop at 100 %, more where
/// the window is scaled to a narrow screen (`--px` in page.css, from the
/// `--scale` that window_frame.js sets), so that the sizes themselves, the
/// font's included, are the larger ones.
export const designPx = (n) => `calc(${n} * var(--px))`;
