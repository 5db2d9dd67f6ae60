// The shell's command bridge, injected at document start into every frame of
// the window, before the global script object that the page uses. invoke()
// returns a promise. The call goes to the shell's web-process extension
// (window.__vantrel_native__) as a small JSON header and the byte arrays of
// the arguments, which travel as they are, never as JSON text of numbers. An
// answer is the JSON value the native side sent; only members that it marks
// as bytes come back as Uint8Array.
(function () {
  "use strict";
  if (window.__vantrel_ipc__) return;
  var KEY = "@INVOKE_KEY@";
  var nextId = 1;
  var encoder = new TextEncoder();
  var decoder = new TextDecoder();

  // What crosses in binary: byte arrays and byte buffers. Other typed arrays
  // are lists of their own numbers.
  function isByteBuffer(v) {
    return v instanceof ArrayBuffer || v instanceof Uint8Array || v instanceof Uint8ClampedArray ||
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

  // The call's body as a list of parts:
  //   [u32 little-endian header length + header JSON][byte buffers, in order]
  // An argument that is itself a byte buffer, a typed array or an array is a
  // raw-bytes payload.
  function encode(command, args, cb, err) {
    var blobs = [];
    var raw = false;
    var plain = null;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      raw = true;
      blobs.push({ path: [], bytes: asBytes(args) });
    } else if (Array.isArray(args)) {
      raw = true;
      blobs.push({ path: [], bytes: new Uint8Array(args) });
    } else {
      plain = strip(args === undefined ? {} : args, [], blobs);
    }
    var head = encoder.encode(JSON.stringify({
      cmd: String(command), cb: cb, err: err, raw: raw, args: plain,
      blobs: blobs.map(function (b) { return [b.path, b.bytes.byteLength]; })
    }));
    var first = new Uint8Array(4 + head.byteLength);
    new DataView(first.buffer).setUint32(0, head.byteLength, true);
    first.set(head, 4);
    var parts = [first];
    for (var i = 0; i < blobs.length; i++) parts.push(blobs[i].bytes);
    return parts;
  }

  // The answer: "o"/"e" and JSON text, or "b", "o"/"e", a JSON header and the
  // raw bytes of the byte members it holds null for (see the shell), which
  // stay views of the answer's one buffer.
  function decodeAnswer(bytes) {
    if (bytes[0] !== 98 /* b */) {
      return { ok: bytes[0] === 111 /* o */, value: JSON.parse(decoder.decode(bytes.subarray(1))) };
    }
    var n = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(2, true);
    var head = JSON.parse(decoder.decode(bytes.subarray(6, 6 + n)));
    var holder = { value: head.value };
    var at = 6 + n;
    for (var i = 0; i < head.blobs.length; i++) {
      var path = head.blobs[i][0], length = head.blobs[i][1];
      var list = bytes.subarray(at, at + length);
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

  function settleWith(resolve, reject) {
    return function (answer, text) {
      if (answer === null) {
        reject(text);
        return;
      }
      var decoded;
      try {
        decoded = decodeAnswer(answer);
      } catch (e) {
        reject("the command bridge's answer cannot be read: " + String(e && e.message || e));
        return;
      }
      if (decoded.ok) resolve(decoded.value); else reject(decoded.value);
    };
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var cb = nextId++, err = nextId++;
      try {
        var parts = encode(command, args, cb, err);
        window.__vantrel_native__(KEY, parts, settleWith(resolve, reject));
      } catch (e) {
        // Arguments with no JSON form (a BigInt, a cycle), or a call that
        // could not leave the page: a text, like every other refusal.
        reject(String(e && e.message || e));
      }
    });
  }

  Object.defineProperty(window, "__vantrel_ipc__", {
    value: invoke, writable: false, configurable: false, enumerable: false
  });
})();
