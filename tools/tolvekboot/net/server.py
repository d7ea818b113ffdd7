"""The web server a machine boots from over the network: HTTP/1.1 with the
connection kept between requests (the firmware sends HEAD, then GET on the
same connection), byte ranges (iPXE reads an ISO on demand), the content
types UEFI HTTP Boot goes by, and optionally TLS.

    from tolvekboot.net.server import BootServer
    with BootServer({"/site/TolvekSata.iso": "out/TolvekSata.iso"}) as server:
        server.port                  # where it listens (127.0.0.1 by default)
        server.requests              # [(method, path, Range header or None, status)]
        server.failed_handshakes     # why each TLS handshake failed (HTTPS)
        server.sessions              # (TLS version, cipher) of each one made

    BootServer(files, host="127.0.0.1", port=0, tls=(cert, key))   # HTTPS
    BootServer(files, types={"/x": "application/octet-stream"})    # a type of one's own
    BootServer(files, cut_after=4 << 20)   # goes away after that many bytes
                                           # of files sent: the connection
                                           # closes and nothing more is served

files maps a URL path to a host file or to bytes. Anything else is 404.
"""

import http.server
import io
import os
import re
import socket
import socketserver
import ssl
import sys
import threading

# UEFI HTTP Boot takes these types as what they say; any other by the URL's
# ending (.efi, .iso, .img).
CONTENT_TYPES = {".iso": "application/vnd.efi-iso", ".img": "application/vnd.efi-img",
                 ".efi": "application/efi", ".ipxe": "text/plain"}
DEFAULT_TYPE = "application/octet-stream"
TLS_CIPHERS = "ECDHE+AESGCM:AES128-GCM-SHA256:AES256-GCM-SHA384"
CHUNK = 64 * 1024


def content_type(path):
    return CONTENT_TYPES.get(os.path.splitext(path)[1].lower(), DEFAULT_TYPE)


def byte_range(header, size):
    """(first, last) of a Range header of one range, None for the whole
    file, or ValueError when it cannot be served."""
    if header is None:
        return None
    match = re.fullmatch(r"bytes=(\d*)-(\d*)", header.strip())
    if not match or match.group(1) == match.group(2) == "":
        raise ValueError(header)
    if match.group(1) == "":
        first, last = max(0, size - int(match.group(2))), size - 1
    else:
        first = int(match.group(1))
        last = min(size - 1, int(match.group(2))) if match.group(2) else size - 1
    if first > last or first >= size:
        raise ValueError(header)
    return first, last


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TolvekBoot/1"

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self._answer(body=False)

    def do_GET(self):
        self._answer(body=True)

    def _answer(self, body):
        boot = self.server.boot
        path = self.path.split("?")[0]
        source = boot.files.get(path)
        if source is None or boot.gone.is_set():
            self._status(404, body)
            return
        size = len(source) if isinstance(source, (bytes, bytearray)) else os.path.getsize(source)
        try:
            wanted = byte_range(self.headers.get("Range"), size)
        except ValueError:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            boot.log(self, 416)
            return
        first, last = wanted or (0, size - 1)
        self.send_response(206 if wanted else 200)
        self.send_header("Content-Type", boot.types.get(path) or content_type(path))
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("Accept-Ranges", "bytes")
        if wanted:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.end_headers()
        boot.log(self, 206 if wanted else 200)
        if body:
            self._send(source, first, last - first + 1)

    def _send(self, source, offset, length):
        boot = self.server.boot
        opened = io.BytesIO(source) if isinstance(source, (bytes, bytearray)) else open(source, "rb")
        with opened as handle:
            handle.seek(offset)
            while length > 0:
                piece = handle.read(min(CHUNK, length))
                if not piece:
                    return
                if not boot.allow(len(piece)):
                    # The server goes away: this connection and every later one.
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                self.wfile.write(piece)
                length -= len(piece)

    def _status(self, code, body):
        text = b"not found\r\n"
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        if body:
            self.wfile.write(text)
        self.server.boot.log(self, code)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer (the firmware drops a download
        # it does not want) is no fault of the server's.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)

    def get_request(self):
        """A connection, through the TLS handshake when the server has TLS:
        a handshake that fails is kept in the log of failed handshakes."""
        connection, address = self.socket.accept()
        if self.tls is None:
            return connection, address
        try:
            wrapped = self.tls.wrap_socket(connection, server_side=True)
            self.boot.log_cipher(wrapped)
            return wrapped, address
        except (ssl.SSLError, OSError) as error:
            self.boot.log_handshake(error)
            connection.close()
            raise


class BootServer:
    def __init__(self, files, host="127.0.0.1", port=0, tls=None, types=None, cut_after=None):
        self.files = dict(files)
        self.types = dict(types or {})
        self.cut_after = cut_after
        self.sent = 0
        self.requests = []
        self.failed_handshakes = []   # why each TLS handshake failed
        self.sessions = []            # (TLS version, cipher) of each handshake
        self.gone = threading.Event()
        self._lock = threading.Lock()
        self._server = _Server((host, port), _Handler)
        self._server.boot = self
        self._server.tls = None
        if tls is not None:
            self._server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._server.tls.load_cert_chain(*tls)
            # EDK II's HTTPS Boot offers TLS 1.2 with RSA key exchange alone
            # (AES-GCM, AES-CBC): Python's default list shares none of it.
            self._server.tls.set_ciphers(TLS_CIPHERS)
        self.host, self.port = self._server.server_address[:2]
        self._thread = threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
                                        daemon=True)

    def log(self, handler, status):
        with self._lock:
            self.requests.append((handler.command, handler.path, handler.headers.get("Range"), status))

    def log_cipher(self, connection):
        with self._lock:
            self.sessions.append((connection.version(), connection.cipher()[0]))

    def log_handshake(self, error):
        with self._lock:
            self.failed_handshakes.append(str(error))

    def allow(self, count):
        """Whether count more bytes may go out; False once cut_after is reached."""
        with self._lock:
            if self.cut_after is not None and self.sent + count > self.cut_after:
                self.gone.set()
                return False
            self.sent += count
            return True

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self._thread.is_alive():
            self._server.shutdown()
            self._thread.join()
        self._server.server_close()
