// The shell's command bridge, injected at document start into every frame of
// the window, before the global script object that the page uses. invoke()
// returns a promise. Byte arrays inside the arguments travel in binary after a
// small JSON header, never as JSON text of numbers.
(function () {
  "use strict";
  if (window.__vantrel_ipc__) return;
  var KEY = "@INVOKE_KEY@";
  var ENDPOINT = "vantrel-ipc://localhost/invoke";
  var nextId = 1;
  var encoder = new TextEncoder();

  function isByteBuffer(v) {
    return v instanceof ArrayBuffer ||
      v instanceof Uint8Array || v instanceof Uint8ClampedArray || v instanceof Int8Array ||
      v instanceof DataView;
  }
  function asBytes(v) {
    if (v instanceof ArrayBuffer) return new Uint8Array(v);
    return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  }

  // Replaces byte buffers by null and remembers where they stood.
  function strip(value, path, blobs) {
    if (value === null || typeof value !== "object") return value;
    if (isByteBuffer(value)) {
      blobs.push({ path: path.slice(), bytes: asBytes(value) });
      return null;
    }
    if (ArrayBuffer.isView(value)) return Array.prototype.slice.call(value);
    if (typeof value.toJSON === "function") return value.toJSON();
    if (Array.isArray(value)) {
      var out = new Array(value.length);
      for (var i = 0; i < value.length; i++) {
        path.push(i);
        var item = value[i];
        out[i] = item === undefined || typeof item === "function" ? null : strip(item, path, blobs);
        path.pop();
      }
      return out;
    }
    var entries = value instanceof Map ? Array.from(value.entries()) : Object.entries(value);
    var obj = {};
    for (var j = 0; j < entries.length; j++) {
      var k = String(entries[j][0]), v = entries[j][1];
      if (v === undefined || typeof v === "function" || typeof v === "symbol") continue;
      path.push(k);
      obj[k] = strip(v, path, blobs);
      path.pop();
    }
    return obj;
  }

  function encode(command, args, cb, err) {
    var blobs = [];
    var raw = false;
    var plain;
    if (isByteBuffer(args) || Array.isArray(args)) {
      raw = true;
      blobs.push({ path: [], bytes: isByteBuffer(args) ? asBytes(args) : new Uint8Array(args) });
      plain = null;
    } else {
      plain = strip(args === undefined ? {} : args, [], blobs);
    }
    var head = encoder.encode(JSON.stringify({
      key: KEY, cmd: String(command), cb: cb, err: err, raw: raw, args: plain,
      blobs: blobs.map(function (b) { return [b.path, b.bytes.byteLength]; })
    }));
    var total = 4 + head.byteLength;
    for (var i = 0; i < blobs.length; i++) total += blobs[i].bytes.byteLength;
    var body = new Uint8Array(total);
    new DataView(body.buffer).setUint32(0, head.byteLength, true);
    body.set(head, 4);
    var at = 4 + head.byteLength;
    for (var j = 0; j < blobs.length; j++) {
      body.set(blobs[j].bytes, at);
      at += blobs[j].bytes.byteLength;
    }
    return body;
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var cb = nextId++, err = nextId++;
      var body = encode(command, args, cb, err);
      fetch(ENDPOINT, { method: "POST", body: body, headers: { "Content-Type": "text/plain" } })
        .then(function (res) { return res.text(); })
        .then(function (text) {
          // First character: "o" for a success, "e" for a rejection; then the JSON value.
          var value = JSON.parse(text.slice(1));
          if (text.charAt(0) === "o") resolve(value); else reject(value);
        }, function (e) { reject(String(e && e.message || e)); });
    });
  }

  Object.defineProperty(window, "__vantrel_ipc__", {
    value: invoke, writable: false, configurable: false, enumerable: false
  });
})();
