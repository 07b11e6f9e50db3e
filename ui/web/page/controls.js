// The toolkit the program's presenter works through: it makes each control
// of the design table it is handed (one CSS pixel per design pixel on a
// desktop, design_px.js), reads
// and sets them, and forwards focus, clicks and arrow keys to the program.
// The window's logic is the presenter's.
import { createCaptionFit } from './caption_fit.js';
import { designPx } from './design_px.js';
import { plainName } from './names.js';

const KEY_ARROWS = { ArrowDown: true, ArrowRight: true, ArrowUp: false, ArrowLeft: false };

/// The group a screen reader names the mode buttons by. The buttons stay
/// in the document in tab order, where the design has them; the group
/// takes them in (`aria-owns`) in the order they stand on screen, and lies
/// beneath them, drawing nothing.
function modeGroupFor(parent, control) {
  let group = parent.querySelector(':scope > .modes');
  if (!group) {
    group = document.createElement('div');
    group.className = 'modes';
    group.id = 'modes';
    group.setAttribute('role', 'radiogroup');
    group.setAttribute('aria-label', 'Fixes to apply');
    group.members = [];
    parent.append(group);
  }
  group.members.push(control);
  group.members.sort((a, b) => a.top - b.top || a.left - b.left);
  group.setAttribute('aria-owns', group.members.map((member) => member.name).join(' '));
  const left = Math.min(...group.members.map((m) => m.left));
  const top = Math.min(...group.members.map((m) => m.top));
  Object.assign(group.style, {
    left: designPx(left), top: designPx(top),
    width: designPx(Math.max(...group.members.map((m) => m.left + m.width)) - left),
    height: designPx(Math.max(...group.members.map((m) => m.top + m.height)) - top),
  });
  return group;
}

/// The chosen mode button holds the modes' one tab stop, as in the windows.
export function updateModeTabStop() {
  for (const radio of document.querySelectorAll('#client input[type=radio]')) {
    radio.tabIndex = radio.checked ? 0 : -1;
  }
}

/// The toolkit over the window's client area. `program` takes the focus
/// and the arrow keys; a click goes to `click(name)`; `fontHeight` is the
/// design's.
export function createControls({ program, click, fontHeight }) {
  const client = document.getElementById('client');
  const elements = new Map();  // Design name → the element that takes the focus.
  const groups = new Map();    // Group box name → its element.
  const boxes = new Map();     // Design name → the element placed.
  const fit = createCaptionFit(boxes, client, fontHeight);
  // The name the path box shows in its plain form, when that differs.
  let boxName = { shown: null, name: null };

  /// Makes the element of the design row `control` inside its parent.
  function createControl(control) {
    const parent = control.parent ? groups.get(control.parent) : client;
    let box;  // What is placed.
    let focusable;
    switch (control.kind) {
      case 'GroupBox': {
        box = document.createElement('div');
        box.className = 'control group';
        box.setAttribute('role', 'group');
        const caption = document.createElement('span');
        caption.className = 'group-caption';
        caption.id = `${control.name}-caption`;
        caption.textContent = control.caption;
        box.setAttribute('aria-labelledby', caption.id);
        box.append(caption);
        box.classList.toggle('disabled', !control.enabled);
        box.setAttribute('aria-disabled', String(!control.enabled));
        groups.set(control.name, box);
        break;
      }
      case 'CheckBox':
      case 'RadioButton': {
        box = document.createElement('label');
        box.className = 'control';
        focusable = document.createElement('input');
        focusable.type = control.kind === 'CheckBox' ? 'checkbox' : 'radio';
        if (control.kind === 'RadioButton') {
          focusable.name = 'mode';
          modeGroupFor(parent, control);
        }
        const caption = document.createElement('span');
        caption.textContent = control.caption;
        box.append(focusable, caption);
        break;
      }
      case 'EditBox':
        box = focusable = document.createElement('input');
        box.type = 'text';
        box.className = 'control edit';
        box.value = control.caption;
        box.setAttribute('aria-label', 'ROM file');
        box.spellcheck = false;
        box.autocomplete = 'off';
        break;
      case 'Button':
        box = focusable = document.createElement('button');
        box.type = 'button';
        box.className = 'control';
        box.textContent = control.caption;
        break;
      default:
        throw new Error(`Unknown kind of control ${control.name}`);
    }
    box.id = control.name;
    Object.assign(box.style, { left: designPx(control.left), top: designPx(control.top),
                               width: designPx(control.width), height: designPx(control.height) });
    parent.append(box);
    boxes.set(control.name, box);
    if (!focusable) return;
    if (focusable !== box) focusable.id = `${control.name}-input`;
    focusable.dataset.control = control.name;
    if (control.kind === 'CheckBox' || control.kind === 'RadioButton') focusable.checked = control.checked;
    // A control in a greyed group is greyed with it, as in the windows.
    const parentGreyed = parent.classList.contains('group') && parent.classList.contains('disabled');
    focusable.disabled = !control.enabled || parentGreyed;
    box.classList.toggle('disabled', focusable.disabled);
    if (!control.tabStop && control.kind !== 'RadioButton') focusable.tabIndex = -1;
    elements.set(control.name, focusable);
    focusable.addEventListener('focus', () => program.enter(control.name));
    focusable.addEventListener('keydown', (event) => {
      if (!(event.key in KEY_ARROWS) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      if (program.arrow(control.name, KEY_ARROWS[event.key])) event.preventDefault();
    });
    if (control.kind === 'RadioButton') focusable.addEventListener('change', updateModeTabStop);
    if (control.kind === 'EditBox') return;
    focusable.addEventListener('click', () => click(control.name));
  }

  return {
    createControl,
    /// A control's text. The path box gives the name it was set to where it
    /// still shows that name's plain form, else what it holds.
    text(name) {
      const element = elements.get(name);
      if (element?.type === 'text') return element.value === boxName.shown ? boxName.name : element.value;
      const box = boxes.get(name);
      if (!box) return '';  // Not made (yet).
      return (box.querySelector('.group-caption') ?? box).textContent;
    },
    /// Sets the path box's text: a name holding controls of direction shows
    /// in its plain form (names.js), which an input can hold without being
    /// reordered by it.
    setText(name, text) {
      const element = elements.get(name);
      if (element?.type !== 'text') return;
      element.value = plainName(text);
      boxName = { shown: element.value, name: text };
    },
    setEnabled(name, enabled) {
      const group = groups.get(name);
      if (group) {
        group.classList.toggle('disabled', !enabled);
        group.setAttribute('aria-disabled', String(!enabled));
        return;
      }
      const element = elements.get(name);
      element.disabled = !enabled;
      element.closest('label')?.classList.toggle('disabled', !enabled);
    },
    canFocus(name) {
      const element = elements.get(name);
      return !!element && !element.disabled && !element.closest('.group.disabled') &&
             element.getClientRects().length > 0;
    },
    setChecked(name, checked) {
      const element = elements.get(name);
      if (element.checked === checked) return;
      element.checked = checked;
      updateModeTabStop();
    },
    checked: (name) => !!elements.get(name)?.checked,
    focus: (name) => { elements.get(name).focus(); },
    useFont: fit.useFont,
    captionFits: fit.captionFits,
  };
}
