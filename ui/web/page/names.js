// File names in the page's text. A name may hold right-to-left characters
// or overrides: in text each name stands in an isolate of its own, and
// every control of direction in it is drawn as a visible mark, so that a
// name can't reorder the text around it nor pass for another.

const BIDI_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
const BIDI_CONTROLS_ALL = new RegExp(BIDI_CONTROLS.source, 'g');

/// How a control of direction is drawn: `<U+202E>`.
const markOf = (control) => `<U+${control.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}>`;

/// `name` in an isolate, its controls of direction each drawn as a mark
/// (by the style, so the text read back is the name unchanged).
function isolatedName(name) {
  const bdi = document.createElement('bdi');
  bdi.className = 'file-name';
  for (const part of name.split(new RegExp(`(${BIDI_CONTROLS.source})`))) {
    if (!part) continue;
    if (BIDI_CONTROLS.test(part)) {
      const mark = document.createElement('span');
      mark.className = 'bidi-control';
      mark.dataset.code = markOf(part).slice(1, -1);
      mark.textContent = part;
      bdi.append(mark);
    } else {
      bdi.append(part);
    }
  }
  return bdi;
}

/// `text` as nodes, each of `names` in it isolated; the text itself, read
/// back, is unchanged.
export function withNames(text, names) {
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

/// `name` as a box of plain text shows it: an input can hold no isolate,
/// so each control of direction is replaced by its mark. The name itself
/// is unchanged where it holds none.
export const plainName = (name) => name.replace(BIDI_CONTROLS_ALL, markOf);
