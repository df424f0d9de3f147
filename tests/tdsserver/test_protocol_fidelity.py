#!/usr/bin/python3
"""The test server against SQL Server's documented behaviour, through a
client that shares no code with ours: the pure-Python TDS client pytds
(Debian's python3-tds). Runs the cases of flow_cases.py against the
server named by TDSSERVER_INFO, then the protocol checks: a TDS 7.1 login,
long strings at 7.1, attention, output parameters and row counts of remote
procedure calls, a client that stops halfway through a packet and the
SQL Server 2008 R2 mode (these two on a server of the test's own)."""

import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pytds
import pytds.tds as pytds_session
import pytds.tds_base as tb

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from flow_cases import CASES  # noqa: E402
from tdsserver import read_info  # noqa: E402


INFO = read_info(os.environ["TDSSERVER_INFO"])
DATABASE = "fidelity_flow_%d" % os.getpid()


def connect(port=None, database=DATABASE, **kw):
    return pytds.connect("127.0.0.1", database, INFO["user"], INFO["password"],
                         port=int(port or INFO["port"]), autocommit=True, login_timeout=10,
                         **kw)


def drain(cur, sql):
    """What a client drains from a batch, in order: result sets and errors
    (pytds raises each error where it comes and goes on with nextset)."""
    out = []
    first = True
    while True:
        try:
            if first:
                first = False
                cur.execute(sql)
            elif not cur.nextset():
                break
            if cur.description:
                rows = [tuple(r) for r in cur.fetchall()]
                # pytds keeps the description of a statement without rows
                # until the next result set: such an empty set is left out
                if rows or cur.description[0][0] is not None:
                    out.append(("rows", rows))
        except pytds.Error as e:
            out.append(("error", e.number, e.line))
    return [item for item in out if item != ("rows", [])]


def matches(got, expect):
    if len(got) != len(expect):
        return False
    for g, e in zip(got, expect):
        if e[0] == "error":
            if g[0] != "error" or g[1] != e[1] or (e[2] is not None and g[2] != e[2]):
                return False
        elif g != e:
            return False
    return True


class PrivateServer:
    """A server of the test's own, with options of its own."""

    def __init__(self, *options):
        self.dir = tempfile.mkdtemp(prefix="tdsfidelity")
        port_file = os.path.join(self.dir, "port")
        self.log = open(os.path.join(self.dir, "log"), "w")
        self.proc = subprocess.Popen(
            [sys.executable, "-B", os.path.join(HERE, "tdsserver.py"), "serve", "--config",
             os.path.join(HERE, "config.ini"), "--data-dir", os.path.join(self.dir, "data"),
             "--port-file", port_file, "--parent-pid", str(os.getpid())] + list(options),
            stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("private test server did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Flow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with connect(database="master") as con:
            con.cursor().execute("CREATE DATABASE [%s]" % DATABASE)

    @classmethod
    def tearDownClass(cls):
        with connect(database="master") as con:
            con.cursor().execute("DROP DATABASE [%s]" % DATABASE)

    def test_cases(self):
        with connect() as con:
            cur = con.cursor()
            for case in CASES:
                with self.subTest(case["name"]):
                    cur.execute("IF OBJECT_ID('t') IS NOT NULL DROP TABLE t")
                    cur.execute("CREATE TABLE t (id int PRIMARY KEY, v nvarchar(20))")
                    for sql in case.get("setup", []):
                        cur.execute(sql)
                    got = drain(cur, case["batch"])
                    self.assertTrue(matches(got, case["expect"]),
                                    "%s: got %r" % (case["name"], got))
                    if "after" in case:
                        self.assertEqual(drain(cur, case["after"]), case["after_expect"])
                    for sql in case.get("cleanup", []):
                        cur.execute(sql)
                    cur.execute("IF @@TRANCOUNT > 0 ROLLBACK")


class Protocol(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Flow.setUpClass()

    @classmethod
    def tearDownClass(cls):
        Flow.tearDownClass()

    def test_login_versions_and_long_strings(self):
        # A 7.1 client is answered with 7.1 (LOGINACK 0x07010000) and no
        # token of a later version; a string of 5,000 characters reaches it
        # whole, as ntext (MS-TDS 2.2.7.14 LOGINACK, 2.2.5.4.3 TEXTTYPE).
        for version in (tb.TDS71, tb.TDS72, tb.TDS73, tb.TDS74):
            with self.subTest(hex(version)):
                with connect(tds_version=version) as con:
                    self.assertEqual(con.tds_version, version)
                    cur = con.cursor()
                    cur.execute("SELECT REPLICATE(N'x', 5000), CAST(NULL AS nvarchar(max))")
                    text, null = cur.fetchone()
                    self.assertEqual(text, "x" * 5000)
                    self.assertIsNone(null)

    def test_attention(self):
        # A request the client cancels is answered with DONE and DONE_ATTN
        # only (MS-TDS 2.2.1.7); the session goes on.
        with connect(timeout=1) as con:
            cur = con.cursor()
            started = time.monotonic()
            with self.assertRaises(Exception):
                cur.execute("WAITFOR DELAY '00:00:10'")
            self.assertLess(time.monotonic() - started, 5)
            cur.execute("SELECT 1")
            self.assertEqual(cur.fetchall(), [(1,)])
            # an attention after the answer is acknowledged too
            cur.execute("SELECT 2")
            cur.cancel()
            cur.execute("SELECT 3")
            self.assertEqual(cur.fetchall(), [(3,)])

    def test_rpc_output_parameters_and_row_counts(self):
        dones = []
        original = pytds_session._TdsSession.log_response_message

        def record(session, message):
            if message.startswith("got DONE"):
                dones.append(message)
            return original(session, message)

        pytds_session._TdsSession.log_response_message = record
        try:
            with connect() as con:
                cur = con.cursor()
                cur.execute("IF OBJECT_ID('rpc') IS NOT NULL DROP TABLE rpc")
                cur.execute("CREATE TABLE rpc (id int)")
                out = cur.callproc("sp_executesql", (
                    "SET @o = @i * 2; SET @s = N'v' + CAST(@i AS nvarchar(10))",
                    "@i int, @o bigint OUTPUT, @s nvarchar(20) OUTPUT", 21,
                    pytds.output(param_type="bigint"), pytds.output(param_type="nvarchar(20)")))
                self.assertEqual(out[3:], [42, "v21"])
                # The count of a parameterised INSERT comes once, on its
                # DONEINPROC; the closing DONEPROC carries none.
                dones.clear()
                cur.execute("INSERT INTO rpc VALUES (%s)", (1,))
                self.assertEqual(cur.rowcount, 1)
                while cur.nextset():
                    pass
                proc = [d for d in dones if d.startswith("got DONEPROC")]
                self.assertEqual(len(proc), 1, dones)
                self.assertIn("rows_affected=0", proc[0])
                self.assertTrue(any("DONEINPROC" in d and "rows_affected=1" in d for d in dones),
                                dones)
        finally:
            pytds_session._TdsSession.log_response_message = original

    def test_login_encryption(self):
        # A client that can encrypt (ENCRYPT_OFF) is offered login-only
        # encryption and the TLS handshake travels in PRELOGIN packets; one
        # that cannot (ENCRYPT_NOT_SUP) is not (MS-TDS 2.2.6.5, 3.3.5.3).
        def prelogin(encryption):
            opts = [(0x00, bytes(6)), (0x01, bytes([encryption])), (0x04, b"\x00")]
            head, body, at = b"", b"", 5 * len(opts) + 1
            for token, value in opts:
                head += struct.pack(">BHH", token, at + len(body), len(value))
                body += value
            return head + b"\xff" + body

        def packet(ptype, data):
            return struct.pack(">BBHHBB", ptype, 1, len(data) + 8, 0, 1, 0) + data

        def read_packet(sock):
            header = b""
            while len(header) < 8:
                header += sock.recv(8 - len(header))
            length = struct.unpack(">H", header[2:4])[0]
            data = b""
            while len(data) < length - 8:
                data += sock.recv(length - 8 - len(data))
            return header[0], data

        def server_encryption(data):
            pos = 0
            while data[pos] != 0xFF:
                token, off, _size = struct.unpack(">BHH", data[pos:pos + 5])
                if token == 0x01:
                    return data[off]
                pos += 5
            return None

        with socket.create_connection(("127.0.0.1", int(INFO["port"]))) as sock:
            sock.sendall(packet(0x12, prelogin(0x02)))
            self.assertEqual(server_encryption(read_packet(sock)[1]), 0x02)
        with socket.create_connection(("127.0.0.1", int(INFO["port"]))) as sock:
            sock.settimeout(10)
            sock.sendall(packet(0x12, prelogin(0x00)))
            self.assertEqual(server_encryption(read_packet(sock)[1]), 0x00)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
            incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            tls = context.wrap_bio(incoming, outgoing)
            for _ in range(10):
                try:
                    tls.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    sock.sendall(packet(0x12, outgoing.read()))
                    ptype, data = read_packet(sock)
                    self.assertEqual(ptype, 0x12)
                    incoming.write(data)
            # TDS 7.x carries TLS up to 1.2
            self.assertEqual(tls.version(), "TLSv1.2")

    def test_half_sent_packet_is_dropped(self):
        server = PrivateServer("--packet-timeout", "1")
        try:
            sock = socket.create_connection(("127.0.0.1", server.port))
            sock.sendall(bytes([0x12, 0x01, 0x00, 0x40]))  # half a pre-login header
            sock.settimeout(10)
            started = time.monotonic()
            self.assertEqual(sock.recv(1), b"")  # the server closed the connection
            self.assertLess(time.monotonic() - started, 8)
            sock.close()
            # a client that waits between requests is kept
            with connect(port=server.port, database="master") as con:
                time.sleep(1.5)
                cur = con.cursor()
                cur.execute("SELECT 1")
                self.assertEqual(cur.fetchall(), [(1,)])
        finally:
            server.stop()

    def test_sql_server_2008_r2_mode(self):
        # SQL Server 2008 R2 answers a TDS 7.4 login with 7.3 (0x730B0003)
        # and version 10.50; the client goes on with 7.3.
        server = PrivateServer("--emulate", "2008")
        try:
            with connect(port=server.port, database="master", tds_version=tb.TDS74) as con:
                self.assertEqual(con.tds_version, tb.TDS73B)
                self.assertEqual(con.product_version >> 24, 10)
                cur = con.cursor()
                cur.execute("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(20)), "
                            "@@VERSION")
                version, banner = cur.fetchone()
                self.assertEqual(version, "10.50.1600.1")
                self.assertIn("2008 R2", banner)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
