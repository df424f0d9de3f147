"""Transactions: the transaction manager request (TDS 7.2 on), the
session's transaction count and the store's transaction behind it, which
starts at the first statement that writes."""

import sqlite3
import struct

import tds_protocol as tds
from tds_common import log
from tsql import SqlError, syntax_error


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
            def name_at(pos):
                # B_VARCHAR: a transaction or savepoint name, empty for none
                size = data[pos] if pos < len(data) else 0
                return data[pos + 1:pos + 1 + 2 * size].decode("utf-16-le") or None, \
                    pos + 1 + 2 * size
            if request == tds.TM_BEGIN_XACT:
                self.begin_tran(w, name_at(3)[0])  # after the isolation level
            elif request in (tds.TM_COMMIT_XACT, tds.TM_ROLLBACK_XACT):
                name, pos = name_at(2)
                flags = data[pos] if pos < len(data) else 0
                if request == tds.TM_COMMIT_XACT:
                    self.commit_tran(w)
                else:
                    self.rollback_tran(w, name)
                if flags & 0x01:
                    self.begin_tran(w)
            elif request == tds.TM_SAVE_XACT:
                self.save_tran(name_at(2)[0], "SAVE")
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

    def begin_tran(self, w, name=None):
        self.trancount += 1
        if self.trancount == 1:
            self.tran_name = name  # only the outermost transaction's name counts
            self.savepoints = []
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
            self.savepoints = []
            try:
                self._end_sqlite("COMMIT")
            except sqlite3.Error as e:
                raise self.server_error(e, [])
            if self.version >= tds.TDS72:
                w.env_commit_tran(self.descriptor)
            self.descriptor = b"\x00" * 8

    def save_tran(self, name, near):
        """SAVE TRANSACTION name: a point the transaction can go back to
        without ending (T-SQL SAVE TRANSACTION). Before the transaction's
        first write the store has no transaction yet, and going back to such
        a point undoes every write."""
        if not name:
            raise syntax_error(near)
        if self.trancount == 0:
            raise SqlError(628, 0, 16, "Cannot issue SAVE TRANSACTION when there is no active "
                           "transaction.")
        store = None
        if self.sqlite_tx:
            store = "tds_save_%d" % (len(self.savepoints) + 1)
            self.con.execute("SAVEPOINT " + store)
        self.savepoints.append((name, store))

    def rollback_tran(self, w, name=None):
        """ROLLBACK [TRANSACTION [name]]: without a name, or with the
        outermost transaction's name, everything and @@TRANCOUNT to 0; with
        a savepoint's name, the work after the latest savepoint of that name,
        and @@TRANCOUNT stays (T-SQL ROLLBACK TRANSACTION)."""
        if self.trancount == 0:
            raise SqlError(3903, 1, 16, "The ROLLBACK TRANSACTION request has no corresponding "
                           "BEGIN TRANSACTION.")
        if name is not None:
            at = next((i for i in range(len(self.savepoints) - 1, -1, -1)
                       if self.savepoints[i][0] == name), None)
            if at is not None:
                store = self.savepoints[at][1]
                del self.savepoints[at + 1:]
                if store is not None:
                    self.con.execute("ROLLBACK TO " + store)
                else:
                    self._end_sqlite("ROLLBACK")  # the savepoint came before any write
                return
            if name != self.tran_name:
                raise SqlError(6401, 1, 16, "Cannot roll back %s. No transaction or savepoint "
                               "of that name was found." % name)
        self.trancount = 0
        self.savepoints = []
        self._end_sqlite("ROLLBACK")
        if self.version >= tds.TDS72:
            w.env_rollback_tran(self.descriptor)
        self.descriptor = b"\x00" * 8
