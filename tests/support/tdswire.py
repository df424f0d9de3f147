#!/usr/bin/python3
"""Faults on the TDS wire, for the database client's tests (Python 3
standard library only; 127.0.0.1 only).

  tdswire.py silent                 accepts and never answers
  tdswire.py prelogin-stall         reads the PRELOGIN and never answers it
  tdswire.py login-stall            answers the PRELOGIN, reads the LOGIN7 and
                                    never answers it
  tdswire.py login-close            answers the PRELOGIN, reads the LOGIN7 and
                                    closes the connection
  tdswire.py proxy --target H:P --record FILE
                                    passes every message on to the server at
                                    H:P and back, and writes one JSON line per
                                    client message to FILE: the connection's
                                    number and the message's kind, with the
                                    fields of a LOGIN7 (password decoded), the
                                    text of an SQL batch or the request of a
                                    transaction-manager message; it
                                    tells the server the client cannot
                                    encrypt, so that the login stays
                                    readable

The proxy also listens on a control port for lines, each answered "ok":

  drop begin | drop before-commit | drop after-commit
      the next begin request (or commit request) on any connection breaks
      the link, before the request reaches the server, or after the server
      has answered the commit (the answer never reaches the client)
  hold batch | hold commit
      the next SQL batch (or commit request) on any connection reaches the
      server, and its answer and every later one on that link are held: the
      client waits until it gives up or ends, and then the link closes
  refuse rollback | refuse off
      from now on every rollback request (a transaction-manager rollback,
      or an SQL batch with ROLLBACK in its text) is answered by the proxy
      itself with error 6005 "SHUTDOWN is in progress.", severity 14, as SQL
      Server answers while it shuts down, and never reaches the server;
      "refuse off" ends that

Every request the proxy answers, refuses or holds is marked in the record
("dropped", "refused" or "held").

On start it prints "port=N control=M" and then serves until its standard
input closes (the test that started it has gone) or it is killed."""

import json
import os
import re
import socket
import struct
import sys
import threading

PKT_SQL_BATCH = 0x01
PKT_RPC = 0x03
PKT_REPLY = 0x04
PKT_ATTENTION = 0x06
PKT_TRANSACTION = 0x0E
PKT_LOGIN7 = 0x10
PKT_PRELOGIN = 0x12
KINDS = {PKT_SQL_BATCH: "batch", PKT_RPC: "rpc", PKT_ATTENTION: "attention",
         PKT_TRANSACTION: "transaction", PKT_LOGIN7: "login", PKT_PRELOGIN: "prelogin"}
TM_REQUESTS = {5: "begin", 7: "commit", 8: "rollback", 9: "save"}
ROLLBACK_TEXT = re.compile(r"\bROLLBACK\b", re.IGNORECASE)


def recv_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except OSError:
            return None
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def read_message(sock):
    """One message: (type, payload, raw packets), or None at the end."""
    raw = bytearray()
    payload = bytearray()
    while True:
        header = recv_exact(sock, 8)
        if header is None:
            return None
        ptype, status, length = struct.unpack(">BBH", header[:4])
        body = recv_exact(sock, max(length - 8, 0))
        if body is None:
            return None
        raw += header + body
        payload += body
        if status & 0x01:
            return ptype, bytes(payload), bytes(raw)


def prelogin_reply():
    options = [(0x00, struct.pack(">BBHH", 16, 0, 0, 0)),  # version
               (0x01, b"\x02"),                            # no encryption
               (0x02, b"\x00"), (0x03, b""), (0x04, b"\x00")]
    head, body = bytearray(), bytearray()
    start = 5 * len(options) + 1
    for token, value in options:
        head += struct.pack(">BHH", token, start + len(body), len(value))
        body += value
    data = bytes(head) + b"\xff" + bytes(body)
    return struct.pack(">BBHHBB", PKT_REPLY, 1, len(data) + 8, 0, 1, 0) + data


def refusal_reply():
    """Error 6005 and a DONE with its error bit, as SQL Server answers a
    request while it shuts down (TDS 7.2 and later: the transaction-manager
    requests need them)."""
    def us_varchar(text):
        return struct.pack("<H", len(text)) + text.encode("utf-16-le")

    def b_varchar(text):
        return struct.pack("<B", len(text)) + text.encode("utf-16-le")

    body = struct.pack("<iBB", 6005, 1, 14) + us_varchar("SHUTDOWN is in progress.") + \
        b_varchar("tdswire") + b_varchar("") + struct.pack("<i", 1)
    data = b"\xAA" + struct.pack("<H", len(body)) + body
    data += b"\xFD" + struct.pack("<HHQ", 0x0002, 0, 0)
    return struct.pack(">BBHHBB", PKT_REPLY, 1, len(data) + 8, 0, 1, 0) + data


def login_fields(data):
    def field(index):
        off, count = struct.unpack("<HH", data[36 + 4 * index:40 + 4 * index])
        return data[off:off + 2 * count]

    def password(raw):
        out = bytearray()
        for b in raw:
            b ^= 0xA5
            out.append(((b & 0x0F) << 4) | (b >> 4))
        return out.decode("utf-16-le", "replace")

    text = lambda index: field(index).decode("utf-16-le", "replace")  # noqa: E731
    return {"version": "%08x" % struct.unpack("<I", data[4:8])[0], "host": text(0),
            "user": text(1), "password": password(field(2)), "app": text(3),
            "server": text(4), "database": text(8)}


def without_encryption(raw):
    """A one-packet PRELOGIN message whose ENCRYPTION option says that the
    client cannot encrypt (ENCRYPT_NOT_SUP): the server then answers the
    login in the clear."""
    out = bytearray(raw)
    pos = 8
    while pos + 5 <= len(out) and out[pos] != 0xFF:
        token, offset, length = struct.unpack(">BHH", bytes(out[pos:pos + 5]))
        if token == 0x01 and length >= 1 and 8 + offset < len(out):
            out[8 + offset] = 0x02
        pos += 5
    return bytes(out)


def skip_all_headers(payload):
    if len(payload) >= 4:
        total = struct.unpack("<I", payload[:4])[0]
        if 4 <= total <= len(payload):
            return payload[total:]
    return payload


def hard_close(*socks):
    """Breaks the links: both ends see them end at once (a thread blocked
    reading one wakes up), the client's with a reset."""
    for s in socks:
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            s.close()
        except OSError:
            pass


class Proxy:
    def __init__(self, target, record):
        host, port = target.rsplit(":", 1)
        self.target = (host, int(port))
        self.record = open(record, "a", encoding="utf-8")
        self.lock = threading.Lock()
        self.armed = None
        self.held = None       # "batch" or "commit": the next such answer is held
        self.refusing = False  # rollback requests are refused
        self.connections = 0

    def write(self, entry):
        with self.lock:
            self.record.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self.record.flush()

    def take(self, request):
        """The drop armed for this request, once."""
        with self.lock:
            if self.armed in ("begin",) and request == "begin" or \
                    self.armed in ("before-commit", "after-commit") and request == "commit":
                armed, self.armed = self.armed, None
                return armed
            return None

    def take_hold(self, kind):
        """The hold armed for this kind of request, once."""
        with self.lock:
            if self.held == kind:
                self.held = None
                return True
            return False

    def control(self, conn):
        with conn, conn.makefile("rw", encoding="utf-8") as f:
            for line in f:
                words = line.split()
                known = True
                with self.lock:
                    if words[:1] == ["drop"] and words[1:] in (["begin"], ["before-commit"], ["after-commit"]):
                        self.armed = words[1]
                    elif words[:1] == ["hold"] and words[1:] in (["batch"], ["commit"]):
                        self.held = words[1]
                    elif words in (["refuse", "rollback"], ["refuse", "off"]):
                        self.refusing = words[1] == "rollback"
                    else:
                        known = False
                f.write("ok\n" if known else "unknown\n")
                f.flush()

    def serve(self, client):
        with self.lock:
            self.connections += 1
            number = self.connections
        try:
            server = socket.create_connection(self.target)
        except OSError:
            client.close()
            return
        state = {"drop_reply": False, "hold": False}
        send_lock = threading.Lock()   # the proxy's own answers and the server's

        def upstream():
            while True:
                msg = read_message(client)
                if msg is None:
                    break
                ptype, payload, raw = msg
                entry = {"conn": number, "kind": KINDS.get(ptype, "type %d" % ptype)}
                request = None
                if ptype == PKT_LOGIN7:
                    entry.update(login_fields(payload))
                elif ptype == PKT_SQL_BATCH:
                    entry["text"] = skip_all_headers(payload).decode("utf-16-le", "replace")
                elif ptype == PKT_TRANSACTION:
                    data = skip_all_headers(payload)
                    request = TM_REQUESTS.get(struct.unpack("<H", data[:2])[0], "other")
                    entry["request"] = request
                drop = self.take(request) if request else None
                if drop:
                    entry["dropped"] = drop
                with self.lock:
                    refuse = self.refusing and (request == "rollback" or ptype == PKT_SQL_BATCH
                                                and ROLLBACK_TEXT.search(entry["text"]) is not None)
                if refuse:
                    entry["refused"] = 6005
                elif ptype == PKT_SQL_BATCH and self.take_hold("batch") or \
                        request == "commit" and self.take_hold("commit"):
                    entry["held"] = True
                    state["hold"] = True
                self.write(entry)
                if ptype == PKT_PRELOGIN and len(raw) == 8 + len(payload):
                    raw = without_encryption(raw)
                if refuse:
                    try:
                        with send_lock:
                            client.sendall(refusal_reply())
                    except OSError:
                        break
                    continue
                if drop in ("begin", "before-commit"):
                    break
                if drop == "after-commit":
                    state["drop_reply"] = True
                try:
                    server.sendall(raw)
                except OSError:
                    break
            hard_close(client, server)

        def downstream():
            while True:
                msg = read_message(server)
                if msg is None or state["drop_reply"]:
                    break
                if state["hold"]:
                    continue   # held: the client never sees it
                try:
                    with send_lock:
                        client.sendall(msg[2])
                except OSError:
                    break
            hard_close(client, server)

        threading.Thread(target=downstream, daemon=True).start()
        upstream()


def stall(mode, conn):
    """The login faults: the client waits for an answer that never comes."""
    with conn:
        if mode != "silent":
            if read_message(conn) is None:
                return
            if mode != "prelogin-stall":
                conn.sendall(prelogin_reply())
                if read_message(conn) is None:
                    return
                if mode == "login-close":
                    return
        # Hold the connection until the client gives up.
        while conn.recv(4096):
            pass


def listen():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    return sock


def accept_forever(sock, handler):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def main():
    args = sys.argv[1:]
    modes = ("silent", "prelogin-stall", "login-stall", "login-close", "proxy")
    if not args or args[0] not in modes:
        sys.exit(__doc__)
    mode = args[0]
    options = dict(zip(args[1::2], args[2::2]))
    sock = listen()
    control_port = 0
    if mode == "proxy":
        if "--target" not in options or "--record" not in options:
            sys.exit(__doc__)
        proxy = Proxy(options["--target"], options["--record"])
        control = listen()
        control_port = control.getsockname()[1]
        threading.Thread(target=accept_forever, args=(control, proxy.control), daemon=True).start()
        handler = proxy.serve
    else:
        def handler(conn):
            stall(mode, conn)
    threading.Thread(target=accept_forever, args=(sock, handler), daemon=True).start()
    print("port=%d control=%d" % (sock.getsockname()[1], control_port), flush=True)
    # Ends with the test that started it.
    while sys.stdin.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
