"""How a client signs in: the pre-login exchange and the LOGIN7 record,
checked against the configured logins and the databases each may open."""

import tds_protocol as tds
from tds_common import log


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
            self.send(tds.build_prelogin_reply(self.server.edition[1]))
            msg = tds.read_message(self.sock, self.server.packet_timeout)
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
