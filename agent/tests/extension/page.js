// The page a test drives over WebDriver: it talks to the native host and
// hands back what the host sent, whole, with the length of its content.
// The contents are Base64 of UTF-8 text, as the host reads and writes them.
const inbox = [];
const waiting = [];
let port = null;

function deliver(item) {
  if (waiting.length) waiting.shift()(item);
  else inbox.push(item);
}

// Text as Base64 of its UTF-8 bytes, and back.
function toBase64(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function fromBase64(content) {
  const binary = atob(content);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}
window.toBase64 = toBase64;
window.fromBase64 = fromBase64;

function summary(m) {
  const out = Object.assign({}, m);
  if (typeof m.content === 'string') {
    out.contentLength = m.content.length;
    if (m.type === 'error') out.text = fromBase64(m.content);
  }
  return out;
}

window.hostConnect = function (name) {
  // What an earlier connection left behind does not belong to this one.
  inbox.length = 0;
  const own = chrome.runtime.connectNative(name || 'cz.qel.qelpkiservice.host');
  port = own;
  own.onMessage.addListener((m) => { if (port === own) deliver(summary(m)); });
  own.onDisconnect.addListener(() => {
    if (port !== own) return;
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

// Asks the host for its version through its own function, confirms the
// response and shows the version on the page.
window.showHostVersion = async function () {
  const call = {
    library: 'QelREVOduroruVodu',
    function: { name: 'GetNativeHostVersion', return: 'long', inParams: ['char[#2]', 'long*'],
                inParamsVal: ['', 100], outParams: ['#1 char[#2] string'] },
  };
  port.postMessage({ id: 1, type: 'call', content: toBase64(JSON.stringify(call)) });
  const m = await window.hostNext();
  if (m.type !== 'response') return m;
  port.postMessage({ type: 'confirm', id: m.id, number: m.number, length: m.length });
  const version = JSON.parse(fromBase64(m.content)).function.outParamsVal[0].replace(/\0+$/, '');
  document.getElementById('version').textContent = version;
  return version;
};

// One call object through the host: its whole response, each chunk
// confirmed; anything else the host sends instead is handed back as it is.
window.hostPerform = async function (id, call) {
  port.postMessage({ id: id, type: 'call', content: toBase64(JSON.stringify(call)) });
  let content = '';
  for (;;) {
    const m = await window.hostNext();
    if (m.type !== 'response') return m;
    content += m.content;
    port.postMessage({ type: 'confirm', id: m.id, number: m.number, length: m.length });
    if (m.number === m.length) return JSON.parse(fromBase64(content));
  }
};
