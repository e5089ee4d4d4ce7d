// The page a test drives over WebDriver: it talks to the native host and
// hands back what the host sent, with long contents summed up by length.
const inbox = [];
const waiting = [];
let port = null;
// The whole content of each summed-up message, for the page's own use.
const contents = new WeakMap();

function deliver(item) {
  if (waiting.length) waiting.shift()(item);
  else inbox.push(item);
}

function summary(m) {
  const out = Object.assign({}, m);
  if (typeof m.content === 'string') {
    out.contentLength = m.content.length;
    if (m.type === 'error') out.text = atob(m.content);
    contents.set(out, m.content);
    if (m.content.length > 1000) delete out.content;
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
  port.postMessage({ id: 1, type: 'call', content: btoa(JSON.stringify(call)) });
  const m = await window.hostNext();
  if (m.type !== 'response') return m;
  port.postMessage({ type: 'confirm', id: m.id, number: m.number, length: m.length });
  const version = JSON.parse(atob(m.content)).function.outParamsVal[0].replace(/\0+$/, '');
  document.getElementById('version').textContent = version;
  return version;
};

// One call object through the host: its whole response, each chunk
// confirmed; anything else the host sends instead is handed back as it is.
window.hostPerform = async function (id, call) {
  port.postMessage({ id: id, type: 'call', content: btoa(JSON.stringify(call)) });
  let content = '';
  for (;;) {
    const m = await window.hostNext();
    if (m.type !== 'response') return m;
    content += contents.get(m);
    port.postMessage({ type: 'confirm', id: m.id, number: m.number, length: m.length });
    if (m.number === m.length) return JSON.parse(atob(content));
  }
};
