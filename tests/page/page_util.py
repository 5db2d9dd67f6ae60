"""Shared helpers of the page tests: fixtures, expected texts, and a test case
class that drives one app start for all of its tests."""

import base64
import datetime
import decimal
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zoneinfo

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "harness"))

import vantrel_harness as h  # noqa: E402

BINARY = h.binary_from_argv()
# The page formats times in local time; a fixed zone makes the texts predictable.
TZ = "Asia/Shanghai"
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else (shutil.which("convert") or "convert")
DWEBP = shutil.which("dwebp") or "/usr/bin/dwebp"

# Development only: with MiniBrowser as the binary, the page is loaded from a
# file with a stand-in for the shell's invoke function (no real compression).
DEV_MINIBROWSER = os.path.basename(BINARY) == "MiniBrowser"

_DEV_STUB = r"""<script>
(function () {
  var tiny = [82,73,70,70,26,0,0,0,87,69,66,80,86,80,56,76,13,0,0,0,47,0,0,0,16,7,16,17,17,136,136,254,7,0];
  window.vantrel = {core: {invoke: function (cmd, args) {
    if (cmd !== "compress_image") return Promise.reject("Command " + cmd + " not found");
    var d = args.data;
    return createImageBitmap(new Blob([d])).then(function (b) {
      var out = tiny.slice();
      for (var i = 0; i < Math.round(d.length * (1 - args.quality / 200)); i++) out.push(0);
      return {bytes: out, width: b.width, height: b.height, original_size: d.length, optimized_size: out.length};
    }, function () { throw "decode failed: The image format could not be determined"; });
  }}};
})();
</script>"""


def sh(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, timeout=120, **kw)


def make_image(path, width, height, seed=1, quality=None, kind="plasma"):
    """A photo-like picture (plasma), or flat colour with kind="flat"."""
    src = "plasma:fractal" if kind == "plasma" else "xc:#3366aa"
    argv = [CONVERT, "-size", "%dx%d" % (width, height), "-seed", str(seed), src]
    if kind == "noise":
        argv = [CONVERT, "-size", "%dx%d" % (width, height), "-seed", str(seed), "xc:gray", "+noise", "Random"]
    if quality is not None:
        argv += ["-quality", str(quality)]
    fmt_path = path
    ext = os.path.splitext(path)[1].lower()
    if ext not in (".png", ".jpg", ".jpeg", ".gif", ".webp"):
        fmt_path = "png:" + path  # odd names: say the format outright
    sh(argv + [fmt_path])
    return path


def kb(n):
    """The size text, computed independently with decimals."""
    d = decimal.Decimal(n)
    if n >= 1048576:
        return str((d / 1048576).quantize(decimal.Decimal("0.01"), rounding=decimal.ROUND_HALF_UP)) + " MB"
    return str((d / 1024).quantize(decimal.Decimal("0.1"), rounding=decimal.ROUND_HALF_UP)) + " KB"


def ratio(orig, opt):
    x = (1 - opt / orig) * 100
    r = math.floor(x)
    return r + 1 if x - r >= 0.5 else r


def ratio_text(r):
    return "-%d%%" % r if r >= 0 else "+%d%%" % -r


def fmt_time(ts_ms):
    t = datetime.datetime.fromtimestamp(ts_ms / 1000, zoneinfo.ZoneInfo(TZ))
    return t.strftime("%m-%d %H:%M")


# Watches the table body and the toast; counts redraws and collects toast texts.
OBSERVE_JS = r"""
window.__renders = 0; window.__toasts = [];
new MutationObserver(function (ms) { window.__renders += ms.length; })
  .observe(document.getElementById('rows'), {childList: true});
new MutationObserver(function (ms) {
  ms.forEach(function (m) {
    m.addedNodes.forEach(function (n) { window.__toasts.push(n.textContent); });
  });
}).observe(document.getElementById('toast'), {childList: true, characterData: true, subtree: true});
return true;
"""

ROWS_JS = r"""
return Array.from(document.querySelectorAll('#rows tr')).map(function (tr) {
  return Array.from(tr.children).map(function (td) {
    var a = td.querySelector('a'), b = td.querySelector('button'), s = td.querySelector('span');
    return {text: td.textContent, cls: td.className,
            a: a ? {cls: a.className, href: a.getAttribute('href'), download: a.getAttribute('download'),
                    target: a.getAttribute('target'), text: a.textContent} : null,
            button: b ? {cls: b.className, up: b.getAttribute('data-up'), text: b.textContent,
                         disabled: b.disabled} : null,
            span: s ? {cls: s.className, title: s.getAttribute('title'), text: s.textContent} : null,
            elements: td.querySelectorAll('*').length};
  });
});
"""


class PageCase(unittest.TestCase):
    """One environment and one app start for all tests of the class."""

    NAME = "page"

    @classmethod
    def setUpClass(cls):
        cls.fixtures = tempfile.mkdtemp(prefix="vantrel-fixtures-")
        try:
            cls.env = h.Environment(cls.NAME, extra_env={"TZ": TZ})
        except Exception:
            shutil.rmtree(cls.fixtures, ignore_errors=True)
            raise
        try:
            cls.start_app()
        except Exception:
            cls.env.close()
            shutil.rmtree(cls.fixtures, ignore_errors=True)
            raise

    @classmethod
    def start_app(cls):
        if DEV_MINIBROWSER:
            cls.app = cls.env.app_session(BINARY, ["--automation"])
            cls.s = cls.app.session
            page_dir = os.path.join(cls.env.tmp, "page")
            os.makedirs(page_dir, exist_ok=True)
            with open(os.path.join(h.REPO, "ui", "index.html"), encoding="utf-8") as f:
                src = f.read()
            with open(os.path.join(page_dir, "index.html"), "w", encoding="utf-8") as f:
                f.write(src.replace("<head>", "<head>\n" + _DEV_STUB, 1))
            shutil.copy(os.path.join(h.REPO, "ui", "logo.png"), page_dir)
            cls.s.navigate("file://" + page_dir + "/index.html")
        else:
            cls.app = cls.env.app_session(BINARY)
            cls.s = cls.app.session
        cls.wait_ready()

    @classmethod
    def stop_app(cls):
        cls.app.close_window_and_wait()
        cls.app.stop()

    @classmethod
    def wait_ready(cls):
        cls.s.wait_for("document.readyState === 'complete' && typeof render === 'function' && "
                       "document.getElementById('acct').textContent !== ''", timeout=30, what="the page")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.s.screenshot(cls.env.artifact("last.png"))
        except Exception:
            pass
        cls.env.close()
        shutil.rmtree(cls.fixtures, ignore_errors=True)

    def setUp(self):
        self._t0 = time.monotonic()

    def tearDown(self):
        sys.stderr.write("[%.1fs] " % (time.monotonic() - self._t0))

    # --- page state ---

    def reset(self, storage=None):
        """Fresh page: storage replaced by `storage` (key -> text), page reloaded."""
        self.s.execute("localStorage.clear(); var s = arguments[0];"
                       "Object.keys(s).forEach(function (k) { localStorage.setItem(k, s[k]); });",
                       storage or {})
        self.s.refresh()
        self.wait_ready()
        self.s.execute(OBSERVE_JS)

    def js(self, script, *args):
        return self.s.execute(script, *args)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent", element_id)

    def shown(self, element_id):
        return self.js("var e = document.getElementById(arguments[0]);"
                       "return e.getClientRects().length > 0 && getComputedStyle(e).display !== 'none'",
                       element_id)

    def rows(self):
        return self.js(ROWS_JS)

    def row_texts(self):
        return [[c["text"] for c in r] for r in self.rows()]

    def stored(self):
        t = self.js("return localStorage.getItem('vn_history_v1')")
        return None if t is None else json.loads(t)

    def renders(self):
        return self.js("return window.__renders")

    def toasts(self):
        return self.js("return window.__toasts")

    def fixture(self, name, width=64, height=48, seed=1, **kw):
        return make_image(os.path.join(self.fixtures, name), width, height, seed=seed, **kw)

    def text_file(self, name, content="just some text, not an image\n"):
        p = os.path.join(self.fixtures, name)
        with open(p, "w") as f:
            f.write(content)
        return p

    def pick(self, paths, expect_records=None, expect_renders=1, timeout=60):
        """Chooses files in the page's file input and waits for the batch to end."""
        before = self.renders()
        n0 = self.js("return history.length")
        self.s.by_id("file").pick_files(paths)
        if expect_records is not None:
            self.s.wait_for("history.length === %d" % (n0 + expect_records), timeout=timeout,
                            what="%d new records" % expect_records)
        if expect_renders:
            self.s.wait_for("window.__renders >= %d" % (before + expect_renders), timeout=timeout,
                            what="the table redrawn")

    def alert_absent(self, wait=0.5):
        time.sleep(wait)
        try:
            self.s.alert_text()
        except h.WebDriverError as e:
            return e.error == "no such alert"
        return False


def b64(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode()


def main():
    unittest.main(verbosity=2)
