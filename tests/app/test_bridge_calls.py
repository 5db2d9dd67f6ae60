"""The command bridge in the real window: every call is settled once or, with
a wrong key, dropped; nothing of a call is held after it; arguments that
cannot be read are refused with a text; typed arrays keep their numbers."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()

# Settles with {ok}, {err} or {thrown}, or gives "pending" after a while.
INVOKE = """
const done = arguments[arguments.length - 1];
const [command, make] = [arguments[0], arguments[1]];
let call;
try { call = window.vantrel.core.invoke(command, (0, eval)('(' + make + ')')); }
catch (e) { done({thrown: String(e)}); return; }
Promise.race([call.then(v => ({ok: v}), e => ({err: e})),
              new Promise(r => setTimeout(() => r('pending'), 3000))]).then(done);
"""

# A body made by hand, sent through the extension's function with a key:
# the answer's kind, or "pending" when nothing came.
RAW_CALL = """
const done = arguments[arguments.length - 1];
const [key, header, lengthField, tail] = [arguments[0], arguments[1], arguments[2], arguments[3]];
const head = new TextEncoder().encode(header);
const first = new Uint8Array(4 + head.length);
new DataView(first.buffer).setUint32(0, lengthField === null ? head.length : lengthField, true);
first.set(head, 4);
const parts = header === null ? [new Uint8Array([1, 2, 3])] : [first, new Uint8Array(tail)];
let result = 'pending';
window.__vantrel_native__(key, parts, (answer, text) => {
  if (answer === null) { result = {unsent: text}; return; }
  const ok = answer[0] === 111;
  result = ok ? {ok: new TextDecoder().decode(answer.subarray(1))}
              : {err: JSON.parse(new TextDecoder().decode(answer.subarray(1)))};
});
setTimeout(() => done(result), 1500);
"""


def header(cmd='"compress_image"', args="{}", blobs="[]", raw="false"):
    return '{"cmd":%s,"cb":1,"err":2,"raw":%s,"args":%s,"blobs":%s}' % (cmd, raw, args, blobs)


def bad_data(detail):
    return "invalid args `data` for command `compress_image`: " + detail


BYTES_PAYLOAD = bad_data("command compress_image expected a value for key data but the IPC call used a bytes payload")
UNDECODABLE = "decode failed: The image format could not be determined"


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def memory_files_mb(pid):
    """The size of the memory files (memfd) the process holds open: a call's
    body kept there is in no process's resident memory."""
    total = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        path = "/proc/%d/fd/%s" % (pid, fd)
        try:
            if os.readlink(path).startswith("/memfd:"):
                total += os.stat(path).st_size
        except OSError:
            pass
    return total / 1048576.0


def footprint(app, web):
    return {"app": h.status_mb(app, "VmRSS"), "web": h.status_mb(web, "VmRSS"), "app files": open_files(app), "web files": open_files(web),
            "app memfd": memory_files_mb(app), "web memfd": memory_files_mb(web)}


class BridgeCalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_bridge_calls")
        try:
            cls.app = cls.env.app_session(BINARY)
            cls.s = cls.app.session
            cls.s.wait_for("document.readyState === 'complete'")
            cls.key = h.invoke_key(cls.s)
        except Exception:
            cls.env.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def invoke(self, command, make):
        return self.s.execute_async(INVOKE, command, make)

    def test_typed_arrays_keep_their_numbers_and_byte_buffers_cross_as_bytes(self):
        cases = [
            # Inside the arguments: typed arrays of other numbers are lists of them.
            ("{data: new Int8Array([-1])}", bad_data("invalid value: integer `-1`, expected u8")),
            ("{data: new Uint16Array([300])}", bad_data("invalid value: integer `300`, expected u8")),
            ("{data: new Float32Array([1.5])}", bad_data("invalid type: floating point `1.5`, expected u8")),
            ("{data: new Int16Array([7, 8])}", UNDECODABLE),
            # Byte arrays and byte buffers are bytes.
            ("{data: new Uint8Array([1, 2, 3])}", UNDECODABLE),
            ("{data: new Uint8ClampedArray(3)}", UNDECODABLE),
            ("{data: new ArrayBuffer(3)}", UNDECODABLE),
            ("{data: new DataView(new ArrayBuffer(8), 2, 3)}", UNDECODABLE),
            ("{data: new Uint8Array(new ArrayBuffer(10), 4, 0)}", UNDECODABLE),
            # An argument that is itself an array or a buffer is a raw payload.
            ("new Float32Array([1.5])", BYTES_PAYLOAD),
            ("new Uint16Array([1, 2])", BYTES_PAYLOAD),
            ("new Int8Array([-1])", BYTES_PAYLOAD),
            ("new Uint8Array([1, 2])", BYTES_PAYLOAD),
            ("new ArrayBuffer(4)", BYTES_PAYLOAD),
            ("new DataView(new ArrayBuffer(4))", BYTES_PAYLOAD),
            ("[1, 2]", BYTES_PAYLOAD),
        ]
        for make, text in cases:
            with self.subTest(args=make):
                self.assertEqual(self.invoke("compress_image", make), {"err": text})

    def test_arguments_the_reader_refuses_are_rejected_not_left_pending(self):
        deep_arrays = "(() => { let v = 1; for (let i = 0; i < 1100; i++) v = [v]; return {data: [], v}; })()"
        deep_but_readable = "(() => { let v = 1; for (let i = 0; i < 900; i++) v = {a: v}; return {data: [], v}; })()"
        cases = [
            ("compress_image", "{data: [], note: '\\ud800'}"),
            ("compress_image", "{data: [], note: 'a\\udc00b'}"),
            ("compress_\ud800", "{data: []}"),
            ("compress_image", deep_arrays),
        ]
        for command, make in cases:
            with self.subTest(command=command, args=make[:40]):
                got = self.invoke(command, make)
                self.assertIsInstance(got, dict, "never left pending")
                self.assertIn("err", got)
                self.assertIsInstance(got["err"], str)
                self.assertTrue(got["err"].startswith("the call's header is no JSON: "), got["err"])
        self.assertEqual(self.invoke("compress_image", deep_but_readable), {"err": UNDECODABLE})
        # A paired surrogate is text like any other.
        self.assertEqual(self.invoke("compress_image", "{data: [], note: '\\ud83d\\ude00'}"), {"err": UNDECODABLE})
        # Arguments with no JSON form fail in the page, with a text.
        got = self.invoke("compress_image", "{data: [1n]}")
        self.assertIsInstance(got.get("err"), str, got)

    def test_bodies_with_the_key_that_cannot_be_read_are_rejected(self):
        too_long = header(args='{"data":null}', blobs='[[["data"],10]]')
        cases = [
            (None, None, [], "the call's body is too short for its header length"),
            (header(), 1 << 20, [], "the call's header is longer than its body"),
            (too_long, None, [1, 2, 3], "a byte buffer of the call is longer than the rest of its body"),
            ("not json", None, [], None),
            (header(args='{"data":null}', blobs='[[["elsewhere"],1]]'), None, [1],
             "a byte buffer of the call has no place in its arguments"),
            ('{"cb":1,"err":2,"args":{}}', None, [], "the call's header lacks its command name or ids"),
        ]
        for head, length, tail, text in cases:
            with self.subTest(header=head, length=length):
                got = self.s.execute_async(RAW_CALL, self.key, head, length, tail)
                self.assertIsInstance(got, dict, "never left pending")
                self.assertIn("err", got)
                if text is not None:
                    self.assertEqual(got["err"], text)
                else:
                    self.assertTrue(got["err"].startswith("the call's header is no JSON: "), got["err"])
        # The same way in, a body the bridge script would make is a call.
        got = self.s.execute_async(RAW_CALL, self.key, header(cmd='"nope"'), None, [])
        self.assertEqual(got, {"err": "Command nope not found"})

    def test_parts_that_are_no_bytes_fail_at_once(self):
        thrown = self.s.execute(
            "try { window.__vantrel_native__(arguments[0], ['text'], () => {}); return 'sent'; }"
            "catch (e) { return String(e); }", self.key)
        self.assertIn("no byte array", thrown)
        thrown = self.s.execute(
            "try { window.__vantrel_native__(arguments[0], [new Uint8Array(4)]); return 'sent'; }"
            "catch (e) { return 'TypeError: ' + (e.name === 'TypeError'); }", self.key)
        self.assertEqual(thrown, "TypeError: true")

    def test_calls_with_a_wrong_or_missing_key_are_dropped_and_released(self):
        app = self.app.app_pids()[0]
        web = h.web_process_of(app)
        calls = 300
        send = """
        const done = arguments[arguments.length - 1];
        const [calls, key] = [arguments[0], arguments[1]];
        const head = new TextEncoder().encode(JSON.stringify({cmd: 'compress_image', cb: 1, err: 2, raw: false,
          args: {data: null}, blobs: [[['data'], 1 << 20]]}));
        const first = new Uint8Array(4 + head.length);
        new DataView(first.buffer).setUint32(0, head.length, true);
        first.set(head, 4);
        const megabyte = new Uint8Array(1 << 20).fill(7);
        window.__settled = 0;
        for (let i = 0; i < calls; i++) {
          const k = i % 3 === 0 ? undefined : i % 3 === 1 ? '' : key.replace(/./, c => c === 'a' ? 'b' : 'a');
          window.__vantrel_native__(k, [first, megabyte], () => { window.__settled++; });
        }
        // Answered after all of them: the dropped calls were taken and let go.
        window.vantrel.core.invoke('nope', {}).catch(e => e).then(good =>
          setTimeout(() => done([window.__settled, good]), 1500));
        """
        # Warm up once, so that what the first calls make for good stays out
        # of the comparison.
        self.s.execute_async(send, 20, self.key)
        time.sleep(1)
        before = footprint(app, web)
        self.assertEqual(self.s.execute_async(send, calls, self.key), [0, "Command nope not found"])
        time.sleep(1)
        after = footprint(app, web)
        print("\ndropped calls: %d of 1 MB; before %s; after %s" % (calls, before, after), file=sys.stderr)
        # Held, they would take a megabyte and a file each.
        self.assertLess(after["app"] - before["app"], 48, (before, after))
        self.assertLess(after["web"] - before["web"], 96, (before, after))
        self.assertLess(after["app files"] - before["app files"], 16, (before, after))
        self.assertLess(after["web files"] - before["web files"], 16, (before, after))
        for held in ("app memfd", "web memfd"):
            self.assertLess(after[held] - before[held], 8, (before, after))

    def test_frames_call_from_their_own_document(self):
        # A frame of the app-local origin calls like the page; frames of other
        # documents are refused by their own URL, whatever their script says.
        in_frame = """
        const done = arguments[arguments.length - 1];
        const [how, src] = [arguments[0], arguments[1]];
        const call = "(window.vantrel ? window.vantrel.core.invoke('compress_image', {data: []})" +
          ".then(v => ({ok: v}), e => ({err: e})) : Promise.resolve('no bridge'))" +
          ".then(r => parent.postMessage(r, '*'));";
        const script = '<scr' + 'ipt>' + call + '</scr' + 'ipt>';
        const f = document.createElement('iframe');
        window.addEventListener('message', function on(e) { window.removeEventListener('message', on); done(e.data); });
        if (how === 'local') { f.src = src; f.onload = () => f.contentWindow.eval(call); }
        else if (how === 'srcdoc') f.srcdoc = script;
        else f.src = 'data:text/html,' + encodeURIComponent(script);
        document.body.appendChild(f);
        """
        self.assertEqual(self.s.execute_async(in_frame, "local", "vantrel://localhost/frame.html"), {"err": UNDECODABLE})
        for how in ("data", "srcdoc"):
            with self.subTest(frame=how):
                self.assertEqual(self.s.execute_async(in_frame, how, None),
                                 {"err": "Command compress_image not allowed by ACL"})
        # The function of a document that its frame has left no longer calls.
        stale = self.s.execute_async("""
        const done = arguments[arguments.length - 1];
        const f = document.createElement('iframe');
        f.src = 'vantrel://localhost/one.html';
        f.onload = () => {
          const kept = f.contentWindow.__vantrel_native__;
          f.onload = () => {
            try { kept(arguments[0], [new Uint8Array(1)], () => {}); done('sent'); } catch (e) { done(String(e)); }
          };
          f.src = 'vantrel://localhost/two.html';
        };
        document.body.appendChild(f);
        """, self.key)
        self.assertIn("no longer shown", stale)

    def test_long_byte_arrays_of_answers_are_uint8_arrays(self):
        # A small PNG made in the page; its WebP is well over the length that
        # is lifted out of the answer's text.
        got = self.s.execute_async("""
        const done = arguments[arguments.length - 1];
        const c = document.createElement('canvas'); c.width = 64; c.height = 64;
        const g = c.getContext('2d');
        for (let i = 0; i < 64; i++) { g.fillStyle = 'hsl(' + i * 37 + ',80%,50%)'; g.fillRect(i, (i * 7) % 64, 9, 9); }
        c.toBlob(b => b.arrayBuffer().then(buf => window.vantrel.core.invoke('compress_image',
            {data: new Uint8Array(buf), lossless: true})).then(r => done([r.bytes instanceof Uint8Array,
            r.bytes.length === r.optimized_size, Object.keys(r), String.fromCharCode(...r.bytes.subarray(0, 4))]),
          e => done(String(e))), 'image/png');
        """)
        self.assertEqual(got, [True, True, ["bytes", "width", "height", "original_size", "optimized_size"], "RIFF"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
