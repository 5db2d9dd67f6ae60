"""Two starts on one profile folder: the second start's window opens in the
process that serves the folder, with a key of its own; what the windows
store goes to one place, so after both are closed, in either order, the last
write is what a new start finds."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()

PAGE_READY = ("document.readyState === 'complete' && typeof render === 'function' && "
              "document.getElementById('acct').textContent !== ''")

# A call sent with `key`: its answer's kind, or "pending" when none came.
CALL_WITH_KEY = """
const done = arguments[arguments.length - 1];
const head = new TextEncoder().encode('{"cmd":"compress_image","cb":1,"err":2,"raw":false,"args":{},"blobs":[]}');
const first = new Uint8Array(4 + head.length);
new DataView(first.buffer).setUint32(0, head.length, true);
first.set(head, 4);
let result = 'pending';
window.__vantrel_native__(arguments[0], [first], answer => { result = answer === null ? 'unsent' : 'answered'; });
setTimeout(() => done(result), 1500);
"""

STORED_NAMES = "return JSON.parse(localStorage.getItem('vn_history_v1') || '[]').map(r => r.name)"


class TwoStarts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = h.Environment("app_two_starts")
        cls.pictures = []
        for i in range(4):
            path = os.path.join(cls.env.tmp, "pick%d.png" % i)
            subprocess.run(["convert", "-size", "%dx8" % (8 + i), "gradient:red-blue", path], check=True)
            cls.pictures.append(path)

    @classmethod
    def tearDownClass(cls):
        cls.env.close()

    def start_two(self):
        """A driven first start and a plain second one; the session on the
        first start's process, and the handles of both windows."""
        first = self.env.run_driven(BINARY)
        s = first.session()
        s.wait_for(PAGE_READY, what="the first window's page")
        own = s.window_handle()
        second = self.env.run_plain(BINARY)
        self.assertEqual(second.wait(30), 0, second.stderr())
        self.assertIn("opened this window", second.stderr())
        s.wait_for("true")
        other = None
        for _ in range(100):
            handles = s.window_handles()
            if len(handles) == 2:
                other = [x for x in handles if x != own][0]
                break
            subprocess.run(["sleep", "0.1"])
        self.assertIsNotNone(other, "the second start's window")
        s.switch_to_window(other)
        s.wait_for(PAGE_READY, what="the second window's page")
        return first, s, own, other

    def pick(self, s, handle, picture, rows):
        s.switch_to_window(handle)
        s.by_id("file").pick_files([picture])
        s.wait_for("document.querySelectorAll('#rows tr').length === %d" % rows, what="the new row")

    def test_each_window_has_a_key_of_its_own(self):
        first, s, a, b = self.start_two()
        self.addCleanup(first.stop)
        s.switch_to_window(a)
        key_a = h.invoke_key(s)
        s.switch_to_window(b)
        key_b = h.invoke_key(s)
        self.assertTrue(key_a and key_b)
        self.assertNotEqual(key_a, key_b)
        self.assertEqual(s.execute_async(CALL_WITH_KEY, key_b), "answered")
        self.assertEqual(s.execute_async(CALL_WITH_KEY, key_a), "pending", "another window's key is no key here")
        # Closing one window leaves the other working.
        s.switch_to_window(a)
        s.close_window()
        s.switch_to_window(b)
        self.assertEqual(s.execute_async(CALL_WITH_KEY, key_b), "answered")
        s.close_window()
        self.assertEqual(first.wait(30), 0)

    def test_the_last_write_is_what_a_new_start_finds(self):
        for run in range(6):
            b_closes_first = run % 2 == 1
            with self.subTest(run=run, b_closes_first=b_closes_first):
                first, s, a, b = self.start_two()
                self.addCleanup(first.stop)
                # Both pages start from nothing stored.
                s.execute("localStorage.clear()")
                for handle in (a, b):
                    s.switch_to_window(handle)
                    s.refresh()
                    s.wait_for(PAGE_READY + " && document.querySelectorAll('#rows tr').length === 0")
                # Each page keeps its own list and stores all of it: A, B, A, B.
                self.pick(s, a, self.pictures[0], 1)
                self.pick(s, b, self.pictures[1], 1)
                self.pick(s, a, self.pictures[2], 2)
                self.pick(s, b, self.pictures[3], 2)
                s.switch_to_window(a)
                s.execute("localStorage.setItem('vn_email', 'a@example.com')")
                s.switch_to_window(b)
                s.execute("localStorage.setItem('vn_session', 'b-session')")
                last = s.execute(STORED_NAMES)
                self.assertEqual(last, ["pick3.webp", "pick1.webp"])
                for handle in ((b, a) if b_closes_first else (a, b)):
                    s.switch_to_window(handle)
                    s.close_window()
                self.assertEqual(first.wait(30), 0)

                again = self.env.run_driven(BINARY)
                self.addCleanup(again.stop)
                t = again.session()
                t.wait_for(PAGE_READY, what="the page of a new start")
                self.assertEqual(t.execute(STORED_NAMES), last)
                self.assertEqual(t.execute("return [localStorage.getItem('vn_email'), localStorage.getItem('vn_session')]"),
                                 ["a@example.com", "b-session"])
                t.close_window()
                self.assertEqual(again.wait(30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
