"""From picking a photograph in the real app to its row drawn, beside cwebp on
the same files in the same run.

Usage: bench_page.py [PATH_TO_vantrel]   (default build/vantrel)

The photographs are made here (fractal plasma with grain, saved as JPEG at
quality 90), at about 2, 8 and 18 megapixels. The page's time runs from the
file input's change event to the animation frame after the table's redraw;
cwebp's is the wall time of `cwebp -q 82` on the same file, run in turn with
the page. Best of RUNS each.
Goal: page / cwebp <= 1.05.

Then the memory of one large result: a picture of random pixels (5800 x 5800,
about 100 MB as lossless WebP) picked in lossless mode, with the peak resident
memory of the app and of its web process while it goes from the pick to its
row, beside that of the bare compression in a process of its own.
Goal: each peak <= 4 x the answer."""

import os
import random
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
GOAL = 1.05
MEMORY_GOAL = 4.0
NOISE = (5800, 5800)
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
CWEBP = shutil.which("cwebp") or "/usr/bin/cwebp"

# Marks on the road: the bridge's call leaving (the file has been read) and
# its answer arriving (native work and carrying done).
HOOK = """
window.__bench = {t0: null, t1: null, sent: null, answered: null};
var realNative = window.__vantrel_native__;
window.__vantrel_native__ = function (key, parts, settle) {
  window.__bench.sent = performance.now();
  return realNative.call(this, key, parts, function () {
    window.__bench.answered = performance.now();
    return settle.apply(this, arguments);
  });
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


def cwebp_once(path, out):
    t = time.monotonic()
    subprocess.run([CWEBP, "-quiet", "-q", "82", path, "-o", out], check=True, timeout=600)
    return (time.monotonic() - t) * 1000


def page_once(s, path):
    """The total time, and its phases: read, native and carrying, the rest."""
    s.execute("window.__bench.t0 = null; window.__bench.t1 = null;")
    s.by_id("file").pick_files([path])
    s.wait_for("window.__bench.t1 !== null", timeout=600, interval=0.02)
    t0, sent, answered, t1 = s.execute("var b = window.__bench; return [b.t0, b.sent, b.answered, b.t1]")
    return t1 - t0, (sent - t0, answered - sent, t1 - answered)


def page_and_cwebp(s, path, out):
    """Page runs and cwebp runs in turn, so that other work on the machine
    weighs on both alike; the phases are those of the fastest page run."""
    page, cwebp, best = [], [], None
    for _ in range(RUNS):
        total, phases = page_once(s, path)
        page.append(total)
        if best is None or total < best[0]:
            best = (total, phases)
        cwebp.append(cwebp_once(path, out))
    return page, cwebp, best[1]


def make_noise(path):
    w, h_ = NOISE
    pixels = random.Random(5).randbytes(w * h_ * 3)
    subprocess.run([CONVERT, "-size", "%dx%d" % (w, h_), "-depth", "8", "rgb:-", "-quality", "95", path],
                   input=pixels, check=True, timeout=600)


def bare_peak_mb(binary, path):
    """Peak resident memory of compress_to_webp alone on the file, losslessly."""
    tool = os.path.join(os.path.dirname(binary), "bench", "bridge", "bench_compress_file")
    out = subprocess.run(["/usr/bin/time", "-f", "%M", tool, path, "82", "1", "1"], check=True, capture_output=True,
                         text=True, timeout=1800)
    return int(out.stderr.strip().splitlines()[-1]) / 1024.0


def large_answer(env, binary, path):
    """The peaks of the app and its web process for one large lossless result."""
    session = env.app_session(binary)
    try:
        s = session.session
        s.wait_for("document.readyState === 'complete' && typeof render === 'function'", timeout=60)
        s.by_id("lossless").click()
        app = session.app_pids()[0]
        web = h.web_process_of(app)
        time.sleep(1)
        before = {"app": h.status_mb(app, "VmRSS"), "web": h.status_mb(web, "VmRSS")}
        h.reset_peak(app)
        h.reset_peak(web)
        made = s.execute("return history.length")
        s.by_id("file").pick_files([path])
        s.wait_for("history.length === %d" % (made + 1), timeout=1800, interval=0.5)
        peak = {"app": h.status_mb(app, "VmHWM"), "web": h.status_mb(web, "VmHWM")}
        answer = s.execute("return JSON.parse(localStorage.getItem('vn_history_v1'))[0].opt")
        return answer / 1048576.0, before, peak
    finally:
        session.stop()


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
                    page, cw, phases = page_and_cwebp(s, p, os.path.join(work, "out.webp"))
                    ratio = min(page) / min(cw)
                    worst = max(worst, ratio)
                    print("%-5s %11s %8.1fM %9.0f %9.0f %7.2f   %.0f + %.0f + %.0f ms (medians: page %.0f, cwebp %.0f)" % (
                        label, "%dx%d" % (w, h_), os.path.getsize(p) / 1048576, min(page), min(cw), ratio,
                        phases[0], phases[1], phases[2], statistics.median(page), statistics.median(cw)))
                print("goal: ratio <= %.2f; worst %.2f: %s" % (GOAL, worst, "met" if worst <= GOAL else "NOT met"))
            noise = os.path.join(work, "noise.jpg")
            make_noise(noise)
            answer, before, peak = large_answer(env, binary, noise)
            bare = bare_peak_mb(binary, noise)
            print()
            print("large result: %.1f MB file, %.1f MB lossless answer" % (os.path.getsize(noise) / 1048576, answer))
            print("%-12s %9s %9s %13s %15s" % ("process", "before MB", "peak MB", "peak / answer", "growth / answer"))
            for name in ("app", "web"):
                print("%-12s %9.0f %9.0f %13.2f %15.2f" % (name, before[name], peak[name], peak[name] / answer,
                                                           (peak[name] - before[name]) / answer))
            print("%-12s %9s %9.0f %13.2f" % ("bare encode", "", bare, bare / answer))
            print("the app's peak above the bare encode's: %.0f MB (%.2f x the answer)" % (
                peak["app"] - bare, (peak["app"] - bare) / answer))
            met = all(peak[n] <= MEMORY_GOAL * answer for n in ("app", "web"))
            print("goal: each peak <= %.0f x the answer: %s" % (MEMORY_GOAL, "met" if met else "NOT met"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
