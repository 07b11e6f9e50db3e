// The page's first script: draws the window's frame (its caption, its size,
// its scale on a narrow screen) from the design table's figures, which the
// build writes into the page beside it, before the program arrives; the
// frame stays greyed until the program has started (main.js).
import { drawFrame, fitToScreen } from './window_frame.js';

const form = JSON.parse(document.getElementById('quillane-frame').textContent);
drawFrame(form);
// Scaled before the first frame is drawn; not now, which would lay the page
// out in the middle of its reading and hold back what follows.
requestAnimationFrame(() => fitToScreen(form));
window.addEventListener('resize', () => fitToScreen(form));
