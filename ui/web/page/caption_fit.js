// The caption fit's measures. The program's presenter tries one stretch
// of the font after another from 100 % down and asks, at each, whether
// every caption fits its control; each layout of the window at a new size
// costs milliseconds. What a caption measured at 100 % says of a narrower
// stretch spares most of them.
import { designPx } from './design_px.js';

/// The width of the caption's text alone, which narrows with the font.
function textWidth(box) {
  const range = document.createRange();
  range.selectNodeContents(box.querySelector('.group-caption, span') ?? box);
  return range.getBoundingClientRect().width;
}

/// How wide the caption of `box` is and how wide its room, as drawn now.
function measure(box) {
  const caption = box.querySelector('.group-caption');
  return { width: caption ? caption.offsetWidth : box.scrollWidth, room: box.clientWidth };
}

/// The fit over the controls placed in `boxes` (design name → element),
/// whose font is set on `client` from the design's `fontHeight`.
export function createCaptionFit(boxes, client, fontHeight) {
  let stretch = 100;
  const fitAt100 = new Map();  // Design name → {width, room, text} at 100 %.
  const fitsFrom = new Map();  // Design name → the widest stretch it was seen to fit at.
  return {
    /// The design's font at `percent`: the page makes it smaller as a
    /// whole, its faces having no narrower widths.
    useFont(percent) {
      if (percent === 100) {  // A fit begins.
        fitAt100.clear();
        fitsFrom.clear();
      }
      stretch = percent;
      client.style.fontSize = designPx((-fontHeight * percent) / 100);
    },
    captionFits(name) {
      const box = boxes.get(name);
      if (stretch === 100) {
        // Every caption at once, after one layout.
        if (!fitAt100.size) {
          for (const [other, otherBox] of boxes) {
            const seen = { ...measure(otherBox), text: textWidth(otherBox) };
            fitAt100.set(other, seen);
            if (seen.width <= seen.room) fitsFrom.set(other, 100);
          }
        }
        const { width, room } = fitAt100.get(name);
        return width <= room;
      }
      const atFull = fitAt100.get(name);
      // A smaller font never makes a caption wider.
      if ((fitsFrom.get(name) ?? 0) >= stretch) return true;
      if (atFull) {
        // Only the text narrows, a check mark does not: when the caption
        // would still be clearly too wide, no layout is needed to say so.
        const narrowed = atFull.width - atFull.text * (1 - stretch / 100);
        if (narrowed > atFull.room + 2) return false;
      }
      const { width, room } = measure(box);
      if (width <= room) fitsFrom.set(name, stretch);
      return width <= room;
    },
  };
}
