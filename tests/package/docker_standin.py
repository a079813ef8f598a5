#!/usr/bin/env python3
"""A stand-in for the docker daemon's image loading, for a machine that
runs no docker: it listens on the daemon's socket, keeps the archive that
POST /images/load brings (what `docker load` is given), answers as the
daemon does, and refuses every other call, which it names.

    docker_standin.py SOCKET ARCHIVE_OUT LOG
"""
import http.server
import os
import re
import socketserver
import sys

socket_path, archive_out, log_path = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        with open(log_path, "a") as log:
            log.write((format % args) + "\n")

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                data += self.rfile.read(size)
                self.rfile.readline()
                if size == 0:
                    return bytes(data)
        return self.rfile.read(int(self.headers.get("Content-Length", 0)))

    def answer(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except BrokenPipeError:
            pass  # skopeo hangs up once the daemon has taken the archive

    def do_GET(self):
        if re.fullmatch(r"(/v[0-9.]+)?/_ping", self.path):
            self.answer(200, "OK")
        else:
            self.answer(404, '{"message": "not in the stand-in: GET %s"}' % self.path)

    def do_POST(self):
        data = self.body()
        if re.fullmatch(r"(/v[0-9.]+)?/images/load(\?.*)?", self.path):
            with open(archive_out, "wb") as out:
                out.write(data)
            self.answer(200, '{"stream":"Loaded image\\n"}\n')
        else:
            self.answer(404, '{"message": "not in the stand-in: POST %s"}' % self.path)


class Server(socketserver.ThreadingMixIn, socketserver.UnixStreamServer):
    daemon_threads = True

    def get_request(self):
        request, _ = super().get_request()
        return request, ("stand-in", 0)


if os.path.exists(socket_path):
    os.unlink(socket_path)
with Server(socket_path, Handler) as server:
    with open(log_path, "a") as log:
        log.write("listening\n")
    server.serve_forever()
