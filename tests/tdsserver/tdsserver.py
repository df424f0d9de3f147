#!/usr/bin/python3
"""A small SQL Server stand-in for the tests: speaks TDS 7.0-7.4 on
127.0.0.1 and keeps its databases in SQLite files.

  tdsserver.py serve --config F --data-dir D [--port-file P] [--parent-pid N]
  tdsserver.py start --config F --data-dir D --info-file I [--parent-pid N]
  tdsserver.py stop  --info-file I

`start` launches the server in the background, waits until it listens and
writes the info file (host, port, user, password, database, pid, ...).
The server stops on SIGTERM, when the parent process named by --parent-pid
is gone, or after --idle-timeout seconds without any connection.

A batch that contains /*tdsserver:drop*/ runs the statements before the
marker and then closes the connection without an answer (work not yet
committed is rolled back)."""

import argparse
import configparser
import datetime
import os
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tds_protocol as tds  # noqa: E402
import tds_types  # noqa: E402
from tds_batches import Batches  # noqa: E402
from tds_common import BUSY_TIMEOUT, log, plain  # noqa: E402
from tds_errors import StoreErrors  # noqa: E402
from tds_login import Login  # noqa: E402
from tds_procedures import Dropped, Procedures  # noqa: E402
from tds_queries import Queries  # noqa: E402
from tds_rpc import Rpc  # noqa: E402
from tds_transactions import Transactions  # noqa: E402
from tsql import (SqlError, register_converters, to_datetime_text,  # noqa: E402
                  format_datetime, collate_ci, collate_cs)

register_converters(sqlite3)


# ---------------------------------------------------------------- config

class Config:
    def __init__(self, path):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        if not parser.read(path, encoding="utf-8"):
            raise SystemExit("tdsserver: cannot read configuration %s" % path)
        self.logins = dict(parser.items("logins")) if parser.has_section("logins") else {}
        dbs = parser.get("databases", "names", fallback="")
        self.databases = [d.strip() for d in dbs.split(",") if d.strip()]
        # login = databases that login may not open (names without regard to case)
        self.denied = {}
        if parser.has_section("denied"):
            for login, names in parser.items("denied"):
                self.denied[login.lower()] = {d.strip().lower() for d in names.split(",") if d.strip()}
        self.default_user = parser.get("server", "user", fallback=next(iter(self.logins), ""))
        self.default_database = parser.get("server", "database", fallback="master")


# ---------------------------------------------------------------- databases

class Catalog:
    """The server's databases: one SQLite file each, names without regard
    to case."""

    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.lock = threading.Condition()
        self.names = {}   # lower name -> name
        self.users = {}   # lower name -> number of sessions using it
        self.counter = 0
        os.makedirs(data_dir, exist_ok=True)

    def _path(self, name):
        # every character but ASCII letters, digits and "_.-~" as %xx (no "/")
        return os.path.join(self.data_dir, urllib.parse.quote(name.lower(), safe="") + ".sqlite")

    def create(self, name):
        if not name or len(name) > 128:
            raise SqlError(102, 1, 15, "Incorrect syntax near '%s'." % name)
        with self.lock:
            if name.lower() in self.names:
                raise SqlError(1801, 3, 16, "Database '%s' already exists. Choose a different "
                               "database name." % name)
            path = self._path(name)
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(path + suffix):
                    os.remove(path + suffix)
            con = sqlite3.connect(path)
            con.execute("PRAGMA journal_mode=WAL")
            con.close()
            self.names[name.lower()] = name
            self.users.setdefault(name.lower(), 0)

    def drop(self, name):
        with self.lock:
            key = name.lower()
            if key not in self.names:
                raise SqlError(3701, 1, 11, "Cannot drop the database '%s', because it does not "
                               "exist or you do not have permission." % name)
            if key == "master":
                raise SqlError(3708, 1, 16, "Cannot drop the database 'master' because it is a "
                               "system database.")
            # a client that has just closed its connection may not be gone yet
            self.lock.wait_for(lambda: self.users.get(key, 0) == 0, timeout=5)
            if self.users.get(key, 0) > 0:
                raise SqlError(3702, 4, 16, 'Cannot drop database "%s" because it is currently '
                               'in use.' % self.names[key])
            del self.names[key]
            path = self._path(name)
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(path + suffix):
                    os.remove(path + suffix)

    def database_id(self, name):
        with self.lock:
            names = sorted(self.names, key=lambda k: (k != "master", k))
            key = name.lower()
            return names.index(key) + 1 if key in names else None

    def all_names(self):
        with self.lock:
            return [self.names[k] for k in sorted(self.names, key=lambda k: (k != "master", k))]

    def canonical(self, name):
        with self.lock:
            return self.names.get(name.lower())

    def open(self, name):
        """Opens a connection to a database and counts the user."""
        with self.lock:
            key = name.lower()
            if key not in self.names:
                return None
            self.users[key] = self.users.get(key, 0) + 1
            path = self._path(name)
        con = sqlite3.connect(path, timeout=BUSY_TIMEOUT, isolation_level=None,
                              detect_types=sqlite3.PARSE_DECLTYPES, check_same_thread=False)
        con.create_collation("TDS_CI", collate_ci)
        con.create_collation("TDS_CS", collate_cs)
        tds_types.register_functions(con)
        con.create_function("tds_getdate", 0, _getdate)
        con.create_function("tds_getutcdate", 0, _getutcdate)
        con.create_function("tds_newid", 0, lambda: str(uuid.uuid4()).upper())
        con.create_function("tds_datalength", 1, _datalength)
        con.create_function("tds_add", 2, _add, deterministic=True)
        con.create_function("tds_datetime", 1, to_datetime_text, deterministic=True)
        con.create_function("tds_format", 2, format_datetime, deterministic=True)
        con.create_function("tds_left", 2, lambda v, n: None if v is None or n is None
                            else str(v)[:max(int(n), 0)], deterministic=True)
        con.create_function("tds_right", 2, lambda v, n: None if v is None or n is None
                            else (str(v)[-int(n):] if int(n) > 0 else ""), deterministic=True)
        con.create_function("tds_replicate", 2, lambda v, n: None if v is None or n is None
                            else str(v) * max(int(n), 0), deterministic=True)
        con.create_function("tds_space", 1, lambda n: None if n is None else " " * max(int(n), 0),
                            deterministic=True)
        return con

    def release(self, name):
        with self.lock:
            key = name.lower()
            if self.users.get(key, 0) > 0:
                self.users[key] -= 1
                self.lock.notify_all()

    def next_descriptor(self):
        with self.lock:
            self.counter += 1
            return struct.pack("<Q", self.counter)


def _getdate():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]


def _getutcdate():
    return datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]


def _add(a, b):
    """T-SQL's +: adds numbers, joins texts; a text meets a number as a number."""
    if a is None or b is None:
        return None
    if isinstance(a, str) and isinstance(b, str):
        return a + b
    if isinstance(a, bytes) and isinstance(b, bytes):
        return a + b
    nums = []
    for v in (a, b):
        if isinstance(v, (int, float)):
            nums.append(v)
            continue
        text = v.decode() if isinstance(v, bytes) else v
        try:
            nums.append(int(text))
        except ValueError:
            try:
                nums.append(float(text))
            except ValueError:
                raise ValueError("tds:245:" + text) from None
    return nums[0] + nums[1]


def _datalength(value):
    if value is None:
        return None
    if isinstance(value, bytes):
        return len(value)
    return len(str(value).encode("utf-16-le"))


# ---------------------------------------------------------------- session

class Session(Login, Batches, Queries, Rpc, Transactions, Procedures, StoreErrors):
    """One client connection. The protocol's parts are mixed in from the
    modules beside this one: the login (tds_login), SQL batches (tds_batches)
    and the statements they hand to the store (tds_queries), remote procedure
    calls (tds_rpc) and the system procedures they run (tds_procedures),
    transactions (tds_transactions) and SQLite's errors as SQL Server's
    (tds_errors). The session keeps the connection's state, reads its
    requests and answers what a statement may ask of it."""

    def __init__(self, server, sock, spid):
        self.server = server
        self.sock = sock
        self.spid = spid
        self.version = tds.TDS74
        self.packet_size = 4096
        self.user = ""
        self.host = ""
        self.database = None
        self.con = None
        self.nocount = False
        self.implicit = False
        self.trancount = 0
        self.sqlite_tx = False
        self.descriptor = b"\x00" * 8
        self.rowcount = 0
        self.params = None
        self.prepared = {}
        self.next_handle = 1
        self.cursors = {}
        self.lost_transaction = False
        self.next_cursor = 180150001
        self.done_token = 0xFD

    # -- plumbing

    def send(self, writer_or_bytes, ptype=tds.PKT_REPLY):
        data = writer_or_bytes if isinstance(writer_or_bytes, bytes) else writer_or_bytes.bytes()
        self.sock.sendall(tds.packetize(ptype, data, self.packet_size, self.spid))

    def writer(self):
        return tds.TokenWriter(self.version)

    def run(self):
        try:
            if not self.login():
                return
            while True:
                msg = tds.read_message(self.sock)
                if msg is None:
                    return
                try:
                    self.dispatch(*msg)
                except (Dropped, OSError):
                    raise
                except Exception as e:  # a fault of the server: the request fails, not the link
                    if not isinstance(e, SqlError):
                        log("spid %d: internal error\n%s" % (self.spid, traceback.format_exc()))
                        e = SqlError(50000, 1, 16, "tdsserver internal error: %r" % e)
                    w = self.writer()
                    self.write_error(w, e)
                    w.done(tds.DONE_ERROR)
                    self.send(w)
        except Dropped:
            log("spid %d: connection dropped on request" % self.spid)
            try:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
        except (ConnectionError, OSError) as e:
            log("spid %d: connection ended: %s" % (self.spid, e))
        except Exception:  # a fault of the server itself: log it and end the session
            log("spid %d: internal error\n%s" % (self.spid, traceback.format_exc()))
        finally:
            self.close()

    def dispatch(self, ptype, payload):
        if ptype == tds.PKT_SQL_BATCH:
            self.on_batch(payload)
        elif ptype == tds.PKT_TRANSACTION:
            self.on_transaction(payload)
        elif ptype == tds.PKT_ATTENTION:
            log("spid %d: attention (cancel)" % self.spid)
            w = self.writer()
            w.done(tds.DONE_ATTN)
            self.send(w)
        elif ptype == tds.PKT_RPC:
            self.on_rpc(payload)
        else:
            raise SqlError(50000, 1, 16, "tdsserver: packet type %d is not supported." % ptype)

    def close(self):
        if self.con is not None:
            try:
                if self.con.in_transaction:
                    self.con.execute("ROLLBACK")
            except sqlite3.Error:
                pass
            self.con.close()
            self.con = None
            self.server.catalog.release(self.database)
        try:
            self.sock.close()
        except OSError:
            pass

    # -- requests

    def _skip_all_headers(self, payload):
        if self.version >= tds.TDS72 and len(payload) >= 4:
            total = struct.unpack("<I", payload[:4])[0]
            if 4 <= total <= len(payload):
                return payload[total:]
        return payload

    def write_error(self, w, e):
        w.error(e.number, e.state, e.klass, e.message)
        if self.lost_transaction:
            self.lost_transaction = False
            if self.version >= tds.TDS72:
                w.env_rollback_tran(self.descriptor)
            self.descriptor = b"\x00" * 8

    # -- what a statement may ask of the session

    def variable(self, name):
        values = {
            "@@TRANCOUNT": self.trancount, "@@SPID": self.spid,
            "@@VERSION": "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (tdsserver test server)",
            "@@SERVERNAME": tds.SERVER_NAME, "@@SERVICENAME": "MSSQLSERVER",
            "@@ROWCOUNT": self.rowcount, "@@ERROR": 0, "@@LANGUAGE": "us_english",
            "@@MAX_PRECISION": 38, "@@TEXTSIZE": 2147483647, "@@OPTIONS": 5496,
            "@@LOCK_TIMEOUT": -1,
        }
        if name == "@@IDENTITY":
            return self.internal("SELECT last_insert_rowid()")[0][0]
        return values.get(name)

    def open_database(self, name):
        """Opens a database and adds the catalog views that T-SQL offers."""
        con = self.server.catalog.open(name)
        user_objects = "name NOT LIKE 'sqlite!_%' ESCAPE '!'"
        kind = "CASE type WHEN 'table' THEN 'U' WHEN 'view' THEN 'V' ELSE 'X' END"
        db = "'" + name.replace("'", "''") + "'"
        for sql in (
            "CREATE TEMP VIEW tds_is_tables AS SELECT %s AS TABLE_CATALOG, 'dbo' AS "
            "TABLE_SCHEMA, name AS TABLE_NAME, CASE type WHEN 'view' THEN 'VIEW' ELSE "
            "'BASE TABLE' END AS TABLE_TYPE FROM main.sqlite_master WHERE type IN "
            "('table', 'view') AND %s" % (db, user_objects),
            "CREATE TEMP VIEW tds_is_columns AS SELECT %s AS TABLE_CATALOG, 'dbo' AS "
            "TABLE_SCHEMA, m.name AS TABLE_NAME, p.name AS COLUMN_NAME, p.cid + 1 AS "
            "ORDINAL_POSITION, p.dflt_value AS COLUMN_DEFAULT, CASE p.\"notnull\" WHEN 1 "
            "THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, lower(p.type) AS DATA_TYPE FROM "
            "main.sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' "
            "AND m.%s" % (db, user_objects),
            "CREATE TEMP VIEW sys_objects AS SELECT name, rowid + 1000 AS object_id, %s AS "
            "type, 1 AS schema_id FROM main.sqlite_master WHERE %s" % (kind, user_objects),
            "CREATE TEMP VIEW sys_tables AS SELECT * FROM sys_objects WHERE type = 'U'",
            "CREATE TEMP VIEW sysobjects AS SELECT name, rowid + 1000 AS id, %s AS xtype, "
            "%s AS type FROM main.sqlite_master WHERE %s" % (kind, kind, user_objects),
            "CREATE TEMP VIEW sys_columns AS SELECT m.rowid + 1000 AS object_id, p.name AS "
            "name, p.cid + 1 AS column_id FROM main.sqlite_master m JOIN "
            "pragma_table_info(m.name) p WHERE m.type = 'table' AND m.%s" % user_objects,
            "CREATE TEMP TABLE sys_databases (name TEXT, database_id INT)",
        ):
            con.execute(sql)
        return con

    def refresh_databases(self):
        self.con.execute("DELETE FROM temp.sys_databases")
        for name in self.server.catalog.all_names():
            self.con.execute("INSERT INTO temp.sys_databases VALUES (?, ?)",
                             (name, self.server.catalog.database_id(name)))

    def database_id(self, name):
        return self.server.catalog.database_id(name)

    def internal(self, sql, args=()):
        """Rows of a query of the server's own, values as SQLite keeps them."""
        rows = self.con.execute(sql, args).fetchall()
        return [tuple(plain(v) for v in row) for row in rows]

    def check_database(self, name):
        if name.lower() != self.database.lower():
            raise SqlError(50000, 1, 16, "tdsserver: names in another database ('%s') are "
                           "not supported." % name)

    def object_id(self, name):
        parts = [p.strip("[]") for p in name.split(".")]
        table = parts[-1]
        rows = self.internal("SELECT rowid FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                             "AND type IN ('table','view','index','trigger')", (table,))
        return 1000 + rows[0][0] if rows else None

    # -- errors


# ---------------------------------------------------------------- server

class Server:
    def __init__(self, config, data_dir):
        self.config = config
        self.catalog = Catalog(data_dir)
        for name in ["master"] + config.databases:
            if self.catalog.canonical(name) is None:
                self.catalog.create(name)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.next_spid = 51
        self.last_activity = time.monotonic()
        self.active = 0
        self.lock = threading.Lock()

    def serve(self, parent_pid=None, idle_timeout=None):
        self.sock.settimeout(1.0)
        log("listening on 127.0.0.1:%d" % self.port)
        while True:
            try:
                client, addr = self.sock.accept()
            except socket.timeout:
                if parent_pid and not _alive(parent_pid):
                    log("parent process %d is gone: stopping" % parent_pid)
                    return
                with self.lock:
                    idle = self.active == 0 and \
                        time.monotonic() - self.last_activity > (idle_timeout or 1e18)
                if idle:
                    log("idle for %s seconds: stopping" % idle_timeout)
                    return
                continue
            client.settimeout(None)
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                spid = self.next_spid
                self.next_spid += 1
                self.active += 1
            threading.Thread(target=self._run_session, args=(client, spid), daemon=True).start()

    def _run_session(self, client, spid):
        try:
            Session(self, client, spid).run()
        finally:
            with self.lock:
                self.active -= 1
                self.last_activity = time.monotonic()


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return True


# ---------------------------------------------------------------- commands

def cmd_serve(args):
    config = Config(args.config)
    server = Server(config, args.data_dir)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % server.port)
        os.replace(tmp, args.port_file)
    server.serve(args.parent_pid, args.idle_timeout)


def cmd_start(args):
    config = Config(args.config)
    info = args.info_file
    os.makedirs(os.path.dirname(os.path.abspath(info)), exist_ok=True)
    if os.path.exists(info):
        _stop(info)
    data_dir = os.path.abspath(args.data_dir)
    if os.path.isdir(data_dir):
        for name in os.listdir(data_dir):
            os.remove(os.path.join(data_dir, name))
    os.makedirs(data_dir, exist_ok=True)
    port_file = os.path.join(data_dir, "port")
    log_path = args.log_file or os.path.join(os.path.dirname(os.path.abspath(info)),
                                             "tdsserver.log")
    parent = args.parent_pid or os.getppid()
    cmd = [sys.executable, "-B", os.path.abspath(__file__), "serve", "--config",
           os.path.abspath(args.config), "--data-dir", data_dir, "--port-file", port_file,
           "--parent-pid", str(parent), "--idle-timeout", str(args.idle_timeout)]
    with open(log_path, "w") as logf:
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=logf, stderr=logf,
                                close_fds=True, start_new_session=True)
    deadline = time.monotonic() + 20
    while not os.path.exists(port_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            sys.exit("tdsserver: the server did not start (see %s)" % log_path)
        time.sleep(0.05)
    with open(port_file) as f:
        port = int(f.read().strip())
    user = config.default_user
    lines = {
        "host": "127.0.0.1", "port": port, "user": user,
        "password": config.logins.get(user, ""), "database": config.default_database,
        "pid": proc.pid, "driver": "FreeTDS", "tds_version": "7.4",
        "data_dir": data_dir, "log": log_path,
    }
    tmp = info + ".tmp"
    with open(tmp, "w") as f:
        for key, value in lines.items():
            f.write("%s=%s\n" % (key, value))
    os.replace(tmp, info)
    print("tdsserver listening on 127.0.0.1:%d (pid %d)" % (port, proc.pid))


def _read_info(path):
    values = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


def _stop(info):
    try:
        pid = int(_read_info(info).get("pid", "0"))
    except (OSError, ValueError):
        pid = 0
    if pid > 0 and _alive(pid):
        try:
            cmdline = open("/proc/%d/cmdline" % pid, "rb").read()
        except OSError:
            cmdline = b""
        if b"tdsserver.py" in cmdline:
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 10
            while _alive(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
    try:
        os.remove(info)
    except OSError:
        pass


def cmd_stop(args):
    _stop(args.info_file)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name, func in (("serve", cmd_serve), ("start", cmd_start)):
        p = sub.add_parser(name)
        p.add_argument("--config", required=True)
        p.add_argument("--data-dir", required=True)
        p.add_argument("--parent-pid", type=int)
        p.add_argument("--idle-timeout", type=float, default=3600)
        p.set_defaults(func=func)
        if name == "serve":
            p.add_argument("--port-file")
        else:
            p.add_argument("--info-file", required=True)
            p.add_argument("--log-file")
    p = sub.add_parser("stop")
    p.add_argument("--info-file", required=True)
    p.set_defaults(func=cmd_stop)
    args = parser.parse_args()
    args.func(args)


if __name__ == "__main__":
    main()
