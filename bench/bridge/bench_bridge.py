"""compress_image through the real window's bridge, beside the bare
compress_to_webp and cwebp on the same photographs.

Usage: bench_bridge.py BUILD_DIR   (prints a table of milliseconds and ratios)
The photographs are made here (fractal plasma with grain, saved as JPEG), at
about 2, 8 and 18 megapixels."""

import os
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import vantrel_harness as h  # noqa: E402

SIZES = [("2MP", 1728, 1152), ("8MP", 3456, 2304), ("18MP", 5184, 3456)]
RUNS = 3


def make_photo(path, w, h_):
    if not os.path.exists(path):
        subprocess.run(["convert", "-size", "%dx%d" % (w // 4, h_ // 4), "-seed", "7", "plasma:",
                        "-resize", "%dx%d!" % (w, h_), "-attenuate", "0.4", "+noise", "Gaussian",
                        "-quality", "90", path], check=True)


def cwebp_ms(path, quality, lossless):
    best = 1e300
    for _ in range(RUNS):
        args = ["cwebp", "-quiet", "-q", str(quality)] + (["-lossless"] if lossless else []) + \
            [path, "-o", os.devnull]
        t = time.monotonic()
        subprocess.run(args, check=True)
        best = min(best, (time.monotonic() - t) * 1000)
    return best


def bare_ms(build, path, quality, lossless):
    out = subprocess.run([os.path.join(build, "bench", "bridge", "bench_compress_file"), path, str(quality),
                          "1" if lossless else "0", str(RUNS)], check=True, capture_output=True, text=True)
    return float(out.stdout.split()[0])


PAGE_CALL = """
const done = arguments[arguments.length - 1];
const [quality, lossless, runs] = [arguments[0], arguments[1], arguments[2]];
const input = document.getElementById('bench-file');
input.files[0].arrayBuffer().then(async (buf) => {
  const data = new Uint8Array(buf);
  let best = Infinity;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const r = await window.vantrel.core.invoke('compress_image', {data, quality, lossless});
    const blob = new Blob([new Uint8Array(r.bytes)], {type: 'image/webp'});
    best = Math.min(best, performance.now() - t);
    if (!blob.size) throw new Error('empty');
  }
  done(best);
}).catch(e => done('error: ' + e));
"""


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build"))
    work = os.path.join(tempfile.gettempdir(), "vantrel-bench-photos")
    os.makedirs(work, exist_ok=True)
    rows = []
    with h.Environment("bench_bridge") as env:
        with env.app_session(os.path.join(build, "vantrel")) as s:
            s.wait_for("document.readyState === 'complete'")
            s.set_timeouts(script_ms=600000)
            s.execute("const i = document.createElement('input'); i.type = 'file'; i.id = 'bench-file';"
                      "document.body.appendChild(i);")
            for label, w, hh in SIZES:
                path = os.path.join(work, "photo-%s.jpg" % label)
                make_photo(path, w, hh)
                s.by_id("bench-file").pick_files([path])
                for quality, lossless in ((82, False), (82, True)):
                    bridge = s.execute_async(PAGE_CALL, quality, lossless, RUNS)
                    if isinstance(bridge, str):
                        raise SystemExit(bridge)
                    bare = bare_ms(build, path, quality, lossless)
                    cweb = cwebp_ms(path, quality, lossless)
                    rows.append((label, "lossless" if lossless else "q82", bridge, bare, cweb))
    print("%-5s %-8s %10s %10s %10s %9s %9s" % ("photo", "mode", "bridge ms", "bare ms", "cwebp ms",
                                                "overhead", "vs cwebp"))
    for label, mode, bridge, bare, cweb in rows:
        print("%-5s %-8s %10.0f %10.0f %10.0f %8.1f%% %9.2f" % (label, mode, bridge, bare, cweb,
                                                              (bridge / bare - 1) * 100, bridge / cweb))


if __name__ == "__main__":
    main()
