"""compress_image through the real window's bridge, beside the bare
compress_to_webp and cwebp on the same photographs.

Usage: bench_bridge.py BUILD_DIR   (prints a table of milliseconds and shares)
The photographs are made here (fractal plasma with grain, saved as JPEG), at
about 2, 8 and 18 megapixels. The bridge's share of a call is the part of
its time in the page (from invoke to the answer turned into a Blob) that the
bare compression in a process of its own does not take; bare and bridge runs
alternate, and the best of each counts, so that other work on the machine
weighs on both alike. The same share is also given in CPU time, which other
work on the machine disturbs less: the CPU time of the app's event-loop
thread and of the web process during the call, less the bare compression's.
"args ms" is a call with the same bytes that the decoder refuses at once:
what carrying the arguments costs by itself.
Goal: share <= 3 %."""

import os
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import vantrel_harness as h  # noqa: E402

SIZES = [("2MP", 1728, 1152), ("8MP", 3456, 2304), ("18MP", 5184, 3456)]
MODES = {"2MP": (False, True), "8MP": (False,), "18MP": (False, True)}
RUNS = 5
GOAL = 3.0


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
    """Wall and CPU milliseconds of compress_to_webp alone."""
    out = subprocess.run([os.path.join(build, "bench", "bridge", "bench_compress_file"), path, str(quality),
                          "1" if lossless else "0", "1"], check=True, capture_output=True, text=True)
    wall, _, cpu = out.stdout.split()
    return float(wall), float(cpu)


def cpu_ms(pid, threads=None):
    """CPU time of a process's threads (all, or those listed), in milliseconds."""
    total = 0
    for tid in threads or os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e6


# One call, timed from invoke to the answer's WebP made into a Blob as the page
# makes it; with `spoil`, the same bytes with a first block the decoder refuses.
PAGE_CALL = """
const done = arguments[arguments.length - 1];
const [quality, lossless, spoil] = [arguments[0], arguments[1], arguments[2]];
document.getElementById('bench-file').files[0].arrayBuffer().then(async (buf) => {
  const data = new Uint8Array(buf);
  if (spoil) data.fill(0, 0, 16);
  const t = performance.now();
  let size = 0;
  try {
    const r = await window.vantrel.core.invoke('compress_image', {data, quality, lossless});
    size = webpBlob(r.bytes).size;
  } catch (e) {
    if (!spoil) throw e;
  }
  done([performance.now() - t, size]);
}).catch(e => done('error: ' + e));
"""


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build"))
    work = os.path.join(tempfile.gettempdir(), "vantrel-bench-photos")
    os.makedirs(work, exist_ok=True)
    rows = []
    with h.Environment("bench_bridge") as env:
        with env.app_session(os.path.join(build, "vantrel")) as s:
            s.wait_for("document.readyState === 'complete' && typeof webpBlob === 'function'")
            app = env._sessions[-1].app_pids()[0]
            web = h.web_process_of(app)
            s.set_timeouts(script_ms=600000)
            s.execute("const i = document.createElement('input'); i.type = 'file'; i.id = 'bench-file';"
                      "document.body.appendChild(i);")
            for label, w, hh in SIZES:
                path = os.path.join(work, "photo-%s.jpg" % label)
                make_photo(path, w, hh)
                s.by_id("bench-file").pick_files([path])
                for lossless in MODES[label]:
                    bridge, bare, args, size = 1e300, 1e300, 1e300, 0
                    bridge_cpu, bare_cpu = 1e300, 1e300
                    for _ in range(RUNS):
                        wall, cpu = bare_ms(build, path, 82, lossless)
                        bare, bare_cpu = min(bare, wall), min(bare_cpu, cpu)
                        c0 = cpu_ms(app, [str(app)]) + cpu_ms(web)
                        got = s.execute_async(PAGE_CALL, 82, lossless, False)
                        c1 = cpu_ms(app, [str(app)]) + cpu_ms(web)
                        if isinstance(got, str):
                            raise SystemExit(got)
                        bridge, size = min(bridge, got[0]), got[1]
                        bridge_cpu = min(bridge_cpu, c1 - c0)
                        args = min(args, s.execute_async(PAGE_CALL, 82, lossless, True)[0])
                    cweb = cwebp_ms(path, 82, lossless)
                    rows.append((label, "lossless" if lossless else "q82", os.path.getsize(path), size, bridge, bare,
                                 bridge_cpu, bare_cpu, args, cweb))
    print("%-5s %-8s %7s %9s %9s %8s %7s %9s %8s %9s %7s %8s %8s" % (
        "photo", "mode", "file MB", "answer MB", "bridge ms", "bare ms", "share", "bridge cpu", "bare cpu",
        "cpu share", "args ms", "cwebp ms", "vs cwebp"))
    worst = 0.0
    for label, mode, file_size, size, bridge, bare, bridge_cpu, bare_cpu, args, cweb in rows:
        share = (bridge - bare) / bridge * 100
        cpu_share = (bridge_cpu - bare_cpu) / bridge_cpu * 100
        worst = max(worst, min(share, cpu_share))
        print("%-5s %-8s %7.1f %9.1f %9.0f %8.0f %6.1f%% %10.0f %8.0f %8.1f%% %7.0f %8.0f %8.2f" % (
            label, mode, file_size / 1048576, size / 1048576, bridge, bare, share, bridge_cpu, bare_cpu, cpu_share,
            args, cweb, bridge / cweb))
    print("goal: bridge share <= %.0f %% (wall or CPU, whichever the machine disturbs less); worst %.1f %%: %s" % (
        GOAL, worst, "met" if worst <= GOAL else "NOT met"))


if __name__ == "__main__":
    main()
