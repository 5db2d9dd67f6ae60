"""From picking a photograph in the real app to its row drawn, beside cwebp on
the same files in the same run.

Usage: bench_page.py [PATH_TO_vantrel]   (default build/vantrel)

The photographs are made here (fractal plasma with grain, saved as JPEG at
quality 90), at about 2, 8 and 18 megapixels. The page's time runs from the
file input's change event to the animation frame after the table's redraw;
cwebp's is the wall time of `cwebp -q 82` on the same file. Best of RUNS each.
Goal: page / cwebp <= 1.15."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import vantrel_harness as h  # noqa: E402

SIZES = [("2MP", 1728, 1152), ("8MP", 3456, 2304), ("18MP", 5184, 3456)]
RUNS = 5
GOAL = 1.15
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
CWEBP = shutil.which("cwebp") or "/usr/bin/cwebp"

# Marks on the road: the bridge's request leaving (the file has been read) and
# its answer arriving (native work and carrying done).
HOOK = """
window.__bench = {t0: null, t1: null, sent: null, answered: null};
var realFetch = window.fetch, realBody = Response.prototype.arrayBuffer;
window.fetch = function () { window.__bench.sent = performance.now(); return realFetch.apply(this, arguments); };
Response.prototype.arrayBuffer = function () {
  return realBody.apply(this, arguments).then(function (b) { window.__bench.answered = performance.now(); return b; });
};
window.addEventListener('change', function (e) {
  if (e.target.id === 'file') window.__bench.t0 = performance.now();
}, true);
new MutationObserver(function () {
  requestAnimationFrame(function () { window.__bench.t1 = performance.now(); });
}).observe(document.getElementById('rows'), {childList: true});
return true;
"""


def make_photo(path, w, h_):
    subprocess.run([CONVERT, "-size", "%dx%d" % (w // 4, h_ // 4), "-seed", "7", "plasma:",
                    "-resize", "%dx%d!" % (w, h_), "-attenuate", "0.4", "+noise", "Gaussian",
                    "-quality", "90", path], check=True, timeout=600)


def cwebp_ms(path, out):
    times = []
    for _ in range(RUNS):
        t = time.monotonic()
        subprocess.run([CWEBP, "-quiet", "-q", "82", path, "-o", out], check=True, timeout=600)
        times.append((time.monotonic() - t) * 1000)
    return times


def page_ms(s, path):
    """Total times, and the phases of the fastest run: read, native and carrying, the rest."""
    times = []
    best = None
    for _ in range(RUNS):
        s.execute("window.__bench.t0 = null; window.__bench.t1 = null;")
        s.by_id("file").pick_files([path])
        s.wait_for("window.__bench.t1 !== null", timeout=600, interval=0.02)
        t0, sent, answered, t1 = s.execute(
            "var b = window.__bench; return [b.t0, b.sent, b.answered, b.t1]")
        times.append(t1 - t0)
        if best is None or t1 - t0 < best[0]:
            best = (t1 - t0, sent - t0, answered - sent, t1 - answered)
    return times, best[1:]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    binary = os.path.abspath(args[0]) if args else os.path.join(REPO, "build", "vantrel")
    work = tempfile.mkdtemp(prefix="vantrel-bench-page-")
    try:
        photos = []
        for label, w, h_ in SIZES:
            p = os.path.join(work, "photo-%s.jpg" % label)
            make_photo(p, w, h_)
            photos.append((label, w, h_, p))
        with h.Environment("bench_page") as env:
            with env.app_session(binary) as s:
                s.wait_for("document.readyState === 'complete' && typeof render === 'function'", timeout=60)
                s.execute(HOOK)
                s.set_timeouts(script_ms=600000)
                print("%-5s %11s %9s %9s %9s %7s   %s" % ("size", "pixels", "file", "page ms", "cwebp ms", "ratio",
                                                        "page phases: read + native and bridge + page after"))
                worst = 0.0
                for label, w, h_, p in photos:
                    page, phases = page_ms(s, p)
                    cw = cwebp_ms(p, os.path.join(work, "out.webp"))
                    ratio = min(page) / min(cw)
                    worst = max(worst, ratio)
                    print("%-5s %11s %8.1fM %9.0f %9.0f %7.2f   %.0f + %.0f + %.0f ms (medians: page %.0f, cwebp %.0f)" % (
                        label, "%dx%d" % (w, h_), os.path.getsize(p) / 1048576, min(page), min(cw), ratio,
                        phases[0], phases[1], phases[2], statistics.median(page), statistics.median(cw)))
                print("goal: ratio <= %.2f; worst %.2f: %s" % (GOAL, worst, "met" if worst <= GOAL else "NOT met"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
