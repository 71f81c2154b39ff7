#!/usr/bin/env python3
"""A scripted HTTPS server for tests, listening on 127.0.0.1.

usage: https_test_server.py --log FILE CERT KEY [CERT KEY ...]

One listener per certificate and key, each on a free port; the ports are printed on the first line
of standard output, separated by blanks, once every listener is ready. Every request's path is
appended to the log file. The server ends when its standard input closes, so that it never outlives
the test that started it. Any method is answered, by path:

  /reply/<status>/<base64url body>   that status and body
  /echo                              a JSON object describing the request received
  /slow                              waits 6 seconds, then answers
  /big                               a 2 MiB body
  /redirect/<url>                    302 to the base64url-encoded address
"""
import base64
import http.server
import json
import ssl
import sys
import threading
import time


def decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with open(self.server.log_path, "a") as log:
            log.write(self.path + "\n")
        parts = self.path.split("/")
        if len(parts) == 4 and parts[1] == "reply":
            self.answer(int(parts[2]), decode(parts[3]))
        elif self.path == "/echo":
            seen = {
                "method": self.command,
                "content_type": self.headers.get("Content-Type", ""),
                "user_agent": self.headers.get("User-Agent", ""),
                "accept": self.headers.get("Accept", ""),
                "body": body.decode("utf-8", "replace"),
            }
            self.answer(200, json.dumps(seen).encode())
        elif self.path == "/slow":
            time.sleep(6)
            self.answer(200, b'{"status": "success", "latest_version": "9.9.9"}')
        elif self.path == "/big":
            self.answer(200, b"x" * (2 << 20))
        elif len(parts) == 3 and parts[1] == "redirect":
            self.answer(302, b"", [("Location", decode(parts[2]).decode())])
        else:
            self.answer(404, b"not here")

    do_GET = do_POST = do_PUT = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse our certificate or hang up early are what the tests are about


def main(argv):
    if len(argv) < 4 or argv[0] != "--log" or len(argv[2:]) % 2:
        sys.exit(__doc__)
    log_path, pairs = argv[1], argv[2:]
    ports = []
    for cert, key in zip(pairs[0::2], pairs[1::2]):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server = Server(("127.0.0.1", 0), Handler)
        server.log_path = log_path
        server.socket = context.wrap_socket(server.socket, server_side=True)
        ports.append(str(server.server_address[1]))
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(" ".join(ports), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main(sys.argv[1:])
