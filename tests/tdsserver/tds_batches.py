"""SQL batches: the batch request and its reply, and the statements the
session runs itself (IF, BEGIN ... END, DECLARE, SET, USE, WAITFOR,
RAISERROR/THROW, PRINT, EXEC, CREATE/DROP DATABASE and the transaction
statements). Every other statement goes to the store (tds_queries)."""

import re
import select
import socket
import sqlite3
import struct
import time

import tds_protocol as tds
from tds_common import BUSY_TIMEOUT, log
from tds_procedures import DROP_MARKER, Cancelled, Dropped
from tsql import (SqlError, Rewriter, Tok, find_close, first_top_level, nesting, split_args,
                  split_statements, syntax_error, tokenize, top_level)

# Errors that end only the statement that raised them: the batch goes on
# with the next statement, and an open transaction stays open (SQL Server's
# "statement-terminating" errors: constraint violations 2627, 2601, 515,
# 547, truncation 8152, arithmetic 8115 and 8134, lock time-out 1222, a
# COMMIT, ROLLBACK or SAVE without a transaction 3902/3903/6401/628, a missing
# procedure 2812, and the database statements' own errors). Every other error
# ends the batch, as conversion errors (245), compile errors (102, 137, 207,
# 208: SQL Server runs no part of a batch that does not compile) and THROW
# do. RAISERROR of severity 11 to 18 ends nothing: the statement after it
# runs (T-SQL RAISERROR, "Database Engine Error Severities").
STATEMENT_ERRORS = {2627, 2601, 515, 547, 8152, 8115, 8134, 1222, 3902, 3903, 6401, 2812,
                    628, 1801, 3701, 3702, 3708, 226, 911, 8144, 8179}

# functions of SQLite that T-SQL does not have
_STORE_FUNCTIONS = {"TYPEOF", "IFNULL", "INSTR", "SUBSTR", "GROUP_CONCAT", "PRINTF", "LENGTH",
                    "RANDOM", "TOTAL", "ZEROBLOB", "JULIANDAY", "STRFTIME", "LIKELY",
                    "SQLITE_VERSION", "LAST_INSERT_ROWID", "CHANGES", "HEX", "UNHEX"}

_KEYWORDS = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "WITH",
             "TRUNCATE", "MERGE", "GRANT", "REVOKE", "DENY", "WHILE", "RETURN", "GO",
             "VALUES", "REPLACE", "PRAGMA", "EXPLAIN", "VACUUM", "ANALYZE", "REINDEX"}


class Batches:
    """Mixed into the session: needs its server, sock, spid, con, database,
    params, nocount, implicit, trancount, sqlite_tx, done_token, send,
    writer, write_error, _skip_all_headers, open_database, server_error,
    the transactions (begin_tran, commit_tran, rollback_tran), the store's
    statements (run_sql, scalar) and call_procedure."""

    def on_batch(self, payload):
        text = self._skip_all_headers(payload).decode("utf-16-le", "replace")
        log("spid %d: batch %r" % (self.spid, text))
        self.send(self.run_batch(text))

    def run_batch(self, text):
        """Runs a batch and returns the reply tokens. An error that ends its
        statement is answered in the statement's place and the batch goes
        on; any other error ends the batch (STATEMENT_ERRORS)."""
        w = self.writer()
        dones = []  # positions of DONE tokens, to set DONE_MORE afterwards
        try:
            self.run_text(text, w, dones)
        except SqlError as e:
            self.abort_request(w, e)
            dones.append(len(w.buf))
            w.done(tds.DONE_ERROR)
        except Cancelled:
            w = self.writer()
            w.done(tds.DONE_ATTN)
            return w.bytes()
        finally:
            self.params = None  # the batch's variables end with it
        if not dones:
            dones.append(len(w.buf))
            w.done(tds.DONE_FINAL)
        for pos in dones[:-1]:
            status = struct.unpack_from("<H", w.buf, pos + 1)[0]
            struct.pack_into("<H", w.buf, pos + 1, status | tds.DONE_MORE)
        return w.bytes()

    def run_text(self, text, w, dones):
        """Runs the statements of a text; at the drop marker the statements
        before it have run and the connection is to be dropped."""
        marker = text.find(DROP_MARKER)
        self.run_statements(split_statements(tokenize(text if marker < 0 else text[:marker])),
                            w, dones)
        if marker >= 0:
            raise Dropped()

    def run_statements(self, stmts, w, dones):
        """Runs statements in turn. An error that ends only its statement is
        answered there (ERROR token with the statement's line, DONE with
        DONE_ERROR) and the next statement runs; other errors, and every
        error inside TRY, pass to the caller."""
        for stmt in stmts:
            try:
                self.run_statement(stmt, w, dones)
            except SqlError as e:
                if not getattr(e, "line", 0):
                    e.line = stmt[0].line if stmt else 0
                if self.try_depth or not self.ends_statement_only(e):
                    raise
                self.write_error(w, e)
                self._done(w, dones, status=tds.DONE_ERROR)

    def ends_statement_only(self, e):
        if getattr(e, "raised_by", "") == "RAISERROR":
            return True   # SET XACT_ABORT does not apply to RAISERROR
        if getattr(e, "raised_by", "") == "THROW" or self.xact_abort:
            return False  # with XACT_ABORT ON every run-time error ends the batch
        return e.number in STATEMENT_ERRORS

    def abort_request(self, w, e):
        """Answers an error that ends the batch (or the remote procedure
        call). With SET XACT_ABORT ON the open transaction is rolled back
        too (T-SQL SET XACT_ABORT: "the entire transaction is terminated and
        rolled back"; RAISERROR does not honour it)."""
        self.write_error(w, e)
        if self.xact_abort and self.trancount > 0 and \
                getattr(e, "raised_by", "") != "RAISERROR":
            self.rollback_tran(w)

    def _done(self, w, dones, cmd=tds.CMD_OTHER, count=None, status=0):
        dones.append(len(w.buf))
        if count is not None and not self.nocount:
            status |= tds.DONE_COUNT
        w.done(status, cmd, count or 0, token=self.done_token)

    @staticmethod
    def refuse_store_syntax(stmt):
        """SQLite's own syntax is refused as SQL Server refuses it: LIMIT n
        reads as an alias followed by a stray number (102), SQLite's own
        functions are unknown names (195)."""
        for i, t in enumerate(stmt):
            if t.kind != "word" or i + 1 >= len(stmt):
                continue
            nxt = stmt[i + 1]
            if t.up == "LIMIT" and nxt.kind in ("num", "var"):
                raise syntax_error(nxt.text)
            if t.up in _STORE_FUNCTIONS and nxt.text == "(":
                raise SqlError(195, 10, 15, "'%s' is not a recognized built-in function name."
                               % t.text)

    def run_statement(self, stmt, w, dones):
        self.refuse_store_syntax(stmt)
        first = stmt[0]
        word = first.up if first.kind == "word" else ""
        if word == "IF":
            return self.run_if(stmt, w, dones)
        if word == "SET":
            return self.run_set(stmt, w, dones)
        if word == "USE":
            return self.run_use(stmt, w, dones)
        if word == "BEGIN" and len(stmt) > 1 and stmt[1].is_word("TRAN", "TRANSACTION"):
            if len(stmt) > 3:
                raise syntax_error(stmt[3].text)
            name = None
            if len(stmt) == 3:
                name = self.scalar(stmt[2:]) if stmt[2].kind == "var" else stmt[2].name()
            self.begin_tran(w, name)
            return self._done(w, dones)
        if word == "BEGIN" and len(stmt) > 1 and stmt[1].is_word("TRY"):
            return self.run_try(stmt, w, dones)
        if word == "BEGIN":
            # BEGIN ... END: the statements of the block in turn
            if not stmt[-1].is_word("END") and not (len(stmt) > 2 and stmt[-2].is_word("END")):
                raise syntax_error(stmt[-1].text)
            inner = stmt[1:-1] if stmt[-1].is_word("END") else stmt[1:-2]
            self.run_statements(split_statements(inner), w, dones)
            return None
        if word in ("COMMIT", "ROLLBACK", "SAVE"):
            rest = stmt[1:]
            if rest and rest[0].is_word("TRAN", "TRANSACTION", "WORK"):
                rest = rest[1:]
            if len(rest) > 1:
                raise syntax_error(rest[1].text)
            name = None
            if rest:
                name = self.scalar(rest) if rest[0].kind == "var" else rest[0].name()
            if word == "COMMIT":
                self.commit_tran(w)
            elif word == "ROLLBACK":
                self.rollback_tran(w, name)
            else:
                self.save_tran(name, stmt[-1].text)
            return self._done(w, dones)
        if word == "DECLARE":
            return self.run_declare(stmt[1:], w, dones)
        if word == "WAITFOR":
            return self.run_waitfor(stmt, w, dones)
        if word in ("RAISERROR", "THROW"):
            return self.run_raise(word, stmt, w, dones)
        if word == "PRINT":
            value = self.scalar(stmt[1:])
            w.info(0, 1, 0, "" if value is None else str(value))
            return self._done(w, dones)
        if word in ("CREATE", "DROP") and len(stmt) > 1 and stmt[1].is_word("DATABASE"):
            return self.run_database_ddl(word, stmt, w, dones)
        if word in ("EXEC", "EXECUTE"):
            return self.run_exec(stmt[1:], w, dones)
        if first.kind in ("word", "ident") and word not in _KEYWORDS and not dones:
            return self.run_exec(stmt, w, dones)
        return self.run_sql(stmt, w, dones)

    def run_declare(self, tokens, w, dones):
        """DECLARE @a TYPE [= value], ...: variables of the batch."""
        if self.params is None:
            self.params = {}
        for part in split_args(tokens):
            if not part or part[0].kind != "var" or len(part) < 2:
                raise syntax_error(part[0].text if part else "DECLARE")
            eq = next((i for i, t in top_level(part) if t.text == "="), None)
            self.params[part[0].text.lower()] = \
                self.scalar(part[eq + 1:]) if eq is not None else None
        self._done(w, dones)

    def run_waitfor(self, stmt, w, dones):
        """WAITFOR DELAY 'hh:mm:ss[.fff]': waits, or stops when the client
        cancels (the reply is then only the cancel's acknowledgement)."""
        if len(stmt) != 3 or not stmt[1].is_word("DELAY"):
            raise syntax_error(stmt[-1].text)
        text = str(self.scalar(stmt[2:]))
        m = re.match(r"^(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$", text)
        if not m:
            raise SqlError(148, 1, 15, "Incorrect time syntax in time string '%s' used with "
                           "WAITFOR." % text)
        h, mi, sec, ms = (int(g or 0) for g in m.groups())
        deadline = time.monotonic() + h * 3600 + mi * 60 + sec + ms / 1000
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            readable, _, _ = select.select([self.sock], [], [], min(left, 0.5))
            if readable:
                header = self.sock.recv(8, socket.MSG_PEEK)
                if not header:
                    raise ConnectionError("client gone during WAITFOR")
                if header[0] == tds.PKT_ATTENTION:
                    tds.read_message(self.sock)
                    log("spid %d: attention (cancel) during WAITFOR" % self.spid)
                    raise Cancelled()
                break  # anything else waits for the reply
        self._done(w, dones)

    def run_exec(self, tokens, w, dones):
        """EXEC proc [@name =] value, ... (also a procedure call that opens a batch)."""
        if not tokens or tokens[0].kind not in ("word", "ident"):
            raise syntax_error(tokens[0].text if tokens else "EXEC")
        i = 1
        while i + 1 < len(tokens) and tokens[i].text == "." and \
                tokens[i + 1].kind in ("word", "ident"):
            i += 2
        name = "".join(t.name() if t.kind != "op" else "." for t in tokens[:i])
        params = []
        targets = {}  # ordinal of an OUTPUT argument -> the batch variable it sets
        arg = []
        for t in tokens[i:] + [Tok("op", ",")]:
            if t.text == "," and t.kind == "op":
                if not arg:
                    if tokens[i:]:
                        raise syntax_error(",")
                    break
                pname = ""
                if len(arg) >= 3 and arg[0].kind == "var" and arg[1].text == "=":
                    pname, arg = arg[0].text, arg[2:]
                out = len(arg) == 2 and arg[0].kind == "var" and arg[1].is_word("OUTPUT", "OUT")
                if out:
                    arg = arg[:1]
                    targets[len(params)] = arg[0].text.lower()
                params.append((pname, out, self.scalar(arg)))
                arg = []
            else:
                arg.append(t)
        self.done_token = 0xFF
        try:
            outputs = self.call_procedure(name, params, w, dones)
        finally:
            self.done_token = 0xFD
        for ordinal, _pname, value, *_ in outputs or ():
            if ordinal in targets and self.params is not None:
                self.params[targets[ordinal]] = value
        w.return_status(0)
        dones.append(len(w.buf))
        w.done(tds.DONE_FINAL, token=0xFE)

    def run_raise(self, word, stmt, w, dones):
        """RAISERROR (msg, severity, state [, args]) and THROW number, msg, state."""
        rest = stmt[1:]
        if word == "THROW" and not rest and self.caught:
            # THROW without arguments in CATCH raises the caught error again,
            # and as THROW it ends the batch
            self.caught.raised_by = "THROW"
            raise self.caught
        if rest and rest[0].text == "(":
            rest = rest[1:find_close(rest, 0)]
        args = split_args(rest)
        if len(args) < 3 or not all(args[:3]):
            raise syntax_error(stmt[-1].text)
        values = [self.scalar(a) for a in args]
        if word == "THROW":
            e = SqlError(int(values[0]), int(values[2]), 16, str(values[1]))
            e.raised_by = "THROW"
            raise e
        msg, severity, state = values[0], int(values[1]), int(values[2])
        number = 50000
        if isinstance(msg, int):
            number, msg = msg, "Error %d." % msg
        text = str(msg)
        for value in values[3:]:
            text = re.sub(r"%[-+ 0#]*\d*(?:\.\d+)?[disuxXo]", lambda _m, v=value: str(v), text,
                          count=1)
        if severity <= 10:
            w.info(number, state, 0, text, stmt[0].line or 1)
            return self._done(w, dones)
        e = SqlError(number, state, severity, text)
        e.raised_by = "RAISERROR"
        raise e

    def run_try(self, stmt, w, dones):
        """BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH: an error of
        severity 11 or more in the TRY block is not sent; the CATCH block runs
        instead, where ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(),
        ERROR_STATE() and ERROR_LINE() describe it and THROW alone raises it
        again (T-SQL TRY...CATCH). Statements after END CATCH on the same
        line run after it."""
        def block_end(start, kind):
            depth = 0
            for i in range(start, len(stmt)):
                depth += nesting(stmt, i)
                if depth == 0:
                    if i < 1 or not stmt[i].is_word("END") or i + 1 >= len(stmt) or \
                            not stmt[i + 1].is_word(kind):
                        raise syntax_error(stmt[i].text)
                    return i
            raise syntax_error(stmt[-1].text)
        try_end = block_end(0, "TRY")
        catch_at = try_end + 2
        if catch_at + 1 >= len(stmt) or not stmt[catch_at].is_word("BEGIN") or \
                not stmt[catch_at + 1].is_word("CATCH"):
            raise syntax_error(stmt[min(catch_at, len(stmt) - 1)].text)
        catch_end = block_end(catch_at, "CATCH")
        self.try_depth += 1
        try:
            self.run_statements(split_statements(stmt[2:try_end]), w, dones)
            error = None
        except SqlError as e:
            error = e
        finally:
            self.try_depth -= 1
        if error is not None:
            outer = self.caught
            self.caught = error
            try:
                body = self._with_error_functions(stmt[catch_at + 2:catch_end], error)
                self.run_statements(split_statements(body), w, dones)
            finally:
                self.caught = outer
        self.run_statements(split_statements(stmt[catch_end + 2:]), w, dones)

    @staticmethod
    def _with_error_functions(tokens, error):
        """The tokens with ERROR_NUMBER() and its kin replaced by the values
        of the caught error."""
        values = {"ERROR_NUMBER": error.number, "ERROR_SEVERITY": error.klass,
                  "ERROR_STATE": error.state, "ERROR_LINE": getattr(error, "line", 0) or 1,
                  "ERROR_MESSAGE": error.message, "ERROR_PROCEDURE": None}
        out = []
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t.kind == "word" and t.up in values and i + 2 < len(tokens) and \
                    tokens[i + 1].text == "(" and tokens[i + 2].text == ")":
                value = values[t.up]
                if value is None:
                    out.append(Tok("word", "NULL", t.nl, t.line))
                elif isinstance(value, int):
                    out.append(Tok("num", str(value), t.nl, t.line))
                else:
                    out.append(Tok("str", "'" + value.replace("'", "''") + "'", t.nl, t.line))
                i += 3
                continue
            out.append(t)
            i += 1
        return out

    def run_if(self, stmt, w, dones):
        # IF <condition> <statement> [ELSE <statement>]
        body_at = first_top_level(stmt[1:], "BEGIN", "COMMIT", "ROLLBACK", "DROP", "CREATE",
                                  "INSERT", "UPDATE", "DELETE", "SELECT", "PRINT", "EXEC",
                                  "EXECUTE", "SET", "ALTER", "TRUNCATE", "RETURN", "USE", "SAVE",
                                  "RAISERROR", "THROW")
        body_at = None if body_at is None else body_at + 1
        if body_at is None or body_at == 1:
            raise syntax_error(stmt[-1].text)
        cond = stmt[1:body_at]
        rw = Rewriter(self)
        sql = "SELECT CASE WHEN " + rw.rewrite(cond) + " THEN 1 ELSE 0 END"
        try:
            truth = self.con.execute(sql, rw.bindings).fetchone()[0]
        except sqlite3.Error as e:
            raise self.server_error(e, cond)
        body = stmt[body_at:]
        else_at = first_top_level(body, "ELSE")
        then_part = body if else_at is None else body[:else_at]
        else_part = [] if else_at is None else body[else_at + 1:]
        # the statement after the condition may be followed by more
        # statements on the same line (COMMIT BEGIN TRANSACTION)
        parts = self._split_inline(then_part)
        chosen = parts[0] if truth else None
        if not truth and else_part:
            parts_else = self._split_inline(else_part)
            chosen, rest = parts_else[0], parts_else[1:]
        else:
            rest = parts[1:]
        if chosen:
            self.run_statement(chosen, w, dones)
        for part in rest:
            self.run_statement(part, w, dones)
        if not chosen and not rest:
            self._done(w, dones)

    @staticmethod
    def _split_inline(tokens):
        parts = []
        cur = []
        for i, t in enumerate(tokens):
            if cur and t.is_word("BEGIN") and i + 1 < len(tokens) and \
                    tokens[i + 1].is_word("TRAN", "TRANSACTION"):
                parts.append(cur)
                cur = []
            cur.append(t)
        if cur:
            parts.append(cur)
        return parts

    def run_set(self, stmt, w, dones):
        if len(stmt) < 2:
            raise syntax_error("SET")
        if stmt[1].kind == "var":
            name = stmt[1].text.lower()
            if name not in (self.params or {}):
                raise SqlError(137, 1, 15, 'Must declare the scalar variable "%s".' %
                               stmt[1].text)
            if len(stmt) < 4 or stmt[2].text != "=":
                raise syntax_error(stmt[-1].text)
            self.params[name] = self.scalar(stmt[3:])
            return self._done(w, dones)
        option = stmt[1].up
        value = stmt[-1].up if len(stmt) > 2 else ""
        if option == "NOCOUNT":
            self.nocount = value == "ON"
        elif option == "XACT_ABORT":
            self.xact_abort = value == "ON"
        elif option == "IMPLICIT_TRANSACTIONS":
            self.implicit = value == "ON"
        elif option == "LOCK_TIMEOUT" and stmt[-1].kind == "num":
            ms = int(float(stmt[-1].text))
            if len(stmt) > 3 and stmt[2].text == "-":
                ms = -ms
            self.con.execute("PRAGMA busy_timeout = %d" % (ms if ms >= 0 else BUSY_TIMEOUT * 1000))
        self._done(w, dones)

    def run_use(self, stmt, w, dones):
        if len(stmt) != 2:
            raise syntax_error(stmt[-1].text)
        wanted = stmt[1].name()
        name = self.server.catalog.canonical(wanted)
        if name is not None and name.lower() in self.server.config.denied.get(self.user.lower(), ()):
            name = None  # SQL Server answers a denied database as a missing one
        if name is None:
            raise SqlError(911, 1, 16, "Database '%s' does not exist. Make sure that the name is "
                           "entered correctly." % wanted)
        if self.sqlite_tx:
            raise SqlError(50000, 1, 16, "tdsserver: USE inside a transaction is not supported.")
        if name != self.database:
            con = self.open_database(name)
            self.con.close()
            self.server.catalog.release(self.database)
            old, self.con, self.database = self.database, con, name
            w.env_database(name, old)
            w.info(5701, 1, 0, "Changed database context to '%s'." % name)
        self._done(w, dones)

    def run_database_ddl(self, word, stmt, w, dones):
        if self.trancount > 0:
            raise SqlError(226, 6, 16, "%s DATABASE statement not allowed within multi-statement "
                           "transaction." % word)
        names = [t.name() for t in stmt[2:] if t.kind in ("word", "ident")]
        if not names or (word == "CREATE" and len(stmt) != 3):
            raise syntax_error(stmt[-1].text)
        if word == "CREATE":
            self.server.catalog.create(names[0])
        else:
            for name in names:
                self.server.catalog.drop(name)
        self._done(w, dones)
