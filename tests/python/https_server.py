"""A small HTTPS server for the dataset tests, run in a process of its own.

Usage: https_server.py <directory> <certificate> <key>

It prints its port on one line, then serves GET /<name> from the directory:
the body is the file <name>, and <name>.json, when present, says how to
answer (all keys optional):

    status          the status code (200)
    headers         [[name, value], ...] sent as they are
    content_length  the Content-Length text ("auto": the body's size, the
                    default; null: no header, the body then ends at close)
    send            send only this many bytes of the body, then close
    extra           bytes sent after the body (text)
    trickle         seconds to wait before each byte of the body
    endless         send the body again and again until the client hangs up
"""

import http.server
import json
import pathlib
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        name = self.path.lstrip("/")
        body_file = root / name
        if "/" in name or not body_file.is_file():
            self.send_error(404)
            return
        body = body_file.read_bytes()
        spec_file = root / f"{name}.json"
        spec = json.loads(spec_file.read_text()) if spec_file.is_file() else {}
        self.send_response(spec.get("status", 200))
        for key, value in spec.get("headers", []):
            self.send_header(key, value)
        length = spec.get("content_length", "auto")
        if length == "auto":
            self.send_header("Content-Length", str(len(body)))
        elif length is not None:
            self.send_header("Content-Length", length)
        closing = length is None or "send" in spec or spec.get("endless", False)
        if closing:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        body = body[: spec.get("send", len(body))] + spec.get("extra", "").encode()
        try:
            if spec.get("endless", False):
                while True:
                    self.wfile.write(body)
            if "trickle" in spec:
                for i in range(len(body)):
                    time.sleep(spec["trickle"])
                    self.wfile.write(body[i : i + 1])
                    self.wfile.flush()
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    root, certificate, key = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = pathlib.Path(root)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
