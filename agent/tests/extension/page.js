// The page a test drives over WebDriver: it talks to the native host and
// hands back what the host sent, with long contents summed up by length.
const inbox = [];
const waiting = [];
let port = null;

function deliver(item) {
  if (waiting.length) waiting.shift()(item);
  else inbox.push(item);
}

function summary(m) {
  const out = Object.assign({}, m);
  if (typeof m.content === 'string') {
    out.contentLength = m.content.length;
    if (m.type === 'error') out.text = atob(m.content);
    if (m.content.length > 1000) delete out.content;
  }
  return out;
}

window.hostConnect = function () {
  port = chrome.runtime.connectNative('cz.qel.qelpkiservice.host');
  port.onMessage.addListener((m) => deliver(summary(m)));
  port.onDisconnect.addListener(() => {
    const error = chrome.runtime.lastError;
    deliver({ disconnected: true, error: error ? error.message : '' });
  });
};

window.hostSend = (m) => port.postMessage(m);

window.hostAnnounce = () =>
  port.postMessage({ type: 'directive', content: { extensionID: chrome.runtime.id } });

// A call whose own text is `size` bytes; the echo host answers with it.
window.hostCall = (id, size) =>
  port.postMessage({ id: id, type: 'call', content: btoa('{' + 'a'.repeat(size - 1)) });

window.hostNext = () =>
  inbox.length ? Promise.resolve(inbox.shift()) : new Promise((resolve) => waiting.push(resolve));
