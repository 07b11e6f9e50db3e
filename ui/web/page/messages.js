// The messages as modal <dialog>s, keyboard first, one after another.
import { withNames } from './names.js';

/// The page's messages, captioned and labelled as the design's `texts`
/// say (`Design().messages`); `hold` counts them open; `fileNames()` gives
/// the names a message may hold, which it isolates.
export function createMessages(texts, hold, fileNames) {
  let shown = Promise.resolve();  // The last message asked for, closed.

  /// Shows one modal message after those before it; gives the `answer`
  /// of the button chosen, or `escape`'s for Escape and closing.
  function show({ caption, text, icon = '', buttons, defaultAnswer, escape }) {
    hold.messageOpened();
    const names = fileNames();  // As they are when the message is asked for.
    const result = shown.then(() => new Promise((resolve) => {
      const dialog = document.createElement('dialog');
      dialog.className = 'message';
      const id = `message-${Math.random().toString(36).slice(2)}`;
      dialog.setAttribute('aria-labelledby', `${id}-caption`);
      dialog.setAttribute('aria-describedby', `${id}-text`);
      if (icon) dialog.setAttribute('role', 'alertdialog');
      dialog.innerHTML = `<div class="title-bar" id="${id}-caption"></div>
        <div class="message-body"><div class="message-text" id="${id}-text"></div></div>
        <div class="message-buttons"></div>`;
      dialog.querySelector('.title-bar').textContent = caption;
      dialog.querySelector('.message-text').append(...withNames(text, names));
      if (icon) {
        const sign = document.createElement('div');
        sign.className = `message-icon ${icon}`;
        sign.setAttribute('aria-hidden', 'true');
        sign.textContent = icon === 'question' ? '?' : '×';
        dialog.querySelector('.message-body').prepend(sign);
      }
      const accelerators = new Map();
      const row = dialog.querySelector('.message-buttons');
      let focused = null;
      for (const { caption: label, answer } of buttons) {
        const button = document.createElement('button');
        button.type = 'button';
        const amp = label.indexOf('&');
        if (amp >= 0) {
          const key = label[amp + 1];
          accelerators.set(key.toLowerCase(), answer);
          button.append(label.slice(0, amp), Object.assign(document.createElement('u'), { textContent: key }),
                        label.slice(amp + 2));
          button.setAttribute('aria-keyshortcuts', `Alt+${key.toUpperCase()}`);
        } else {
          button.textContent = label;
        }
        if (answer === defaultAnswer) {
          button.classList.add('default');
          focused = button;
        }
        button.addEventListener('click', () => finish(answer));
        row.append(button);
      }
      let done = false;
      function finish(answer) {
        if (done) return;
        done = true;
        dialog.close();
        dialog.remove();
        hold.messageClosed();
        resolve(answer);
      }
      dialog.addEventListener('cancel', (event) => { event.preventDefault(); finish(escape); });
      dialog.addEventListener('keydown', (event) => {
        // The letter the layout gives; where it gives none (a Mac's Option+Y
        // types ¥, Option+N waits for a dead key's second key), the letter
        // at the key's place.
        const letter = /^[a-z]$/i.test(event.key) ? event.key : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3) : '';
        const answer = accelerators.get(letter.toLowerCase());
        if (event.altKey && answer !== undefined) { event.preventDefault(); finish(answer); }
      });
      document.body.append(dialog);
      dialog.showModal();
      // Larger than the screen (a high zoom), it opens at its caption, not
      // scrolled down to the button that has the focus.
      focused.focus({ preventScroll: true });
      dialog.scrollTop = 0;
    }));
    shown = result.then(() => undefined);
    return result;
  }

  const ok = [{ caption: texts.ok, answer: 'OK' }];
  /// A message of the program's, "information" or "error", with one OK.
  const message = (kind, caption, text) =>
    show({ caption, text, icon: kind === 'error' ? 'error' : '', buttons: ok, defaultAnswer: 'OK', escape: 'OK' });
  return {
    message,
    /// An error of the page's own.
    error: (text) => message('error', texts.errorCaption, text),
    /// Asks `question` as the confirmation question: the name of the
    /// program's answer ("Yes", "No" or "Cancel").
    confirm: (question) => show({ caption: texts.confirmCaption, text: question, icon: 'question',
                                  buttons: texts.answers, defaultAnswer: texts.defaultAnswer,
                                  escape: texts.escapeAnswer }),
  };
}
