"""Real drags onto the real window: files from another program (a small GTK
drag source, moved with xdotool while its button is held) reach the drop
zone as a drop with the files' contents, as picking them does, each read only
when the page reads it; links, text,
drops elsewhere, cancelled drags and drags that leave the window change
nothing, and the zone's look follows the pointer."""

import json
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "page"))
from page_util import PageCase, h, main  # noqa: E402

DRAG_SOURCE = os.path.join(HERE, "..", "harness", "drag_source.py")
# Debian's Python has the GTK bindings; the one on PATH may not.
SYSTEM_PYTHON = "/usr/bin/python3"
TITLE = "Vantrel \u2014 \u672c\u5730\u56fe\u7247\u538b\u7f29"
SOURCE_AT = (1000, 800)

# Every drop event the page sees, with what it carries.
WATCH_DROPS_JS = r"""
window.__drops = [];
window.addEventListener('drop', function (e) {
  window.__drops.push({trusted: e.isTrusted, target: e.target.id || e.target.tagName,
                       files: Array.from(e.dataTransfer.files).map(function (f) { return f.name; }),
                       x: e.clientX, y: e.clientY});
}, true);
return true;
"""

RECORDS_JS = r"""
return history.map(function (r) {
  var f = sessionFiles.get(r.id);
  return {name: r.name, orig: r.orig, opt: r.opt, w: r.w, h: r.h,
          source: f ? [f.name, f.mime, f.bytes.length] : null};
});
"""


class DragSource:
    """One run of the drag source, its reports read as they come."""

    def __init__(self, env, mode, items):
        self.env = env
        self.proc = subprocess.Popen(
            [SYSTEM_PYTHON, DRAG_SOURCE, "--at", "%d,%d" % SOURCE_AT, mode] + list(items),
            env=env.app_env(automation=False), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        self.events = []
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ready = self.wait_for("ready")
        self.centre = (ready["x"] + ready["width"] // 2, ready["y"] + ready["height"] // 2)

    def _read(self):
        for line in self.proc.stdout:
            self._lines.put(json.loads(line))

    def _drain(self, timeout):
        try:
            self.events.append(self._lines.get(timeout=timeout))
            return True
        except queue.Empty:
            return False

    def wait_for(self, event, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            for e in self.events:
                if e["event"] == event:
                    return e
            if self.proc.poll() is not None and self._lines.empty():
                raise AssertionError("drag source ended: " + self.proc.stderr.read())
            if not self._drain(max(0.0, deadline - time.monotonic())) and time.monotonic() > deadline:
                raise AssertionError("drag source never reported %r; it said %s" % (event, self.events))

    def uri_list_requests(self):
        while self._drain(0):
            pass
        return sum(1 for e in self.events if e["event"] == "data-get" and e["target"] == "text/uri-list")

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class FileDropTest(PageCase):
    NAME = "app_file_drop"

    def setUp(self):
        super().setUp()
        self.reset()
        self.js(WATCH_DROPS_JS)

    def xdotool(self, *args):
        subprocess.run([h.XDOTOOL] + [str(a) for a in args], env=self.env.app_env(False), check=True, timeout=10)

    def screen_point(self, element_id=None, css=None, dx=0.5, dy=0.5):
        """A point of an element on the screen (no window manager: the view starts at the window's corner)."""
        win = subprocess.run([h.XDOTOOL, "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                             env=self.env.app_env(False), capture_output=True, text=True).stdout.split()[0]
        geo = subprocess.run([h.XDOTOOL, "getwindowgeometry", "--shell", win], env=self.env.app_env(False),
                             capture_output=True, text=True).stdout
        pos = dict(line.split("=") for line in geo.split())
        r = self.js("return document.querySelector(arguments[0]).getBoundingClientRect().toJSON()",
                    css or "#" + element_id)
        return (int(pos["X"]) + int(r["x"] + r["width"] * dx), int(pos["Y"]) + int(r["y"] + r["height"] * dy))

    def glide(self, start, end, steps=20):
        for i in range(1, steps + 1):
            self.xdotool("mousemove", int(start[0] + (end[0] - start[0]) * i / steps),
                         int(start[1] + (end[1] - start[1]) * i / steps))
            time.sleep(0.03)

    def drag(self, source, to, then=None, finish="release", away=None):
        """Presses on the source, glides to `to`, runs `then` while the button is still
        held, glides on to `away` if given, and ends with a release or Escape. Gives
        how often the source was asked for its URI list during the drag, and how the
        drag failed (None when the window took the drop)."""
        before = source.uri_list_requests()
        self.xdotool("mousemove", *source.centre)
        time.sleep(0.2)
        self.xdotool("mousedown", 1)
        self.glide(source.centre, to)
        time.sleep(0.3)
        if then:
            then()
        if away:
            self.glide(to, away)
            time.sleep(0.3)
        if finish == "escape":
            self.xdotool("key", "Escape")
        self.xdotool("mouseup", 1)
        source.wait_for("end")
        time.sleep(0.5)
        failed = [e["result"] for e in source.events if e["event"] == "failed"]
        return source.uri_list_requests() - before, failed[0] if failed else None

    def over(self):
        return self.js("return document.getElementById('drop').classList.contains('over')")

    def drop_files(self, paths, target=None):
        source = DragSource(self.env, "files", paths)
        try:
            seen = {}

            def hovering():
                self.s.wait_for("document.getElementById('drop').classList.contains('over')", timeout=10,
                                what="the drop zone under the drag")
                seen["over"] = True

            asked, failed = self.drag(source, target or self.screen_point("drop"), then=None if target else hovering)
            # Told apart from files that do not arrive: a drop that never happened.
            self.assertGreaterEqual(asked, 1, "the source was never asked for its files")
            self.assertIsNone(failed, "the window did not take the drop")
            return seen.get("over", False)
        finally:
            source.close()

    def records(self):
        return self.js(RECORDS_JS)

    def test_dropped_files_become_rows_as_picked_ones_do(self):
        one = self.fixture("单张 photo.png", 64, 48, seed=1)
        self.assertTrue(self.drop_files([one]), "the zone shows the drag over it")
        self.s.wait_for("history.length === 1 && window.__renders >= 1", timeout=30, what="the dropped file's row")
        self.assertEqual([r[0] for r in self.row_texts()], ["单张 photo.webp"])
        self.assertFalse(self.over(), "the zone looks as before once the drop is over")
        drops = self.js("return window.__drops")
        self.assertEqual(len(drops), 1, "one drop reaches the page, not the web view's own as well: %s" % drops)
        self.assertEqual(drops[0]["target"], "drop")
        self.assertEqual(drops[0]["files"], ["单张 photo.png"])

        first = self.fixture("first.jpg", 80, 60, seed=2)
        text = self.text_file("notes.txt")
        third = self.fixture("third.png", 40, 30, seed=3)
        self.drop_files([first, text, third])
        self.s.wait_for("history.length === 3 && window.__renders >= 2", timeout=60, what="the batch of three")
        time.sleep(0.3)
        self.assertEqual(self.renders(), 2, "one redraw per drop")
        self.assertEqual([r[0] for r in self.row_texts()], ["third.webp", "first.webp", "单张 photo.webp"])
        toasts = self.toasts()
        self.assertEqual(len(toasts), 1, toasts)
        self.assertTrue(toasts[0].startswith("notes.txt 压缩失败：decode failed: "), toasts[0])
        dropped = self.records()

        # The same files picked give the same records, sources and failures.
        self.reset()
        self.pick([one], expect_records=1)
        self.pick([first, text, third], expect_records=2)
        self.assertEqual(self.records(), dropped)
        self.assertEqual(self.toasts(), toasts)
        # The bytes the page holds are the file's own.
        with open(third, "rb") as f:
            content = list(f.read())
        self.assertEqual(self.js("return Array.from(sessionFiles.get(history[0].id).bytes)"), content)

    def test_a_file_that_cannot_be_read_is_reported(self):
        gone = os.path.join(self.fixtures, "gone.png")
        folder = os.path.join(self.fixtures, "a folder.png")
        os.makedirs(folder, exist_ok=True)
        good = self.fixture("good.png", 20, 20, seed=4)
        self.drop_files([gone, folder, good])
        self.s.wait_for("history.length === 1 && window.__toasts.length === 2", timeout=30,
                        what="one row and two toasts")
        self.assertEqual(self.toasts(), ["gone.png 压缩失败：无法读取文件（No such file or directory）",
                                         "a folder.png 压缩失败：无法读取文件（不是普通文件）"])
        self.assertEqual([r[0] for r in self.row_texts()], ["good.webp"])

    def test_a_huge_file_is_refused_by_its_size_without_being_read(self):
        huge = os.path.join(self.fixtures, "huge.png")
        with open(huge, "wb") as f:
            f.truncate(3 << 30)  # 3 GB, sparse: nothing on disk to read but zeros
        web = h.web_process_of(self.app.app_pids()[0])
        before = h.status_mb(web, "VmRSS")
        h.reset_peak(web)
        self.drop_files([huge])
        self.s.wait_for("window.__toasts.length === 1", timeout=10, what="the size toast")
        toast = self.toasts()[0]
        self.assertTrue(toast.startswith("huge.png 压缩失败：文件过大（"), toast)
        self.assertTrue(toast.endswith("），单个文件最大 256 MB"), toast)
        grown = h.status_mb(web, "VmHWM") - before
        self.assertLess(grown, 100, "the web process grew by %.0f MB" % grown)
        # The window goes on working.
        self.drop_files([self.fixture("after.png", 20, 20, seed=8)])
        self.s.wait_for("history.length === 1", timeout=30, what="the next drop's row")
        self.assertEqual([r[0] for r in self.row_texts()], ["after.webp"])

    def test_drops_that_are_not_files_on_the_zone_change_nothing(self):
        p = self.fixture("elsewhere.png", 20, 20, seed=5)
        url = self.s.url
        # Files dropped beside the zone: on the table's head.
        self.drop_files([p], target=self.screen_point(css="thead"))
        drops = self.js("return window.__drops")
        self.assertEqual([d["files"] for d in drops], [["elsewhere.png"]])
        self.assertNotEqual(drops[0]["target"], "drop")
        # A link and some text on the zone itself.
        for mode, items in (("link", ["https://example.org/picture.png"]), ("text", ["just", "words"])):
            source = DragSource(self.env, mode, items)
            try:
                self.drag(source, self.screen_point("drop"),
                          then=lambda: self.s.wait_for("document.getElementById('drop').classList.contains('over')",
                                                       timeout=10, what="the zone under a %s drag" % mode))
            finally:
                source.close()
            self.assertFalse(self.over(), mode)
        time.sleep(0.5)
        self.assertEqual(self.js("return history.length"), 0)
        self.assertEqual(self.toasts(), [])
        self.assertEqual(self.s.url, url)
        self.assertEqual(self.js("return document.getElementById('drop') !== null"), True)

    def test_cancelled_and_departing_drags_leave_the_zone_as_it_was(self):
        p = self.fixture("undecided.png", 20, 20, seed=6)
        waiting = lambda: self.s.wait_for("document.getElementById('drop').classList.contains('over')",  # noqa: E731
                                          timeout=10, what="the zone under the drag")
        source = DragSource(self.env, "files", [p])
        try:
            # Escape while over the zone.
            _, failed = self.drag(source, self.screen_point("drop"), then=waiting, finish="escape")
            self.assertEqual(failed, "user-cancelled")
            self.assertFalse(self.over(), "a cancelled drag")
        finally:
            source.close()
        source = DragSource(self.env, "files", [p])
        try:
            # Over the zone, then out of the window, and let go there.
            _, failed = self.drag(source, self.screen_point("drop"), then=waiting, away=(1200, 60))
            self.assertEqual(failed, "no-target")
            self.assertFalse(self.over(), "a drag that left the window")
        finally:
            source.close()
        self.assertEqual(self.js("return [history.length, window.__drops.length]"), [0, 0])
        self.assertEqual(self.toasts(), [])


if __name__ == "__main__":
    main()
