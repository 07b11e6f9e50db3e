// The window's frame around the controls: its caption, its designed outer
// size, its scale on a narrow screen; and when the page has been drawn.
// frame.js draws it before the program arrives, main.js once it has started.
import { designPx } from './design_px.js';

/// The frame as the design's `form` says: its caption and its designed
/// outer size, a border on every side and the title bar included.
export function drawFrame(form) {
  const frame = document.getElementById('window');
  document.title = form.caption;
  frame.setAttribute('aria-label', form.caption);
  document.getElementById('window-caption').textContent = form.caption;
  frame.style.width = designPx(form.width);
  frame.style.height = designPx(form.height);
  document.getElementById('client').style.height = designPx(form.height - 2 * form.border - form.titleBar);
}

/// The frame once the program has started: no longer greyed, and at one
/// CSS pixel a design pixel for the caption fit, which measures there
/// (`fitToScreen` scales it afterwards).
export function setUpWindow(form) {
  drawFrame(form);
  document.getElementById('window').classList.remove('starting');
  document.documentElement.style.setProperty('--scale', '1');
}

/// On a screen narrower than about twice the window (a phone held
/// upright), the window and its messages grow to the screen's width, so
/// that their text is at least 12 CSS pixels there: every figure of theirs
/// is a number of design pixels (design_px.js), each `--scale` CSS pixels.
/// Elsewhere one CSS pixel stays one design pixel.
export function fitToScreen(form) {
  const screen = document.documentElement.clientWidth;
  const room = screen - 8;
  const scale = screen < 2 * form.width && room > form.width ? room / form.width : 1;
  document.documentElement.style.setProperty('--scale', String(scale));
}

/// Resolves once what the page shows now has been drawn.
export const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
