#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 that answers as its script says.

The state folder holds what the tests and the server share:
  port        written once the server listens;
  script.json read at every request: {"rules": [...], ...};
  log.jsonl   one JSON line per request as received, and one per event
              ("stalled" when the server begins to keep an answer back).

A rule matches on any of "host", "method", "path" (without the query) and
"query"; "times" limits how often it answers. Its "respond" object says
what to send: "status", "headers" (an object or a list of pairs), the body
as "body" (text), "body_b64", "body_file" or "body_repeat" {"text", "count"};
"cut_after" sends only that many body bytes under the full Content-Length
and closes; "stall" keeps the answer back ("before_head", or after that
many body bytes) until the client goes away; "chunked" sends the body in
chunks. Requests that no rule answers go to `default_answer`, which a
subclass (the fake speech providers) fills in; here it is a 404.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import select
import socket
import ssl
import threading
import time


class Answer:
    def __init__(self, status=200, headers=None, body=b"", **options):
        self.status = status
        self.headers = list(headers or [])
        self.body = body
        self.options = options


class ScriptedServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, context):
        self.state = state
        self.context = context
        self.log_lock = threading.Lock()
        self.rule_lock = threading.Lock()
        self.rule_uses = {}
        self.sni = {}
        super().__init__(("127.0.0.1", 0), Handler)

    # The TLS handshake runs on the request's own thread, so a client that
    # never finishes one keeps no one else waiting.
    def finish_request(self, request, client_address):
        try:
            request.settimeout(300)
            wrapped = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(wrapped, client_address)
        finally:
            try:
                wrapped.close()
            except OSError:
                pass

    def script(self):
        try:
            with open(os.path.join(self.state, "script.json"), encoding="utf-8") as file:
                return json.load(file)
        except FileNotFoundError:
            return {}

    def log(self, entry):
        line = json.dumps(entry, sort_keys=True) + "\n"
        with self.log_lock:
            with open(os.path.join(self.state, "log.jsonl"), "a", encoding="utf-8") as file:
                file.write(line)

    def scripted_answer(self, request, script):
        for index, rule in enumerate(script.get("rules", [])):
            if not all(rule.get(key) is None or rule[key] == request[key]
                       for key in ("host", "method", "path", "query")):
                continue
            key = hashlib.sha256(json.dumps([index, rule], sort_keys=True).encode()).hexdigest()
            with self.rule_lock:
                used = self.rule_uses.get(key, 0)
                if "times" in rule and used >= rule["times"]:
                    continue
                self.rule_uses[key] = used + 1
            return answer_of(rule.get("respond", {}))
        return None

    def default_answer(self, request, script):
        return Answer(404, [("Content-Type", "text/plain")], b"no rule answers this request")

    # Checked before the script: a subclass refuses what its service would.
    def refusal(self, request, script):
        return None


def answer_of(spec):
    headers = spec.get("headers", [])
    if isinstance(headers, dict):
        headers = list(headers.items())
    if "body_b64" in spec:
        body = base64.b64decode(spec["body_b64"])
    elif "body_file" in spec:
        with open(spec["body_file"], "rb") as file:
            body = file.read()
    elif "body_repeat" in spec:
        body = spec["body_repeat"]["text"].encode() * spec["body_repeat"]["count"]
    else:
        body = spec.get("body", "").encode()
    options = {key: spec[key] for key in ("cut_after", "stall", "chunked") if key in spec}
    return Answer(spec.get("status", 200), headers, body, **options)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    def do_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = self.headers.get("Host", "")
        path, _, query = self.path.partition("?")
        request = {
            "host": host.split(":")[0],
            "host_header": host,
            "method": self.command,
            "target": self.path,
            "path": path,
            "query": query,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_b64": base64.b64encode(body).decode(),
            "sni": self.server.sni.get(id(self.connection)),
        }
        try:
            request["body"] = body.decode("utf-8")
        except UnicodeDecodeError:
            request["body"] = None
        request["raw_body"] = body
        script = self.server.script()
        logged = {key: value for key, value in request.items() if key != "raw_body"}
        self.server.log(logged)
        answer = (self.server.refusal(request, script)
                  or self.server.scripted_answer(request, script)
                  or self.server.default_answer(request, script))
        self.send(answer, request)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_any

    def send(self, answer, request):
        options = answer.options
        if options.get("stall") == "before_head":
            self.stall(request)
            return
        self.send_response(answer.status)
        names = {name.lower() for name, _ in answer.headers}
        for name, value in answer.headers:
            self.send_header(name, value)
        chunked = options.get("chunked", False)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif "content-length" not in names:
            self.send_header("Content-Length", str(len(answer.body)))
        self.end_headers()
        body = answer.body if self.command != "HEAD" else b""
        stall = options.get("stall")
        cut = options.get("cut_after")
        if isinstance(stall, int):
            self.write_body(body[:stall], chunked)
            self.wfile.flush()
            self.stall(request)
            return
        if cut is not None:
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.close_connection = True
            return
        self.write_body(body, chunked)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def write_body(self, body, chunked):
        step = 1 << 16
        for start in range(0, len(body), step):
            piece = body[start:start + step]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            else:
                self.wfile.write(piece)

    # Keeps the answer back until the client closes the connection.
    def stall(self, request):
        self.server.log({"event": "stalled", "host": request["host"], "path": request["path"]})
        self.close_connection = True
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(1):
                        return
                except (ssl.SSLError, OSError):
                    return


def make_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def serve(server_class, argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--state", required=True)
    args = parser.parse_args(argv)
    context = make_context(args.cert, args.key)
    server = server_class(args.state, context)

    def remember_name(ssl_object, name, _context):
        server.sni[id(ssl_object)] = name

    context.sni_callback = remember_name
    port_file = os.path.join(args.state, "port")
    with open(port_file + ".tmp", "w", encoding="utf-8") as file:
        file.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    serve(ScriptedServer)
