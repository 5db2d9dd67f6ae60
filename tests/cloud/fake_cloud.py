"""A fake of the cloud image host, for the account tests and for trying the
program by hand. Python's standard library only; loopback only.

    fake_cloud.py --port 8787 [--dev] [--host 127.0.0.1] [--quota 50]

The service's four endpoints:

    POST /v1/auth/magic-link  {"email": ...}  registers an unknown address and
                              keeps a login code (nothing is e-mailed; the code
                              is printed, and with --dev it comes back as
                              `dev_link`)
    POST /v1/auth/session     {"token": code} gives {"session", "user": {"email"}}
    GET  /v1/usage            bearer; {"plan", "image_count", "image_quota"}
    POST /v1/images           bearer; multipart field "file"; {"url", ...}

Error replies are {"error": {"code": ...}}: "unauthorized" (401) for a bad or
expired token, "quota_exceeded" (403) when the account is full. Uploaded images
are served at their public link, /i/<id>/<name>, by the fake itself.

Tests script it through /_control/ (JSON bodies):

    POST   /_control/next     the next reply of one endpoint: {"path": "/v1/usage",
                              then any of "status", "body" (text), "json",
                              "content_type" (these replace the reply and the
                              request is not carried out), "omit" (fields taken
                              out of the real reply), "merge" (fields put in),
                              "delay" (seconds), "hold" (a name: wait until it
                              is released), "close" (drop the connection)};
                              DELETE forgets the scripted replies not yet used
                              and lets held ones go
    POST   /_control/release  {"hold": name}
    POST   /_control/account  {"email", and any of "plan" (null: no plan in the
                              reply), "image_count", "image_quota"}
    POST   /_control/expire   {"email"} or {}: that account's tokens (or all) expire
    POST   /_control/reset    forget everything
    GET    /_control/requests every request to /v1/ so far; DELETE forgets them
    GET    /_control/state    accounts, open login codes, stored images
"""

import argparse
import base64
import hashlib
import html
import json
import os
import re
import secrets
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CODE_TTL = 15 * 60  # seconds a login code stays valid
HOLD_LIMIT = 300    # a held reply goes out after this long anyway
DEFAULT_QUOTA = 50
ADDRESS = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


class Reply:
    def __init__(self, status, body=b"", content_type="application/json"):
        self.status = status
        self.body = body
        self.content_type = content_type


def json_reply(status, value):
    return Reply(status, json.dumps(value, ensure_ascii=False).encode())


def error_reply(status, code):
    return json_reply(status, {"error": {"code": code}})


# --- multipart/form-data -----------------------------------------------------


def _header_params(value):
    """`form-data; name="file"; filename="a\\"b"` -> ("form-data", {name: ..., filename: ...})."""
    i = value.find(";")
    kind = (value if i < 0 else value[:i]).strip().lower()
    params = {}
    pos = len(value) if i < 0 else i + 1
    while pos < len(value):
        eq = value.find("=", pos)
        if eq < 0:
            break
        name = value[pos:eq].strip().lower()
        pos = eq + 1
        if pos < len(value) and value[pos] == '"':
            out = []
            pos += 1
            while pos < len(value) and value[pos] != '"':
                if value[pos] == "\\" and pos + 1 < len(value):
                    pos += 1
                out.append(value[pos])
                pos += 1
            params[name] = "".join(out)
            semi = value.find(";", pos)
            pos = len(value) if semi < 0 else semi + 1
        else:
            semi = value.find(";", pos)
            end = len(value) if semi < 0 else semi
            params[name] = value[pos:end].strip()
            pos = end + 1
    return kind, params


def parse_multipart(body, boundary):
    """The parts of a form body: [{"headers": text, "name", "filename", "content_type", "data": bytes}]."""
    delim = b"--" + boundary
    if not body.startswith(delim):
        raise ValueError("body does not start with the boundary")
    parts = []
    pos = len(delim)
    while not body.startswith(b"--", pos):
        if not body.startswith(b"\r\n", pos):
            raise ValueError("no line break after a boundary")
        pos += 2
        end = body.find(b"\r\n" + delim, pos)
        if end < 0:
            raise ValueError("a part without its closing boundary")
        head, sep, data = body[pos:end].partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("a part without a blank line after its headers")
        # A header line may hold an escaped CR or LF inside a quoted file name.
        text = head.decode("utf-8", "replace")
        part = {"headers": text, "name": None, "filename": None, "content_type": None, "data": data}
        for line in re.split(r"(?<!\\)\r\n", text):
            key, _, value = line.partition(":")
            key = key.strip().lower()
            if key == "content-disposition":
                _, params = _header_params(value)
                part["name"] = params.get("name")
                part["filename"] = params.get("filename")
            elif key == "content-type":
                part["content_type"] = value.strip()
        parts.append(part)
        pos = end + 2 + len(delim)
    return parts


# --- the service's state -----------------------------------------------------


class Service:
    def __init__(self, dev, quota, public_base):
        self.dev = dev
        self.quota = quota
        self.public_base = public_base
        self.lock = threading.Lock()
        self.holds = {}
        self.reset()

    def reset(self):
        self.drop_scripts()
        with self.lock:
            self.accounts = {}   # email -> {"plan", "image_count", "image_quota"}
            self.codes = {}      # code -> (email, expiry)
            self.sessions = {}   # token -> email
            self.images = {}     # id -> {"email", "name", "mime", "data"}
            self.requests = []

    def drop_scripts(self):
        """Forgets the scripted replies; a reply still held goes out now."""
        with self.lock:
            held = list(self.holds.values())
            self.scripts = {}    # path -> [script, ...]
            self.holds = {}      # name -> Event
            self.released = set()
        for ev in held:
            ev.set()

    def account(self, addr):
        """The account of an address, registered on the spot when unknown."""
        acc = self.accounts.get(addr)
        if acc is None:
            acc = {"plan": "free", "image_count": 0, "image_quota": self.quota}
            self.accounts[addr] = acc
        return acc

    def next_script(self, path):
        with self.lock:
            queue = self.scripts.get(path)
            return queue.pop(0) if queue else None

    def hold_event(self, name):
        with self.lock:
            ev = self.holds.get(name)
            if ev is None:
                ev = self.holds[name] = threading.Event()
                if name in self.released:
                    ev.set()
            return ev

    def release(self, name):
        with self.lock:
            self.released.add(name)
            ev = self.holds.get(name)
        if ev is not None:
            ev.set()

    # The four endpoints. Each takes the parsed request and gives a Reply.

    def magic_link(self, req):
        body = req.get("json")
        addr = body.get("email") if isinstance(body, dict) else None
        if not isinstance(addr, str) or not ADDRESS.match(addr.strip()):
            return error_reply(400, "invalid_email")
        addr = addr.strip().lower()
        code = secrets.token_urlsafe(18)
        with self.lock:
            self.account(addr)
            self.codes[code] = (addr, time.monotonic() + CODE_TTL)
        link = "%s/login?token=%s" % (self.public_base, code)
        sys.stderr.write("fake-cloud: login code for %s: %s\n" % (addr, code))
        sys.stderr.flush()
        reply = {"sent": True}
        if self.dev:
            reply["dev_link"] = link
        return json_reply(200, reply)

    def session(self, req):
        body = req.get("json")
        code = body.get("token") if isinstance(body, dict) else None
        with self.lock:
            entry = self.codes.pop(code, None) if isinstance(code, str) else None
            if entry is None or entry[1] < time.monotonic():
                return error_reply(401, "invalid_token")
            token = secrets.token_urlsafe(24)
            self.sessions[token] = entry[0]
        return json_reply(200, {"session": token, "user": {"email": entry[0]}})

    def signed_in(self, req):
        auth = req["headers"].get("authorization", "")
        if not auth.startswith("Bearer "):
            return None
        return self.sessions.get(auth[len("Bearer "):])

    def usage(self, req):
        with self.lock:
            addr = self.signed_in(req)
            if addr is None:
                return error_reply(401, "unauthorized")
            acc = self.account(addr)
            reply = {"image_count": acc["image_count"], "image_quota": acc["image_quota"]}
            if acc["plan"] is not None:
                reply["plan"] = acc["plan"]
        return json_reply(200, reply)

    def upload(self, req):
        with self.lock:
            addr = self.signed_in(req)
        if addr is None:
            return error_reply(401, "unauthorized")
        files = [p for p in req.get("parts") or [] if p["name"] == "file"]
        if len(files) != 1:
            return error_reply(400, "no_file")
        part = files[0]
        with self.lock:
            acc = self.account(addr)
            if acc["image_count"] >= acc["image_quota"]:
                return error_reply(403, "quota_exceeded")
            acc["image_count"] += 1
            image_id = secrets.token_hex(8)
            name = part["filename"] or "image"
            self.images[image_id] = {"email": addr, "name": name, "mime": part["content_type"] or "",
                                     "data": part["data"]}
        url = "%s/i/%s/%s" % (self.public_base, image_id, urllib.parse.quote(name, safe=""))
        return json_reply(200, {"id": image_id, "url": url, "size": len(part["data"])})

    def state(self):
        with self.lock:
            now = time.monotonic()
            return {
                # Tells the tests that they reached their own fake, not one
                # another run left on the port.
                "pid": os.getpid(),
                "dev": self.dev,
                "accounts": self.accounts,
                "codes": {c: e for c, (e, exp) in self.codes.items() if exp >= now},
                "sessions": len(self.sessions),
                "images": {i: {"email": v["email"], "name": v["name"], "mime": v["mime"],
                               "size": len(v["data"]), "sha256": hashlib.sha256(v["data"]).hexdigest()}
                           for i, v in self.images.items()},
            }


ENDPOINTS = {
    ("POST", "/v1/auth/magic-link"): Service.magic_link,
    ("POST", "/v1/auth/session"): Service.session,
    ("GET", "/v1/usage"): Service.usage,
    ("POST", "/v1/images"): Service.upload,
}


# --- HTTP --------------------------------------------------------------------


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # answers Expect: 100-continue, as large uploads ask

    def version_string(self):
        return "fake-cloud"

    @property
    def service(self):
        return self.server.service

    def log_message(self, fmt, *args):
        sys.stderr.write("fake-cloud: %s\n" % (fmt % args))

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            out = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def send(self, reply):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(reply.body)
        self.close_connection = True

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def do_DELETE(self):
        self.route()

    def do_HEAD(self):
        self.route()

    def do_PUT(self):
        self.route()

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/_control/"):
            return self.send(self.control(url.path, body))
        if url.path.startswith("/i/"):
            return self.send(self.image(url.path))
        if url.path == "/login":
            code = urllib.parse.parse_qs(url.query).get("token", [""])[0]
            page = ("<!doctype html><meta charset=utf-8><title>fake-cloud</title>"
                    "<p>登录码 / login code: <code>%s</code></p>" % html.escape(code))
            return self.send(Reply(200, page.encode(), "text/html; charset=utf-8"))
        if url.path.startswith("/v1/"):
            return self.api(url.path, body)
        self.send(error_reply(404, "not_found"))

    def api(self, path, body):
        req = {"method": self.command, "path": self.path, "time": time.time(),
               "headers": {k.lower(): v for k, v in self.headers.items()},
               "body": body.decode("utf-8", "replace"), "json": None, "parts": None}
        try:
            req["json"] = json.loads(body) if body else None
        except ValueError:
            pass
        ctype = self.headers.get("Content-Type", "")
        kind, params = _header_params(ctype)
        if kind == "multipart/form-data" and "boundary" in params:
            try:
                req["parts"] = parse_multipart(body, params["boundary"].encode())
            except ValueError as e:
                req["multipart_error"] = str(e)
        with self.service.lock:
            self.service.requests.append(req)

        script = self.service.next_script(path) or {}
        if script.get("delay"):
            time.sleep(float(script["delay"]))
        if script.get("hold"):
            self.service.hold_event(script["hold"]).wait(HOLD_LIMIT)
        if script.get("close"):
            self.close_connection = True
            return
        if any(k in script for k in ("status", "body", "json")):
            if "json" in script:
                data = json.dumps(script["json"], ensure_ascii=False).encode()
            else:
                data = script.get("body", "").encode()
            return self.send(Reply(int(script.get("status", 200)), data,
                                   script.get("content_type", "application/json")))

        handler = ENDPOINTS.get((self.command, path))
        if handler is None:
            known = any(p == path for _, p in ENDPOINTS)
            return self.send(error_reply(405 if known else 404, "method_not_allowed" if known else "not_found"))
        reply = handler(self.service, req)
        if "omit" in script or "merge" in script:
            value = json.loads(reply.body)
            for k in script.get("omit", []):
                value.pop(k, None)
            value.update(script.get("merge", {}))
            reply = json_reply(reply.status, value)
        self.send(reply)

    def image(self, path):
        bits = path.split("/")
        with self.service.lock:
            img = self.service.images.get(bits[2]) if len(bits) > 2 else None
        if img is None:
            return error_reply(404, "not_found")
        return Reply(200, img["data"], img["mime"] or "application/octet-stream")

    def control(self, path, body):
        svc = self.service
        try:
            arg = json.loads(body) if body else {}
        except ValueError:
            return error_reply(400, "bad_json")
        what = path[len("/_control/"):]
        if what == "next" and self.command == "POST":
            with svc.lock:
                svc.scripts.setdefault(arg["path"], []).append(arg)
        elif what == "next" and self.command == "DELETE":
            svc.drop_scripts()
        elif what == "release" and self.command == "POST":
            svc.release(arg["hold"])
        elif what == "account" and self.command == "POST":
            with svc.lock:
                acc = svc.account(arg["email"].strip().lower())
                for k in ("plan", "image_count", "image_quota"):
                    if k in arg:
                        acc[k] = arg[k]
        elif what == "expire" and self.command == "POST":
            with svc.lock:
                addr = arg.get("email")
                if addr is None:
                    svc.sessions = {}
                else:
                    addr = addr.strip().lower()
                    svc.sessions = {t: e for t, e in svc.sessions.items() if e != addr}
        elif what == "reset" and self.command == "POST":
            svc.reset()
        elif what == "requests" and self.command == "GET":
            with svc.lock:
                reqs = [dict(r, parts=None if r["parts"] is None else [
                    dict(p, data=base64.b64encode(p["data"]).decode()) for p in r["parts"]])
                        for r in svc.requests]
            return json_reply(200, reqs)
        elif what == "requests" and self.command == "DELETE":
            with svc.lock:
                svc.requests = []
        elif what == "state" and self.command == "GET":
            return json_reply(200, svc.state())
        else:
            return error_reply(404, "not_found")
        return json_reply(200, {"ok": True})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, host, port, dev=False, quota=DEFAULT_QUOTA):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), Handler)
        shown = "[%s]" % host if ":" in host else host
        self.base = "http://%s:%d" % (shown, self.server_address[1])
        self.service = Service(dev, quota, self.base)


def main(argv=None):
    ap = argparse.ArgumentParser(description="A fake cloud image host on loopback, for tests and trying the app.")
    ap.add_argument("--port", type=int, default=8787, help="port to listen on (0: any free one)")
    ap.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    ap.add_argument("--dev", action="store_true", help="development mode: step 1 answers with dev_link")
    ap.add_argument("--quota", type=int, default=DEFAULT_QUOTA, help="images a new account may store")
    a = ap.parse_args(argv)
    if a.host not in ("127.0.0.1", "::1", "localhost"):
        ap.error("the fake listens on loopback only")
    srv = Server(a.host, a.port, dev=a.dev, quota=a.quota)
    print("fake-cloud: listening on %s%s" % (srv.base, " (development mode)" if a.dev else ""), flush=True)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        srv.server_close()


if __name__ == "__main__":
    main()
