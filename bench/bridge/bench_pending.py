"""Many calls on their way at once: the page fires COUNT compress_image calls
of 4 KB (bytes the decoder refuses at once) in one loop, without waiting,
and the script waits until every one has settled.

Usage: bench_pending.py BUILD_DIR [COUNT]   (default 100000)
Prints the time until the last call settled and the highest number of open
files of the app and of its web process during the run, beside their counts
before it. Goal: every call settles, the page stays alive, and neither count
grows with the number of calls."""

import os
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import vantrel_harness as h  # noqa: E402

FIRE = """
window.__pending = {settled: 0};
const started = performance.now();
for (let i = 0; i < arguments[0]; i++)
  window.vantrel.core.invoke('compress_image', {data: new Uint8Array(4096), quality: 50})
    .finally(() => { if (++window.__pending.settled === arguments[0]) window.__pending.ms = performance.now() - started; });
return 1;
"""


def open_files(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return -1


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    with h.Environment("bench_pending") as env, env.app_session(os.path.join(build, "vantrel")) as s:
        s.wait_for("document.readyState === 'complete'")
        s.set_timeouts(script_ms=600000)
        app = env._sessions[0].app_pids()[0]
        web = h.web_process_of(app)
        before = {p: open_files(p) for p in (app, web)}
        peak = dict(before)
        stop = threading.Event()

        def watch():
            while not stop.is_set():
                for p in (app, web):
                    peak[p] = max(peak[p], open_files(p))
                time.sleep(0.01)

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        s.execute(FIRE, count)
        result = s.wait_for("window.__pending.ms !== undefined && window.__pending", timeout=600, interval=0.5)
        stop.set()
        watcher.join()
        print("calls settled: %d of %d in %.0f ms" % (result["settled"], count, result["ms"]))
        print("open files, app:         %d before, %d at the peak" % (before[app], peak[app]))
        print("open files, web process: %d before, %d at the peak" % (before[web], peak[web]))


if __name__ == "__main__":
    main()
