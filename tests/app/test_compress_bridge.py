"""compress_image from the real page in the real window, through
window.vantrel.core.invoke, against a direct call of the compressor."""

import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
REFERENCE = os.environ.get("VANTREL_COMPRESS_REFERENCE") or os.path.join(os.path.dirname(BINARY), "tests", "app",
                                                                         "compress_reference")
FIXTURES = os.path.join(HERE, "..", "compress", "fixtures")

READ_AND_INVOKE = """
const done = arguments[arguments.length - 1];
const [index, extra] = [arguments[0], arguments[1]];
document.getElementById('probe').files[index].arrayBuffer().then(buf =>
  window.vantrel.core.invoke('compress_image', Object.assign({data: new Uint8Array(buf)}, extra)))
  .then(v => done(v.bytes instanceof Uint8Array ? {ok: Object.assign({}, v, {bytes: Array.from(v.bytes)})}
                                                : {bytesNotUint8Array: v}),
        e => done({err: e}));
"""

INVOKE = """
const done = arguments[arguments.length - 1];
window.vantrel.core.invoke('compress_image', arguments[0]).then(v => done({ok: v}), e => done({err: e}));
"""


def reference(path, quality, lossless):
    r = subprocess.run([REFERENCE, path, str(quality), "1" if lossless else "0"], capture_output=True, text=True)
    return {"ok": json.loads(r.stdout)} if r.returncode == 0 else {"err": r.stdout.strip()}


class CompressThroughTheWindow(unittest.TestCase):
    def test_answers_match_the_direct_call(self):
        files = [os.path.abspath(os.path.join(FIXTURES, f)) for f in ("palette4_trns.png", "colour.jpg",
                                                                      "anim.gif", "lossy.webp")]
        text = os.path.join(FIXTURES, "..", "make_fixtures.py")
        files.append(os.path.abspath(text))
        with h.Environment("compress_bridge") as env, env.app_session(BINARY) as s:
            s.wait_for("document.readyState === 'complete'")
            s.execute("const i = document.createElement('input'); i.type = 'file'; i.multiple = true;"
                      "i.id = 'probe'; document.body.appendChild(i);")
            s.by_id("probe").pick_files(files)
            for i, path in enumerate(files):
                for extra, quality, lossless in (({}, 82, False), ({"quality": 40}, 40, False),
                                                 ({"quality": 5, "lossless": True}, 5, True)):
                    with self.subTest(file=os.path.basename(path), extra=extra):
                        got = s.execute_async(READ_AND_INVOKE, i, extra)
                        self.assertEqual(got, reference(path, quality, lossless))
            got = s.execute_async(READ_AND_INVOKE, len(files) - 1, {})
            self.assertEqual(got, {"err": "decode failed: The image format could not be determined"})

            # Argument errors reach the page as the shell's texts, typed arrays
            # and plain arrays of numbers alike.
            cases = [
                ({"data": [256]}, "invalid args `data` for command `compress_image`: invalid value: integer `256`, "
                                  "expected u8"),
                ({"quality": 90}, "invalid args `data` for command `compress_image`: command compress_image "
                                  "missing required key data"),
                ({"data": [], "quality": "90"}, "invalid args `quality` for command `compress_image`: invalid type: "
                                                "string \"90\", expected f32"),
                ({"data": [], "lossless": 1}, "invalid args `lossless` for command `compress_image`: invalid type: "
                                              "integer `1`, expected a boolean"),
                ({"data": []}, "decode failed: The image format could not be determined"),
            ]
            for args, text in cases:
                with self.subTest(args=args):
                    self.assertEqual(s.execute_async(INVOKE, args), {"err": text})
            raw = s.execute_async("const done = arguments[arguments.length - 1];"
                                  "window.vantrel.core.invoke('compress_image', new Uint8Array([1, 2]))"
                                  ".then(v => done({ok: v}), e => done({err: e}));")
            self.assertEqual(raw, {"err": "invalid args `data` for command `compress_image`: command compress_image "
                                          "expected a value for key data but the IPC call used a bytes payload"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
