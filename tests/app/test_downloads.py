"""Saving results from their rows in the real window: every click saves one
file under the row's name in the user's download folder (made when missing),
a taken name gets a free variant and the existing file stays as it is, a name
too long for the file system is shortened, and a save that fails is told."""

import base64
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "page"))
from page_util import BINARY, PageCase, h, main  # noqa: E402

# The bytes of a row's result, as the page holds them for saving.
RESULT_JS = r"""
var done = arguments[arguments.length - 1];
fetch(sessionBlobs.get(arguments[0])).then(function (r) { return r.arrayBuffer(); }).then(function (b) {
  var s = '', u = new Uint8Array(b);
  for (var i = 0; i < u.length; i++) s += String.fromCharCode(u[i]);
  done(btoa(s));
}, function (e) { done(String(e)); });
"""

# Results made from files of any name, through the page's own batch.
HANDLE_JS = r"""
var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
handle(arguments[1].map(function (n) { return new File([bytes], n, {type: 'image/png'}); }));
"""


class DownloadsTest(PageCase):
    NAME = "app_downloads"

    @classmethod
    def start_app(cls):
        # A download folder that does not exist yet, with a name that is not ASCII.
        cls.folder = os.path.join(cls.env.tmp, "saved", "下载 folder")
        with open(os.path.join(cls.env.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % cls.folder)
        super().start_app()

    def setUp(self):
        super().setUp()
        self.reset()
        if os.path.isdir(self.folder):
            shutil.rmtree(self.folder)
        elif os.path.exists(self.folder):
            os.remove(self.folder)

    def saved(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def written(self, name):
        # WebKit replaces the reserved empty file when it starts writing, so
        # the name can be missing for a moment.
        try:
            return os.path.getsize(os.path.join(self.folder, name)) > 0
        except FileNotFoundError:
            return False

    def wait_saved(self, names, timeout=30):
        """Waits until the folder holds exactly `names`, each written whole."""
        deadline = time.monotonic() + timeout
        while True:
            now = self.saved()
            if now == sorted(names) and all(self.written(n) for n in names):
                time.sleep(0.2)
                if self.saved() == now:
                    return
            if time.monotonic() > deadline:
                self.fail("the download folder holds %s, not %s" % (now, sorted(names)))
            time.sleep(0.1)

    def result_bytes(self, record_id):
        return base64.b64decode(self.s.execute_async(RESULT_JS, record_id))

    def content(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def links(self):
        return self.s.find_all("#rows a.dl")

    def make_results(self, names):
        p = self.fixture("source.png", 24, 16, seed=7)
        with open(p, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        n0 = self.js("return history.length")
        self.js(HANDLE_JS, data, names)
        self.s.wait_for("history.length === %d" % (n0 + len(names)), timeout=60)

    def test_a_taken_name_gets_a_free_variant_and_the_old_file_stays(self):
        p = self.fixture("photo.jpg", 60, 40, seed=1)
        self.pick([p], expect_records=1)
        rec = self.js("return history[0]")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "photo.webp"), "wb") as f:
            f.write(b"the user's own file")
        self.links()[0].click()
        self.wait_saved(["photo.webp", "photo (1).webp"])
        self.links()[0].click()
        self.wait_saved(["photo.webp", "photo (1).webp", "photo (2).webp"])
        self.assertEqual(self.content("photo.webp"), b"the user's own file")
        result = self.result_bytes(rec["id"])
        self.assertEqual(len(result), rec["opt"])
        self.assertEqual(self.content("photo (1).webp"), result)
        self.assertEqual(self.content("photo (2).webp"), result)

    def test_every_one_of_quick_clicks_saves_its_file(self):
        files = [self.fixture("quick%d.png" % i, 16 + i, 16, seed=10 + i) for i in range(5)]
        self.pick(files, expect_records=5)
        # All five in one go, as fast as a script can click.
        self.js("document.querySelectorAll('#rows a.dl').forEach(function (a) { a.click(); });")
        names = ["quick%d.webp" % i for i in range(5)]
        self.wait_saved(names)
        # And five real clicks in a row.
        x0, y0 = self.window_origin()
        for r in [a.rect() for a in self.links()]:
            self.xdotool("mousemove", x0 + int(r["x"] + r["width"] / 2), y0 + int(r["y"] + r["height"] / 2),
                         "click", 1)
        self.wait_saved(names + ["quick%d (1).webp" % i for i in range(5)])
        for rec in self.js("return history"):
            stem = rec["name"][:-len(".webp")]
            result = self.result_bytes(rec["id"])
            self.assertEqual(self.content(stem + ".webp"), result, stem)
            self.assertEqual(self.content(stem + " (1).webp"), result, stem)

    def test_names_are_saved_as_the_rows_show_them(self):
        cjk = "风" * 100          # 300 bytes of UTF-8
        emoji = "\U0001F600" * 70  # 280 bytes
        cases = [
            # source name, row name, saved name
            (".jpg", ".webp", ".webp"),
            ("a&b's 图.png", "a&b's 图.webp", "a&b's 图.webp"),
            ("x" * 260 + ".png", "x" * 260 + ".webp", "x" * 250 + ".webp"),
            (cjk + ".png", cjk + ".webp", "风" * 83 + ".webp"),
            (emoji + ".gif", emoji + ".webp", "\U0001F600" * 62 + ".webp"),
            ("dir/name.png", "dir/name.webp", "dir_name.webp"),
        ]
        self.make_results([c[0] for c in cases])
        rows = self.js("return history.map(function (r) { return [r.id, r.name]; })")[::-1]
        self.assertEqual([r[1] for r in rows], [c[1] for c in cases])
        self.js("document.querySelectorAll('#rows a.dl').forEach(function (a) { a.click(); });")
        # Five rows on the first page; the sixth is on the second.
        self.s.by_id("next").click()
        self.links()[0].click()
        self.wait_saved([c[2] for c in cases])
        for (record_id, _), (_, _, saved) in zip(rows, cases):
            self.assertLessEqual(len(saved.encode()), 255)
            self.assertEqual(self.content(saved), self.result_bytes(record_id), saved[:20])

    def test_a_missing_download_folder_is_made(self):
        self.assertFalse(os.path.exists(self.folder))
        self.pick([self.fixture("first save.png", 20, 20, seed=3)], expect_records=1)
        self.links()[0].click()
        self.wait_saved(["first save.webp"])

    def test_a_failed_save_is_told_and_writes_nothing(self):
        self.pick([self.fixture("blocked.png", 20, 20, seed=4)], expect_records=1)
        # The download folder cannot be made: a file stands where it would be.
        os.makedirs(os.path.dirname(self.folder), exist_ok=True)
        with open(self.folder, "w") as f:
            f.write("not a folder")
        self.links()[0].click()
        dialog = self.wait_window("^保存失败$")
        shot = self.env.artifact("save-failed-dialog.png")
        subprocess.run(["import", "-window", "root", shot], env=self.env.app_env(False), timeout=30)
        log = self.app.log_text()
        self.assertIn("could not save blocked.webp: 下载文件夹 %s 无法创建：Not a directory" % self.folder, log)
        h.send_wm_delete(self.env.display, dialog)
        self.wait_window("^保存失败$", gone=True)
        with open(self.folder) as f:
            self.assertEqual(f.read(), "not a folder")
        written = [os.path.join(d, n) for d, _, ns in os.walk(self.env.tmp) for n in ns if n.startswith("blocked")]
        self.assertEqual([w for w in written if not w.startswith(self.fixtures)], [])
        # Once the folder can be made again, the same row saves.
        os.remove(self.folder)
        self.links()[0].click()
        self.wait_saved(["blocked.webp"])

    def xdotool(self, *args):
        subprocess.run([h.XDOTOOL] + [str(a) for a in args], env=self.env.app_env(False), check=True, timeout=10)

    def window_origin(self):
        win = self.wait_window("^Vantrel — ")
        geo = subprocess.run([h.XDOTOOL, "getwindowgeometry", "--shell", str(win)], env=self.env.app_env(False),
                             capture_output=True, text=True, timeout=10).stdout
        pos = dict(line.split("=") for line in geo.split())
        return int(pos["X"]), int(pos["Y"])

    def wait_window(self, name, gone=False, timeout=20):
        return wait_window(self, name, gone, timeout)


def wait_window(case, name, gone=False, timeout=20):
    """The visible window whose title matches `name`, or its end."""
    deadline = time.monotonic() + timeout
    while True:
        r = subprocess.run([h.XDOTOOL, "search", "--onlyvisible", "--name", name], env=case.env.app_env(False),
                           capture_output=True, text=True, timeout=10)
        ids = [int(x) for x in r.stdout.split()]
        if bool(ids) != gone:
            return ids[0] if ids else None
        if time.monotonic() > deadline:
            case.fail("the window %s %s" % (name, "stayed" if gone else "never appeared"))
        time.sleep(0.1)


class FullFolderTest(PageCase):
    """A download folder that fills up while a result is written: a small
    file system of its own, mounted by the test where the machine lets it,
    else by the app's own start inside a mount namespace of its own."""

    NAME = "app_downloads_full"
    ROOM = 64 * 1024

    @classmethod
    def start_app(cls):
        cls.folder = os.path.join(cls.env.tmp, "full")
        os.makedirs(cls.folder, exist_ok=True)
        with open(os.path.join(cls.env.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % cls.folder)
        mount = ["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % cls.ROOM, "tmpfs", cls.folder]
        cls.mounted = "VANTREL_TEST_OWN_MOUNTS" not in os.environ and \
            subprocess.run(mount, capture_output=True).returncode == 0
        binary = BINARY
        if not cls.mounted:
            if subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"],
                              capture_output=True).returncode != 0:
                raise unittest.SkipTest("this machine lets the test mount no file system")
            binary = os.path.join(cls.env.tmp, "vantrel-in-its-own-mounts")
            with open(binary, "w") as f:
                f.write("#!/bin/sh\nexec unshare --user --map-root-user --mount sh -c '%s && exec \"$0\" \"$@\"' '%s' \"$@\"\n"
                        % (" ".join(mount), BINARY))
            os.chmod(binary, 0o755)
        cls.app = cls.env.app_session(binary)
        cls.s = cls.app.session
        cls.wait_ready()

    def setUp(self):
        super().setUp()
        self.reset()

    def test_a_save_that_runs_out_of_room_says_why_and_leaves_nothing(self):
        # The folder's file system has a few pages left.
        filler = "head -c %d /dev/zero > '%s/filler'" % (self.ROOM - 8192, self.folder)
        if self.mounted:
            subprocess.run(["sh", "-c", filler], check=True)
        else:
            self.fill_inside(filler)
        noise = os.path.join(self.fixtures, "noise.png")
        subprocess.run(["convert", "-size", "200x200", "xc:", "+noise", "Random", noise], check=True)
        self.s.by_id("lossless").click()
        self.pick([noise], expect_records=1)
        self.assertGreater(self.js("return history[0].opt"), self.ROOM)
        before = self.listing()
        self.s.find("#rows a.dl").click()
        dialog = wait_window(self, "^保存失败$")
        self.assertIn("could not save noise.webp: No space left on device", self.app.log_text())
        h.send_wm_delete(self.env.display, dialog)
        wait_window(self, "^保存失败$", gone=True)
        self.assertEqual(self.listing(), before)

    def app_pid(self):
        return [p for p in h.children_of(self.app.driver.proc.pid) if h.process_name(p) == "vantrel"][0]

    def fill_inside(self, command):
        """Runs `command` in the app's own mounts."""
        subprocess.run(["nsenter", "-t", str(self.app_pid()), "-U", "-m", "--preserve-credentials", "sh", "-c",
                        command], check=True)

    def listing(self):
        if self.mounted:
            return sorted(os.listdir(self.folder))
        return sorted(os.listdir("/proc/%d/root%s" % (self.app_pid(), self.folder)))

    @classmethod
    def tearDownClass(cls):
        if cls.mounted:
            subprocess.run(["umount", "-l", cls.folder])
        super().tearDownClass()


if __name__ == "__main__":
    main()
