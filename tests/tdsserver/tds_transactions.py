"""Transactions: the transaction manager request (TDS 7.2 on), the
session's transaction count and the store's transaction behind it, which
starts at the first statement that writes."""

import sqlite3
import struct

import tds_protocol as tds
from tds_common import log
from tsql import SqlError


class Transactions:
    """Mixed into the session: needs its server, spid, con, version, implicit,
    trancount, sqlite_tx, descriptor, send, writer, write_error,
    _skip_all_headers and server_error."""

    def on_transaction(self, payload):
        data = self._skip_all_headers(payload)
        request = struct.unpack("<H", data[:2])[0]
        log("spid %d: transaction request %d %s" % (self.spid, request, data[2:].hex()))
        w = self.writer()
        try:
            if request == tds.TM_BEGIN_XACT:
                self.begin_tran(w)
            elif request in (tds.TM_COMMIT_XACT, tds.TM_ROLLBACK_XACT):
                pos = 2
                name_len = data[pos]
                pos += 1 + 2 * name_len
                flags = data[pos] if pos < len(data) else 0
                if request == tds.TM_COMMIT_XACT:
                    self.commit_tran(w)
                else:
                    self.rollback_tran(w)
                if flags & 0x01:
                    self.begin_tran(w)
            elif request == tds.TM_SAVE_XACT:
                pass
            else:
                raise SqlError(50000, 1, 16, "tdsserver: transaction request %d is not "
                               "supported." % request)
            w.done(tds.DONE_FINAL)
        except SqlError as e:
            self.write_error(w, e)
            w.done(tds.DONE_ERROR)
        self.send(w)

    def _start_sqlite_tx(self, reads, stmt, w):
        """Starts the store's transaction at the first writing statement of a
        session transaction. Reads before it see the data committed at that
        moment (read committed) and hold no lock."""
        if self.implicit and self.trancount == 0:
            self.begin_tran(w)
        if self.trancount > 0 and not self.sqlite_tx and not reads:
            try:
                self.con.execute("BEGIN IMMEDIATE")
            except sqlite3.Error as e:
                raise self.server_error(e, stmt)
            self.sqlite_tx = True

    def begin_tran(self, w):
        self.trancount += 1
        if self.trancount == 1:
            self.descriptor = self.server.catalog.next_descriptor()
            if self.version >= tds.TDS72 and w is not None:
                w.env_begin_tran(self.descriptor)

    def _end_sqlite(self, verb):
        if self.sqlite_tx:
            self.sqlite_tx = False
            if self.con.in_transaction:
                self.con.execute(verb)

    def commit_tran(self, w):
        if self.trancount == 0:
            raise SqlError(3902, 1, 16, "The COMMIT TRANSACTION request has no corresponding "
                           "BEGIN TRANSACTION.")
        self.trancount -= 1
        if self.trancount == 0:
            try:
                self._end_sqlite("COMMIT")
            except sqlite3.Error as e:
                raise self.server_error(e, [])
            if self.version >= tds.TDS72:
                w.env_commit_tran(self.descriptor)
            self.descriptor = b"\x00" * 8

    def rollback_tran(self, w):
        if self.trancount == 0:
            raise SqlError(3903, 1, 16, "The ROLLBACK TRANSACTION request has no corresponding "
                           "BEGIN TRANSACTION.")
        self.trancount = 0
        self._end_sqlite("ROLLBACK")
        if self.version >= tds.TDS72:
            w.env_rollback_tran(self.descriptor)
        self.descriptor = b"\x00" * 8
