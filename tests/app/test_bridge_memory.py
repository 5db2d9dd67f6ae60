"""The page with a result of about 100 MB: picked through the page's own file
input in lossless mode, its row drawn and its WebP kept for saving, while the
web process grows by less than three times the answer's size."""

import os
import random
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
CONVERT = "/usr/bin/convert"
# Random pixels: lossless WebP cannot make them smaller, about 3 bytes each.
WIDTH, HEIGHT = 5800, 5800


class LargeAnswer(unittest.TestCase):
    def test_a_100_mb_answer_keeps_the_web_process_small(self):
        with h.Environment("app_bridge_memory") as env:
            photo = os.path.join(env.tmp, "noise.jpg")
            pixels = random.Random(5).randbytes(WIDTH * HEIGHT * 3)
            subprocess.run([CONVERT, "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", "-quality", "95",
                            photo], input=pixels, check=True, timeout=300)
            del pixels
            with env.app_session(BINARY) as s:
                s.wait_for("document.readyState === 'complete' && typeof render === 'function'")
                s.by_id("lossless").click()
                app = env._sessions[-1].app_pids()[0]
                web = h.web_process_of(app)
                time.sleep(1)
                before = h.status_mb(web, "VmRSS")
                h.reset_peak(web)
                h.reset_peak(app)
                s.by_id("file").pick_files([photo])
                s.wait_for("document.querySelectorAll('#rows tr').length === 1", timeout=540, interval=0.5)
                peak = h.status_mb(web, "VmHWM")
                record = s.execute("return JSON.parse(localStorage.getItem('vn_history_v1'))[0]")
                answer_mb = record["opt"] / 1048576.0
                print("\nanswer %.1f MB; web process %.0f MB before, peak %.0f MB (+%.0f, %.2f x); app peak %.0f MB"
                      % (answer_mb, before, peak, peak - before, (peak - before) / answer_mb,
                         h.status_mb(app, "VmHWM")), file=sys.stderr)
                self.assertGreater(answer_mb, 90)
                self.assertEqual((record["w"], record["h"]), (WIDTH, HEIGHT))
                # The result is there to be saved.
                self.assertEqual(s.execute("return document.querySelector('#rows a.dl').textContent"), "下载")
                self.assertLess(peak - before, 3 * answer_mb)


if __name__ == "__main__":
    unittest.main(verbosity=2)
