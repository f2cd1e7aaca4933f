#!/usr/bin/env python3
"""A small HTTP server for the download tests, on 127.0.0.1 only.

It listens on the port given (0: a free one), writes that port to the ready file (or prints it
when none is given), counts the connections it accepts (one request each: HTTP/1.0), and exits
by itself after a fixed time.

Paths:
  /ok/<anything>               200, the body "ok <path>\\n"
  /files/<name>                200, the bytes of <root>/<name> (--root)
  /pages/<name>                the same as text/html, for the page hosts
  /empty/<anything>            200 with an empty body
  /status/<code>/<anything>    that status without Location, the body "status <code>\\n"
  /redirect/<code>/<path>      that status with Location: /<path>, the body "moved\\n"
  /redirect-to/<code>/<x>?URL  that status with Location: URL (any scheme)
  /agent/<anything>            200, the body is the request's User-Agent
  /stall/<anything>            200 announcing 2048 bytes, sends 1024, then goes silent
  /hang/<anything>             200 announcing 2048 bytes, then no body at all: silent
  /lying/<name>                200 announcing 4096 bytes more than <root>/<name> holds, sends
                               its bytes, then closes
  /trickle/<anything>          200 announcing 1 MB, sends one byte every 0.5 s: never silent
  /slow/<anything>             200 announcing 1 MB, sends one byte every 2 s: never silent
                               for the stall limit, and never done
  /gated/<name>                200, the bytes of <root>/<name>, one a second but the last,
                               which comes once <root>/<name>.open exists (the test opens the
                               gate): under way, and never silent, for as long as the test needs
  /chunks/<name>               200, the bytes of <root>/<name> in writes of 97 bytes, no length
  /paced/<ms>/<name>           200, the bytes of <root>/<name> in 20 writes spread over <ms>
                               milliseconds (a file over a slow link)
  /big/<bytes>/<anything>      200 announcing <bytes>, then that many zeros as fast as they go
  /unsized/<bytes>/<anything>  200 without a length, then that many zeros as fast as they go
  /endless/<anything>          200 without a length, zeros as fast as they go until the client
                               goes (8 GiB at most)
  /converter/<mode>/<x>        a network FIL converter; modes:
      ok                       "Ok ready" to GET with ?CHECK=check, "converted <n> bytes" to POST
      answer/<text>            the percent-decoded <text> to every GET and POST
      script                   "OK" to the probe, a script naming the posted length to POST
      post/<text>              "OK" to the probe, the percent-decoded <text> to POST
      fields                   "OK" to the probe; to POST a script made of the form's
                               fields: "//! QORV Version 3.0", "// USE=…", "// UseName=…" and
                               the SCRIPT text
      probe/<text>             the percent-decoded <text> to the probe, what fields answers
                               to POST
  POST /echo/<anything>        200, the request's body back as it came (POST also takes
                               /status/ and /redirect/)
  anything else                404

With --log every request is appended to that file as a line: method, path (with the query)
and the body in hex, separated by tabs.

With --ftp it speaks a small passive-mode FTP instead: anonymous log-in, and RETR of the files
under --root (anything else there answers 550).
"""
import argparse
import http.server
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

STOP = threading.Event()


class Counter:
    """The connections accepted so far and the barriers (see CountsConnections), as "N B" in a
    file replaced whole at each change."""

    def __init__(self, path):
        self.path = path
        self.value = 0
        self.barriers = 0
        self.lock = threading.Lock()
        self.write()

    def add(self, barrier=False):
        with self.lock:
            if barrier:
                self.barriers += 1
            else:
                self.value += 1
            self.write()

    def write(self):
        if not self.path:
            return
        temporary = self.path + ".tmp"
        with open(temporary, "w") as out:
            out.write("%d %d\n" % (self.value, self.barriers))
        os.replace(temporary, self.path)


class CountsConnections:
    """Counts each connection as the server accepts it, in the one thread that accepts, and not
    when a handler's thread gets to its request: a count read after a barrier then holds every
    connection a client made before it (the queue of a listening socket is first in, first
    out). A connection from a loopback address other than 127.0.0.1 is a test's barrier:
    counted apart and closed at once."""

    def verify_request(self, request, client_address):
        barrier = client_address[0] != "127.0.0.1"
        self.counter.add(barrier)
        return not barrier


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "QorvTestServer"
    sys_version = ""

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write("%s\n" % (format % args))

    def root_file(self, names):
        """The bytes of the file of --root that the path's parts name; None, with a 404 sent,
        when there is none or the name leaves the root."""
        name = os.path.normpath("/".join(names)).lstrip("/")
        full = os.path.join(self.server.root, name)
        if name.startswith("..") or not os.path.isfile(full):
            self.reply(404, b"not found\n")
            return None
        with open(full, "rb") as source:
            return source.read()

    def head(self, status, length, headers=(), content_type="application/octet-stream"):
        """The status line and headers of a reply of LENGTH bytes."""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def reply(self, status, body, headers=(), content_type="application/octet-stream"):
        self.head(status, len(body), headers, content_type)
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def record(self, body=b""):
        if self.server.log:
            with self.server.log_lock, open(self.server.log, "a") as out:
                out.write("%s\t%s\t%s\n" % (self.command, self.path, body.hex()))

    def converter(self, parts, body):
        mode = parts[2] if len(parts) > 2 else ""
        if mode == "ok":
            if self.command == "POST":
                self.reply(200, ("converted %d bytes" % len(body)).encode())
            elif self.path.endswith("?CHECK=check"):
                self.reply(200, b"Ok ready")
            else:
                self.reply(400, b"no check\n")
        elif mode in ("fields", "probe"):
            if self.command != "POST":
                if mode == "fields":
                    self.reply(200, b"OK")
                elif len(parts) > 3 and self.path.endswith("?CHECK=check"):
                    self.reply(200, urllib.parse.unquote(parts[3]).encode())
                else:
                    self.reply(400, b"no check\n")
                return
            fields = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
            first = lambda name: fields.get(name, [""])[0]
            script = "//! QORV Version 3.0\n// USE=%s\n// UseName=%s\n%s" % (
                first("USE"), first("UseName"), first("SCRIPT"))
            self.reply(200, script.encode("utf-8"))
        elif mode == "answer" and len(parts) > 3:
            self.reply(200, urllib.parse.unquote(parts[3]).encode())
        elif mode in ("script", "post") and self.command != "POST":
            self.reply(200, b"OK")
        elif mode == "script":
            self.reply(200, ("//! QORV Version 3.0\n// posted %d bytes\n" % len(body)).encode())
        elif mode == "post" and len(parts) > 3:
            self.reply(200, urllib.parse.unquote(parts[3]).encode())
        else:
            self.reply(404, b"not found\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        path = self.path.split("?", 1)[0]
        parts = path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "echo":
            self.reply(200, body)
        elif kind in ("redirect", "status"):
            self.answer_get(path, parts, kind)
        elif kind == "converter":
            self.converter(parts, body)
        else:
            self.reply(404, b"not found\n")

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        parts = path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        self.answer_get(path, parts, kind)

    def zeros(self, size, announced):
        self.send_response(200)
        if announced:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = bytes(1 << 16)
        try:
            while size > 0 and not STOP.is_set():
                self.wfile.write(chunk[:min(size, len(chunk))])
                size -= len(chunk)
        except OSError:
            pass
        self.close_connection = True

    def answer_get(self, path, parts, kind):
        if kind == "ok":
            self.reply(200, ("ok %s\n" % path).encode())
        elif kind == "files" and self.server.root and len(parts) > 2:
            body = self.root_file(parts[2:])
            if body is not None:
                self.reply(200, body)
        elif kind == "pages" and self.server.root and len(parts) > 2:
            # Pages for the page hosts: a file of --root, shown rather than downloaded.
            body = self.root_file(parts[2:])
            if body is not None:
                self.reply(200, body, content_type="text/html; charset=utf-8")
        elif kind == "empty":
            self.reply(200, b"")
        elif kind == "status" and len(parts) > 2 and parts[2].isdigit():
            code = int(parts[2])
            self.reply(code, ("status %d\n" % code).encode())
        elif kind == "redirect" and len(parts) > 3 and parts[2].isdigit():
            self.reply(int(parts[2]), b"moved\n", [("Location", "/" + "/".join(parts[3:]))])
        elif kind == "redirect-to" and len(parts) > 2 and parts[2].isdigit():
            target = self.path.split("?", 1)[1] if "?" in self.path else "/"
            self.reply(int(parts[2]), b"moved\n", [("Location", target)])
        elif kind == "agent":
            self.reply(200, self.headers.get("User-Agent", "").encode())
        elif kind == "converter":
            self.converter(parts, b"")
        elif kind == "chunks" and self.server.root and len(parts) > 2:
            data = self.root_file(parts[2:])
            if data is None:
                return
            # No length: the body ends when the connection closes, after many small writes.
            self.send_response(200)
            self.end_headers()
            for number, at in enumerate(range(0, len(data), 97)):
                self.wfile.write(data[at:at + 97])
                self.wfile.flush()
                if number % 16 == 15:
                    time.sleep(0.002)
            self.close_connection = True
        elif kind == "paced" and self.server.root and len(parts) > 3 and parts[2].isdigit():
            data = self.root_file(parts[3:])
            if data is None:
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = (len(data) + 19) // 20
            try:
                for at in range(0, len(data), step):
                    if STOP.wait(int(parts[2]) / 20000.0):
                        break
                    self.wfile.write(data[at:at + step])
                    self.wfile.flush()
            except OSError:
                pass
        elif kind == "gated" and self.server.root and len(parts) > 2:
            # Held until the test makes <name>.open beside the file: a download under way for
            # as long as the test needs, with no clock of the test's. It is never silent for a
            # client's stall limit meanwhile: the file's bytes come one a second, the last held
            # back until the gate opens (a file of n bytes can wait n - 1 seconds).
            gate = os.path.join(self.server.root,
                                os.path.normpath("/".join(parts[2:])).lstrip("/") + ".open")
            body = self.root_file(parts[2:])
            if body is None:
                return
            self.head(200, len(body))
            self.wfile.flush()
            sent = 0
            next_byte = time.monotonic() + 1.0
            try:
                while not os.path.exists(gate):
                    if STOP.wait(0.02):
                        return
                    if sent + 1 < len(body) and time.monotonic() >= next_byte:
                        self.wfile.write(body[sent:sent + 1])
                        self.wfile.flush()
                        sent += 1
                        next_byte += 1.0
                self.wfile.write(body[sent:])
                self.wfile.flush()
            except OSError:
                pass
        elif kind == "big" and len(parts) > 3 and parts[2].isdigit():
            self.zeros(int(parts[2]), True)
        elif kind == "unsized" and len(parts) > 3 and parts[2].isdigit():
            self.zeros(int(parts[2]), False)
        elif kind == "endless":
            self.zeros(8 << 30, False)
        elif kind in ("trickle", "slow"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            try:
                while not STOP.is_set():
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    STOP.wait(0.5 if kind == "trickle" else 2.0)
            except OSError:
                pass
        elif kind == "hang":
            self.send_response(200)
            self.send_header("Content-Length", "2048")
            self.end_headers()
            self.wfile.flush()
            STOP.wait(self.server.lifetime)
        elif kind == "lying" and self.server.root and len(parts) > 2:
            data = self.root_file(parts[2:])
            if data is None:
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data) + 4096))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "2048")
            self.end_headers()
            self.wfile.write(b"s" * 1024)
            self.wfile.flush()
            STOP.wait(self.server.lifetime)
        else:
            self.reply(404, b"not found\n")


class Server(CountsConnections, http.server.ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # The base class looks up the host's name, which can wait on DNS; loopback needs none.
        import socketserver
        socketserver.TCPServer.server_bind(self)
        self.server_name = "127.0.0.1"
        self.server_port = self.server_address[1]

    def handle_error(self, request, client_address):
        # Clients that give up (refused certificates, aborted downloads) are expected.
        if self.verbose:
            super().handle_error(request, client_address)


class FtpHandler(socketserver.StreamRequestHandler):
    """The few commands a client needs to fetch one file in passive mode."""

    def say(self, line):
        self.wfile.write((line + "\r\n").encode())
        self.wfile.flush()

    def local(self, name):
        path = os.path.normpath(os.path.join(self.folder, name)).lstrip("/")
        full = os.path.join(self.server.root or "/nonexistent", path)
        return None if path.startswith("..") else full

    def handle(self):
        self.folder = "/"
        passive = None
        self.say("220 QorvTestServer ready")
        for raw in self.rfile:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            command, _, argument = line.partition(" ")
            command = command.upper()
            if self.server.verbose:
                sys.stderr.write("ftp: %s\n" % line)
            if command == "USER":
                self.say("331 Any password")
            elif command == "PASS":
                self.say("230 Logged in")
            elif command == "PWD":
                self.say('257 "%s"' % self.folder)
            elif command == "CWD":
                full = self.local(argument)
                if full and os.path.isdir(full):
                    self.folder = os.path.normpath(os.path.join(self.folder, argument))
                    self.say("250 OK")
                else:
                    self.say("550 No such folder")
            elif command == "TYPE":
                self.say("200 OK")
            elif command in ("EPSV", "PASV"):
                if passive:
                    passive.close()
                passive = socket.socket()
                passive.bind(("127.0.0.1", 0))
                passive.listen(1)
                port = passive.getsockname()[1]
                if command == "EPSV":
                    self.say("229 Entering Extended Passive Mode (|||%d|)" % port)
                else:
                    self.say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
            elif command == "SIZE":
                full = self.local(argument)
                if full and os.path.isfile(full):
                    self.say("213 %d" % os.path.getsize(full))
                else:
                    self.say("550 No such file")
            elif command == "RETR":
                full = self.local(argument)
                if not (full and os.path.isfile(full)) or passive is None:
                    self.say("550 No such file")
                    continue
                self.say("150 Sending")
                data, _ = passive.accept()
                with open(full, "rb") as source:
                    data.sendall(source.read())
                data.close()
                passive.close()
                passive = None
                self.say("226 Done")
            elif command == "QUIT":
                self.say("221 Bye")
                break
            else:
                self.say("502 Not implemented")
        if passive:
            passive.close()


class FtpServer(CountsConnections, socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready", help="file that receives the port once the server listens")
    parser.add_argument("--count", help="file that holds the number of connections so far and "
                        "of barriers, \"N B\"")
    parser.add_argument("--root", help="folder served under /files/")
    parser.add_argument("--lifetime", type=float, default=600.0, help="seconds before exiting")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS")
    parser.add_argument("--ftp", action="store_true", help="serve FTP instead of HTTP")
    parser.add_argument("--log", help="file that receives a line for every request")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    if args.ftp:
        server = FtpServer(("127.0.0.1", args.port), FtpHandler)
    else:
        server = Server(("127.0.0.1", args.port), Handler)
    server.verbose = args.verbose
    server.root = args.root
    server.lifetime = args.lifetime
    server.counter = Counter(args.count)
    server.log = args.log
    server.log_lock = threading.Lock()
    scheme = "ftp" if args.ftp else "http"
    if args.tls and not args.ftp:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    port = server.server_address[1]

    def expire():
        STOP.set()
        server.shutdown()

    timer = threading.Timer(args.lifetime, expire)
    timer.daemon = True
    timer.start()

    if args.ready:
        temporary = args.ready + ".tmp"
        with open(temporary, "w") as out:
            out.write("%d\n" % port)
        os.replace(temporary, args.ready)
    else:
        print("%s://127.0.0.1:%d/ (exits after %g s)" % (scheme, port, args.lifetime), flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    STOP.set()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
