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

  var decoder = new TextDecoder();

  // The answer's body: "o"/"e" and JSON text, or "b", "o"/"e", a JSON header
  // and the raw bytes of the long byte arrays it left out (see the shell).
  function decodeAnswer(buffer) {
    var bytes = new Uint8Array(buffer);
    if (bytes[0] !== 98 /* b */) {
      return { ok: bytes[0] === 111 /* o */, value: JSON.parse(decoder.decode(bytes.subarray(1))) };
    }
    var n = new DataView(buffer).getUint32(2, true);
    var head = JSON.parse(decoder.decode(bytes.subarray(6, 6 + n)));
    var holder = { value: head.value };
    var at = 6 + n;
    for (var i = 0; i < head.blobs.length; i++) {
      var path = head.blobs[i][0], length = head.blobs[i][1];
      var list = Array.prototype.slice.call(bytes.subarray(at, at + length));
      at += length;
      var parent = holder, key = "value";
      for (var j = 0; j < path.length; j++) {
        parent = parent[key];
        key = path[j];
      }
      parent[key] = list;
    }
    return { ok: bytes[1] === 111, value: holder.value };
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var cb = nextId++, err = nextId++;
      var body = encode(command, args, cb, err);
      fetch(ENDPOINT, { method: "POST", body: body, headers: { "Content-Type": "text/plain" } })
        .then(function (res) { return res.arrayBuffer(); })
        .then(function (buffer) {
          var answer = decodeAnswer(buffer);
          if (answer.ok) resolve(answer.value); else reject(answer.value);
        }, function (e) { reject(String(e && e.message || e)); });
    });
  }

  Object.defineProperty(window, "__vantrel_ipc__", {
    value: invoke, writable: false, configurable: false, enumerable: false
  });
})();
