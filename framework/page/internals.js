// The page's side of the native shell. Runs before any script of the page, in
// the top frame only, inside a function that receives `__tovrin_config`
// ({key, ipc, localFileBase, windowLabel}). The key stays in this closure: only
// requests made through `invoke` carry it, so frames and foreign pages cannot
// use the command bridge.
'use strict';
const config = __tovrin_config;
const nativeFetch = window.fetch.bind(window);
const parseJson = JSON.parse;
const toJson = JSON.stringify;
const callbacks = new Map();
let nextCallback = 1 + Math.floor(Math.random() * 1000000);

function describe(error) {
  return error && error.message ? String(error.message) : String(error);
}

// Tells the native side that the page has the whole answer `id`: it holds
// what the answer cost it (a large file's bytes on their way) until then.
function confirmDelivery(id) {
  const url = config.ipc + '__answer_delivered?key=' + config.key;
  nativeFetch(url, { method: 'POST', body: toJson({ id: Number(id) }) }).catch(() => undefined);
}

async function readAnswer(response) {
  const type = (response.headers.get('Content-Type') || '').toLowerCase();
  const delivery = response.headers.get('X-Tovrin-Delivery');
  try {
    if (type.startsWith('application/octet-stream')) return await response.arrayBuffer();
    const text = await response.text();
    if (type.startsWith('application/json')) return parseJson(text);
    return text;
  } finally {
    if (delivery) confirmDelivery(delivery);
  }
}

function invoke(cmd, args) {
  let body;
  try {
    body = toJson(args === undefined || args === null ? {} : args);
  } catch (error) {
    return Promise.reject('cannot send the arguments of ' + cmd + ': ' + describe(error));
  }
  const url = config.ipc + encodeURIComponent(String(cmd)) + '?key=' + config.key;
  return nativeFetch(url, { method: 'POST', body }).then(
    async (response) => {
      let value;
      try {
        value = await readAnswer(response);
      } catch (error) {
        throw 'cannot read the answer of ' + cmd + ': ' + describe(error);
      }
      if (response.ok) return value;
      throw value;
    },
    (error) => {
      throw 'the command bridge failed for ' + cmd + ': ' + describe(error);
    },
  );
}

function transformCallback(fn, once) {
  const id = nextCallback++;
  callbacks.set(id, { fn, once: Boolean(once) });
  return id;
}

function unregisterCallback(id) {
  callbacks.delete(id);
}

// Called by the native side with one event for the callback `id`.
function deliver(id, data) {
  const entry = callbacks.get(id);
  if (!entry) return;
  if (entry.once) callbacks.delete(id);
  try {
    entry.fn(data);
  } catch (error) {
    console.error(error);
  }
}

const internals = {};
for (const [name, value] of Object.entries({
  invoke,
  transformCallback,
  unregisterCallback,
  localFileBase: String(config.localFileBase || ''),
  windowLabel: String(config.windowLabel || 'main'),
})) {
  Object.defineProperty(internals, name, { value, enumerable: true, writable: false, configurable: false });
}
Object.defineProperty(internals, '__deliver', { value: deliver, enumerable: false, writable: false, configurable: false });
Object.freeze(internals);
Object.defineProperty(window, '__TOVRIN_INTERNALS__', {
  value: internals,
  enumerable: false,
  writable: false,
  configurable: false,
});
