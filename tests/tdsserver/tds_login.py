"""How a client signs in: the pre-login exchange, the TLS handshake that
protects the login, and the LOGIN7 record, checked against the configured
logins and the databases each may open."""

import os
import shutil
import ssl
import subprocess
import tempfile

import tds_protocol as tds
from tds_common import log


def make_tls_context():
    """A TLS server context with a self-signed certificate made now by the
    openssl command (as SQL Server makes one for itself when none is
    configured), or None when the command is missing or fails."""
    if shutil.which("openssl") is None:
        log("openssl not found: the login is not encrypted")
        return None
    folder = tempfile.mkdtemp(prefix="tdsserver-tls")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    try:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=" + tds.SERVER_NAME, "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # TDS 7.x clients speak TLS up to 1.2 inside the pre-login packets
        context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert, key)
        return context
    except (OSError, subprocess.CalledProcessError, ssl.SSLError) as e:
        log("no TLS certificate (%s): the login is not encrypted" % e)
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class _TlsChannel:
    """The socket as read through TLS: what read_message needs of it."""

    def __init__(self, sock, tls, incoming):
        self.sock = sock
        self.tls = tls
        self.incoming = incoming

    def recv(self, n):
        while True:
            try:
                return self.tls.read(n)
            except ssl.SSLWantReadError:
                raw = self.sock.recv(16384)
                if not raw:
                    return b""
                self.incoming.write(raw)
            except ssl.SSLZeroReturnError:
                return b""

    def gettimeout(self):
        return self.sock.gettimeout()

    def settimeout(self, timeout):
        self.sock.settimeout(timeout)


class Login:
    """Mixed into the session: needs its server, sock, spid, send, writer
    and open_database; sets its version, packet_size, user, host, con and
    database."""

    def login(self):
        msg = tds.read_message(self.sock, self.server.packet_timeout)
        if msg is None:
            return False
        ptype, payload = msg
        if ptype == tds.PKT_PRELOGIN:
            # A client that can encrypt (ENCRYPT_OFF) gets its login encrypted,
            # as SQL Server, which always has a certificate, does; the rest of
            # the session stays in the clear. A client that wants the whole
            # session encrypted is told that the server cannot
            # (ENCRYPT_NOT_SUP), and ends the connection (MS-TDS 2.2.6.5).
            wanted = tds.parse_prelogin(payload).get(0x01, b"")[:1]
            tls = self.server.tls_context if wanted == bytes([tds.ENCRYPT_OFF]) else None
            self.send(tds.build_prelogin_reply(
                self.server.edition[1], tds.ENCRYPT_OFF if tls else tds.ENCRYPT_NOT_SUP))
            msg = self.read_login_through_tls(tls) if tls else \
                tds.read_message(self.sock, self.server.packet_timeout)
            if msg is None:
                return False
            ptype, payload = msg
        if ptype != tds.PKT_LOGIN7:
            log("spid %d: expected LOGIN7, got packet type %d" % (self.spid, ptype))
            return False
        login = tds.parse_login7(payload)
        self.version = tds.negotiate_version(login["version"], self.server.edition[0])
        size = login["packet_size"] or 4096
        self.packet_size = max(512, min(size, 32767))
        self.user = login["user"]
        self.host = login["host"]
        log("spid %d: login user=%r db=%r app=%r tds=%08x" % (
            self.spid, login["user"], login["database"], login["app"], login["version"]))
        cfg = self.server.config
        w = self.writer()
        # login names without regard to case, passwords exactly
        password = next((p for name, p in cfg.logins.items()
                         if name.lower() == login["user"].lower()), None)
        if password is None or password != login["password"]:
            w.error(18456, 1, 14, "Login failed for user '%s'." % login["user"])
            w.done(tds.DONE_ERROR)
            self.send(w)
            return False
        wanted = login["database"] or cfg.default_database
        name = self.server.catalog.canonical(wanted)
        if name is not None and name.lower() in cfg.denied.get(login["user"].lower(), ()):
            name = None  # SQL Server answers a denied database as a missing one
        if name is None:
            w.error(4060, 1, 11, 'Cannot open database "%s" requested by the login. '
                    'The login failed.' % wanted)
            w.error(18456, 1, 14, "Login failed for user '%s'." % login["user"])
            w.done(tds.DONE_ERROR)
            self.send(w)
            return False
        self.con = self.open_database(name)
        self.database = name
        w.env_database(name, "master")
        w.info(5701, 2, 0, "Changed database context to '%s'." % name)
        if self.version >= tds.TDS71:
            w.env_collation()
        w.env_language("us_english")
        w.info(5703, 1, 0, "Changed language setting to us_english.")
        w.loginack(self.server.edition[1])
        if login["feature_ext"] and self.version >= tds.TDS74:
            # FEATUREEXTACK exists from TDS 7.4 on (MS-TDS 2.2.7.11)
            w.feature_ext_ack()
        w.env_packet_size(self.packet_size)
        w.done(tds.DONE_FINAL)
        self.send(w)
        return True

    def read_login_through_tls(self, context):
        """The TLS handshake, carried in PRELOGIN packets, then the LOGIN7
        message as TLS records on the bare connection (MS-TDS 3.3.5.3)."""
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(incoming, outgoing, server_side=True)
        while True:
            msg = tds.read_message(self.sock, self.server.packet_timeout)
            if msg is None:
                return None
            if msg[0] != tds.PKT_PRELOGIN:
                log("spid %d: expected the TLS handshake, got packet type %d" % (self.spid, msg[0]))
                return None
            incoming.write(msg[1])
            try:
                tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                done = False
            except ssl.SSLError as e:
                log("spid %d: TLS handshake failed: %s" % (self.spid, e))
                return None
            answer = outgoing.read()
            if answer:
                self.send(answer, tds.PKT_PRELOGIN)
            if done:
                log("spid %d: login encrypted (%s)" % (self.spid, tls.version()))
                break
        try:
            return tds.read_message(_TlsChannel(self.sock, tls, incoming),
                                    self.server.packet_timeout)
        except ssl.SSLError as e:
            log("spid %d: TLS failed: %s" % (self.spid, e))
            return None
