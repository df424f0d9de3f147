"""SQLite's errors as SQL Server reports them: its numbers, states,
classes and texts."""

import re
import sqlite3

from tds_common import log
from tds_types import take_pending_error
from tsql import SqlError, quote_ident, sql_text, syntax_error


class StoreErrors:
    """Mixed into the session: needs its spid, con, database, sqlite_tx,
    trancount and internal; sets lost_transaction when the store has ended
    the transaction itself."""

    def duplicate_key_error(self, table, columns):
        """SQL Server's error for a duplicate key: 2627 for a primary key or
        unique constraint, 2601 for a unique index."""
        origin, index = "pk", None
        try:
            for _seq, name, _unique, kind, _partial in self.internal(
                    "PRAGMA index_list(%s)" % quote_ident(table)):
                cols = [r[2].lower() for r in self.internal(
                    "PRAGMA index_info(%s)" % quote_ident(name))]
                if cols == columns:
                    origin, index = kind, name
            sql = self.internal("SELECT sql FROM sqlite_master WHERE name = ?", (table,))
            sql = str(sql[0][0]) if sql else ""
        except sqlite3.Error:
            sql = ""
        if origin == "c":
            return SqlError(2601, 1, 14, "Cannot insert duplicate key row in object 'dbo.%s' "
                            "with unique index '%s'." % (table, index))
        what = "PRIMARY KEY" if origin == "pk" else "UNIQUE"
        m = re.search(r"CONSTRAINT\s+(\[[^\]]+\]|\S+)\s+%s" % what.replace(" ", r"\s+"),
                      sql, re.I)
        name = m.group(1).strip("[]") if m else ("PK_" if origin == "pk" else "UQ_") + table
        return SqlError(2627, 1, 14, "Violation of %s constraint '%s'. Cannot insert duplicate "
                        "key in object 'dbo.%s'." % ("PRIMARY KEY" if origin == "pk" else
                                                     "UNIQUE KEY", name, table))

    def server_error(self, exc, stmt):
        error = self._map_error(exc, stmt)
        if self.sqlite_tx and not self.con.in_transaction:
            # the store ended the transaction itself: the session's is gone too
            self.sqlite_tx = False
            self.trancount = 0
            self.lost_transaction = True
        return error

    def _map_error(self, exc, stmt):
        text = str(exc)
        low = text.lower()
        word = stmt[0].up if stmt and stmt[0].kind == "word" else ""
        if low.startswith("no such table:"):
            name = text.split(":", 1)[1].strip().split(".")[-1]
            if word == "DROP":
                return SqlError(3701, 5, 11, "Cannot drop the table '%s', because it does not "
                                "exist or you do not have permission." % name)
            return SqlError(208, 1, 16, "Invalid object name '%s'." % name)
        if low.startswith("no such column:"):
            name = text.split(":", 1)[1].strip().split(".")[-1]
            return SqlError(207, 1, 16, "Invalid column name '%s'." % name)
        if "syntax error" in low:
            near = text.split('"')[1] if text.count('"') >= 2 else (stmt[-1].text if stmt else "")
            return syntax_error(near)
        if low == "incomplete input":
            return syntax_error(stmt[-1].text if stmt else "")
        if low.startswith("unique constraint failed:"):
            cols = [c.strip() for c in text.split(":", 1)[1].split(",")]
            return self.duplicate_key_error(cols[0].split(".")[0],
                                            [c.split(".")[-1].lower() for c in cols])
        if low.startswith("not null constraint failed:"):
            table, col = (text.split(":", 1)[1].strip().split(".") + [""])[:2]
            return SqlError(515, 2, 16, "Cannot insert the value NULL into column '%s', table "
                            "'%s.dbo.%s'; column does not allow nulls. %s fails." % (
                                col, self.database, table, word or "INSERT"))
        if "foreign key constraint failed" in low:
            return SqlError(547, 0, 16, "The %s statement conflicted with the FOREIGN KEY "
                            "constraint." % (word or "INSERT"))
        if low.startswith("check constraint failed: tdslen:"):
            return SqlError(8152, 13, 16, "String or binary data would be truncated.")
        if low.startswith("check constraint failed"):
            return SqlError(547, 0, 16, "The %s statement conflicted with the CHECK constraint "
                            "\"%s\"." % (word or "INSERT", text.split(":", 1)[-1].strip()))
        if "already exists" in low and low.startswith(("table", "index", "view", "trigger")):
            name = text.split()[1]
            return SqlError(2714, 6, 16, "There is already an object named '%s' in the "
                            "database." % name)
        if low.startswith("no such function:"):
            name = text.split(":", 1)[1].strip()
            return SqlError(195, 10, 15, "'%s' is not a recognized built-in function name." % name)
        pending = take_pending_error()
        if pending is not None and ("user-defined function raised exception" in low or
                                    "constraint failed" in low):
            return pending
        if "user-defined function raised exception" in low:
            return SqlError(245, 1, 16, "Conversion failed when converting a character string "
                            "to another data type.")
        if "database is locked" in low or "busy" in low:
            return SqlError(1222, 56, 16, "Lock request time out period exceeded.")
        if "has no column named" in low:
            name = text.rsplit(" ", 1)[-1]
            return SqlError(207, 1, 16, "Invalid column name '%s'." % name)
        log("spid %d: unmapped SQLite error %r for %r" % (self.spid, text, sql_text(stmt)))
        return SqlError(50000, 1, 16, "tdsserver: %s" % text)
