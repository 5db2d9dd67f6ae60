"""upload_image of a 16 MB file from the real page, from invoke to the answer,
beside `curl -F file=@…` posting the same file to the same loopback server and
beside the relay alone (upload_image called directly, no window), with the
app's peak memory during the upload above its level before it.

Usage: bench_upload.py BUILD_DIR   (prints milliseconds, the ratio to curl and
the memory figures)"""

import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import vantrel_harness as h  # noqa: E402

FILE_SIZE = 16 * 1024 * 1024
RUNS = 7
REPLY = b'{"url":"https://cdn.example/i/1.bin"}'


class Sink:
    """A loopback server that reads each request whole into memory and answers
    with a small JSON reply; says "100 Continue" when asked to."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.received = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with conn:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                head += chunk
            head, _, rest = head.partition(b"\r\n\r\n")
            fields = {}
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                fields[name.strip().lower()] = value.strip()
            length = int(fields.get(b"content-length", b"0"))
            if fields.get(b"expect", b"").lower() == b"100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            body = bytearray(length)
            view = memoryview(body)
            view[:len(rest)] = rest
            got = len(rest)
            while got < length:
                n = conn.recv_into(view[got:], length - got)
                if n == 0:
                    return
                got += n
            self.received.append(length)
            conn.sendall(b"HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                         b"Connection: close\r\n\r\n%s" % (len(REPLY), REPLY))

    def close(self):
        self.sock.close()


PREPARE = """
const done = arguments[arguments.length - 1];
document.getElementById('bench-file').files[0].arrayBuffer()
  .then(buf => { window.benchBytes = new Uint8Array(buf); done(window.benchBytes.length); })
  .catch(e => done('error: ' + e));
"""

UPLOAD = """
const done = arguments[arguments.length - 1];
const t = performance.now();
window.vantrel.core.invoke('upload_image', {bytes: window.benchBytes, filename: 'bench.bin',
                                            mime: 'application/octet-stream', apiKey: 'bench',
                                            apiBase: arguments[0]})
  .then(r => done({ms: performance.now() - t, answer: r}), e => done({error: String(e)}));
"""


def curl_ms(path, url):
    t = time.perf_counter()
    subprocess.run(["curl", "-s", "-o", os.devnull, "-F", "file=@" + path, url], check=True)
    return (time.perf_counter() - t) * 1000


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "build"))
    for name in ("HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                 "NO_PROXY", "no_proxy", "REQUEST_METHOD"):
        os.environ.pop(name, None)
    work = os.path.join(tempfile.gettempdir(), "vantrel-bench-upload")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "upload-16MB.bin")
    if not os.path.exists(path) or os.path.getsize(path) != FILE_SIZE:
        with open(path, "wb") as f:
            f.write(os.urandom(FILE_SIZE))

    sink = Sink()
    base = "http://127.0.0.1:%d" % sink.port
    app_times, peaks, idles = [], [], []
    try:
        with h.Environment("bench_upload") as env:
            session = env.app_session(os.path.join(build, "vantrel"))
            with session as s:
                s.wait_for("document.readyState === 'complete'")
                s.set_timeouts(script_ms=600000)
                s.execute("const i = document.createElement('input'); i.type = 'file'; i.id = 'bench-file';"
                          "document.body.appendChild(i);")
                s.by_id("bench-file").pick_files([path])
                if s.execute_async(PREPARE) != FILE_SIZE:
                    raise SystemExit("the page could not read the file")
                pids = [p for p in session.app_pids() if os.path.basename(os.readlink("/proc/%d/exe" % p))
                        == "vantrel"]
                if len(pids) != 1:
                    raise SystemExit("cannot find the app's process")
                pid = pids[0]
                time.sleep(1)
                for _ in range(RUNS):
                    idle = h.status_mb(pid, "VmRSS")
                    h.reset_peak(pid)
                    got = s.execute_async(UPLOAD, base)
                    if "error" in got:
                        raise SystemExit("upload failed: " + got["error"])
                    peaks.append(h.status_mb(pid, "VmHWM") - idle)
                    idles.append(idle)
                    app_times.append(got["ms"])
        curl_times = [curl_ms(path, base + "/v1/images") for _ in range(RUNS)]
        out = subprocess.run([os.path.join(build, "bench", "relay", "bench_upload_file"), path, base, str(RUNS)],
                             check=True, capture_output=True, text=True)
        relay_times = [float(x) for x in out.stdout.split()]
    finally:
        sink.close()
    if len(sink.received) != 3 * RUNS or min(sink.received) < FILE_SIZE:
        raise SystemExit("the server did not receive every upload whole")

    file_mib = FILE_SIZE / 1024 / 1024
    print("upload of %.0f MiB to a loopback server, %d runs each" % (file_mib, RUNS))
    print("%-28s %9s %9s %9s" % ("", "best ms", "median ms", "first ms"))
    print("%-28s %9.0f %9.0f %9.0f" % ("invoke('upload_image')", min(app_times), statistics.median(app_times),
                                       app_times[0]))
    print("%-28s %9.0f %9.0f %9.0f" % ("curl -F file=@…", min(curl_times), statistics.median(curl_times),
                                       curl_times[0]))
    print("%-28s %9.0f %9.0f %9.0f" % ("upload_image, no window", min(relay_times),
                                       statistics.median(relay_times), relay_times[0]))
    print("app / curl: %.2f (best), %.2f (median); goal at most 1.30" %
          (min(app_times) / min(curl_times), statistics.median(app_times) / statistics.median(curl_times)))
    print("no window / curl: %.2f (best), %.2f (median)" %
          (min(relay_times) / min(curl_times), statistics.median(relay_times) / statistics.median(curl_times)))
    print("app memory: idle %.0f MiB; peak above idle %.0f MiB on the first upload (%.2f x the file), "
          "at most %.0f MiB on later ones (%.2f x); goal at most 3 x" %
          (idles[0], peaks[0], peaks[0] / file_mib, max(peaks[1:]),
           max(peaks[1:]) / file_mib))


if __name__ == "__main__":
    main()
