"""Statements the store runs: a T-SQL statement rewritten into SQLite's
dialect, its rows sent as TDS columns with the types the tables declare."""

import sqlite3
import uuid

import tds_protocol as tds
from tds_common import plain
from tds_types import EXACT_KINDS, SqlType, parse_type, take_pending_error
from tds_typing import END_OF_SELECT_LIST, Deriver, select_items
from tsql import (Rewriter, SqlError, Tok, build_result, first_top_level, quote_ident,
                  split_args, syntax_error, top_level, top_level_words)


class Queries:
    """Mixed into the session: needs its con, internal, _done,
    _start_sqlite_tx, server_error and what the rewriter asks of the
    session; sets its rowcount."""

    def query(self, stmt, w):
        """Runs a SELECT and returns its columns and rows."""
        rw = Rewriter(self)
        sql = rw.rewrite(stmt)
        take_pending_error()   # none left from a statement that did not report it
        self._start_sqlite_tx(True, stmt, w)
        try:
            cur = self.con.execute(sql, rw.bindings)
            rows = cur.fetchall()
        except sqlite3.Error as e:
            raise self.server_error(e, stmt)
        return build_result(cur.description, rows, self.declared_types(stmt, cur.description))

    def scalar(self, tokens):
        rw = Rewriter(self)
        sql = "SELECT " + rw.rewrite(tokens)
        try:
            row = self.con.execute(sql, rw.bindings).fetchone()
        except sqlite3.Error as e:
            raise self.server_error(e, tokens)
        return plain(row[0]) if row else None

    def run_sql(self, stmt, w, dones):
        word = stmt[0].up if stmt[0].kind == "word" else ""
        if word == "SELECT" and len(stmt) > 2 and stmt[1].kind == "var" and stmt[2].text == "=":
            return self._select_assign(stmt, w, dones)
        top = top_level_words(stmt)
        into = None
        if word == "TRUNCATE" and len(stmt) >= 3 and stmt[1].is_word("TABLE"):
            stmt = [Tok("word", "DELETE"), Tok("word", "FROM")] + stmt[2:]
            word = "DELETE"
        elif word == "CREATE" and len(stmt) > 2 and stmt[1].is_word("TABLE") and \
                stmt[2].text.lstrip("[").startswith("#"):
            stmt = [stmt[0], Tok("word", "TEMP")] + stmt[1:]  # a table of the session's own
        elif word == "SELECT" and "INTO" in top:
            stmt, into = self._select_into(stmt)
        rw = Rewriter(self)
        sql = rw.rewrite(stmt)
        reads = word in ("SELECT", "WITH") and into is None and not top & {
            "INSERT", "UPDATE", "DELETE", "REPLACE", "CREATE", "DROP", "ALTER"}
        self._start_sqlite_tx(reads, stmt, w)
        take_pending_error()
        try:
            cur = self.con.execute(sql, rw.bindings)
            if into is not None:
                self.rowcount = plain(self.con.execute(
                    "SELECT COUNT(*) FROM %s" % quote_ident(into)).fetchone()[0])
                return self._done(w, dones, tds.CMD_SELECT, self.rowcount)
            if cur.description is not None:
                rows = cur.fetchall()
                columns, rows = build_result(cur.description, rows,
                                             self.declared_types(stmt, cur.description))
                w.colmetadata(columns)
                for row in rows:
                    w.row(columns, row)
                self.rowcount = len(rows)
                return self._done(w, dones, tds.CMD_SELECT, len(rows))
        except sqlite3.Error as e:
            raise self.server_error(e, stmt)
        cmd = {"INSERT": tds.CMD_INSERT, "UPDATE": tds.CMD_UPDATE,
               "DELETE": tds.CMD_DELETE}.get(word)
        if cmd is not None:
            self.rowcount = max(cur.rowcount, 0)
            return self._done(w, dones, cmd, self.rowcount)
        self.rowcount = 0
        self._done(w, dones)

    def _select_assign(self, stmt, w, dones):
        """SELECT @a = expr, ... [FROM ...]: assigns the values of the last
        row to the variables and returns no result set; without a row the
        variables keep their values ("SELECT @local_variable")."""
        rest = stmt[1:]
        end = next((k for k, t in top_level(rest) if t.is_word(*END_OF_SELECT_LIST)), len(rest))
        names, exprs = [], []
        for item in split_args(rest[:end]):
            if len(item) < 3 or item[0].kind != "var" or item[1].text != "=":
                raise SqlError(141, 1, 15, "A SELECT statement that assigns a value to a "
                               "variable must not be combined with data-retrieval operations.")
            if item[0].text.lower() not in (self.params or {}):
                raise SqlError(137, 2, 15, 'Must declare the scalar variable "%s".' %
                               item[0].text)
            names.append(item[0].text.lower())
            exprs += ([Tok("op", ",")] if exprs else []) + item[2:]
        _columns, rows = self.query([stmt[0]] + exprs + rest[end:], w)
        if rows:
            for name, value in zip(names, rows[-1]):
                self.params[name] = str(value).upper() if isinstance(value, uuid.UUID) else value
        self.rowcount = len(rows)
        self._done(w, dones)

    @staticmethod
    def _select_into(stmt):
        """SELECT ... INTO t FROM ...  ->  CREATE TABLE t AS SELECT ... FROM ..."""
        i = first_top_level(stmt, "INTO")
        if i is not None and i + 1 < len(stmt):
            name = stmt[i + 1].name()
            head = [Tok("word", "CREATE")] + \
                ([Tok("word", "TEMP")] if name.startswith("#") else []) + \
                [Tok("word", "TABLE"), Tok("ident", quote_ident(name)), Tok("word", "AS")]
            return head + stmt[:i] + stmt[i + 2:], name
        raise syntax_error("INTO")

    def table_columns(self, names):
        """{column name (lower case): declared type} of the tables among
        names (lower case); the first table's column wins."""
        known = {}
        try:
            tables = [r[0] for r in self.internal(
                "SELECT name FROM sqlite_temp_master WHERE type IN ('table','view') UNION ALL "
                "SELECT name FROM sqlite_master WHERE type IN ('table','view')")]
            for table in tables:
                if table.lower() not in names:
                    continue
                for col in self.internal("PRAGMA table_info(%s)" % quote_ident(table)):
                    known.setdefault(col[1].lower(), col[2])
        except sqlite3.Error:
            pass
        return known

    def exact_columns(self, names):
        return {name for name, decl in self.table_columns(names).items()
                if (parse_type(decl) or SqlType("")).kind in EXACT_KINDS}

    def declared_types(self, stmt, description):
        """The types of the result columns: derived from the select list
        where the server can, else the declared type of a column of the
        same name in the tables the query names."""
        known = self.table_columns({t.name().lower() for t in stmt
                                    if t.kind in ("word", "ident")})
        items = select_items(stmt)
        derived = [None] * len(description)
        if items is not None and len(items) == len(description):
            deriver = Deriver(known, self.params)
            derived = [deriver.derive(item) for item in items]
        return [d if d is not None else known.get((desc[0] or "").lower())
                for d, desc in zip(derived, description)]
