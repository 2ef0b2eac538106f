#!/usr/bin/env python3
"""Loopback HTTPS server for the download tests.

Serves the files of one folder over TLS on 127.0.0.1 and prints its port.
  /files/NAME   the file with its Content-Length
  /nolen/NAME   the same bytes without a length (the connection end marks it)
  anything else 404 with the body "no such build here"
Stops by itself after a while, so a crashed test leaves nothing running.
"""
import http.server
import os
import ssl
import sys
import threading

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        kind, _, name = self.path.lstrip("/").partition("/")
        path = os.path.join(root, os.path.basename(name))
        if kind not in ("files", "nolen") or not name or not os.path.isfile(path):
            body = b"no such build here"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(200)
        if kind == "files":
            self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        with open(path, "rb") as f:
            while True:
                block = f.read(65536)
                if not block:
                    break
                self.wfile.write(block)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(600, server.shutdown).start()
print(server.server_address[1], flush=True)
server.serve_forever()
