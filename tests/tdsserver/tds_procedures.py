"""The system procedures of the test server that clients call by remote
procedure call or EXEC: prepared statements, server cursors and the catalog
procedures that ODBC drivers use."""

import re

import tds_protocol as tds
from tsql import SqlError, kind_of_declared, quote_ident, split_args, split_statements, tokenize

DROP_MARKER = "/*tdsserver:drop*/"


def declared_params(decl):
    """(lower name, type text) of a parameter list "@a int, @b decimal(9,2)
    OUTPUT"."""
    out = []
    for part in split_args(tokenize(str(decl or ""))):
        if part and part[0].kind == "var":
            words = [t for t in part[1:] if not t.is_word("OUTPUT", "OUT")]
            out.append((part[0].text.lower(), "".join(t.text for t in words)))
    return out


def column_of_declared(name, type_text):
    """The column that carries an output parameter of a declared type back
    to the client."""
    kind = kind_of_declared(type_text) or "nvarchar"
    column = tds.Column(name, kind)
    size = re.search(r"\((\w+)(?:,(\d+))?\)", type_text or "")
    if size and kind in ("nvarchar", "varchar", "varbinary"):
        column.max_chars = 2 ** 30 if size.group(1).upper() == "MAX" else int(size.group(1))
    elif size and kind == "decimal":
        column.precision, column.scale = int(size.group(1)), int(size.group(2) or 0)
    return column


class Dropped(Exception):
    """The batch asked the server to drop the connection."""


class Cancelled(Exception):
    """The client cancelled the request (attention) while it ran."""


def fnmatch_like(pattern):
    """A regular expression for an SQL LIKE pattern (% and _)."""
    out = ""
    for ch in str(pattern):
        out += ".*" if ch == "%" else "." if ch == "_" else re.escape(ch)
    return out + "$"


class Procedures:
    """Mixed into the session: needs its con, database, params, prepared,
    cursors, run_statement, run_text, query, internal and _done."""

    def call_procedure(self, name, params, w, dones):
        """Runs a system procedure; returns its output parameters as
        (ordinal, name, value)."""
        proc = name.lower().split(".")[-1].strip("[]")
        values = [p[2] for p in params]
        if proc == "sp_executesql":
            if not values or not isinstance(values[0], str):
                raise SqlError(214, 2, 16, "Procedure expects parameter '@statement' of type "
                               "'ntext/nchar/nvarchar'.")
            decl = values[1] if len(values) > 1 else None
            bound = self.run_with_params(values[0], decl, params[2:], w, dones)
            # output parameters: their values when the statement ends, with
            # the types the parameter list declares (RETURNVALUE tokens)
            types = dict(declared_params(decl))
            outputs = []
            for ordinal, (pname, out, _value) in enumerate(params):
                if ordinal < 2 or not out:
                    continue
                key = self.param_key(pname, ordinal - 2, list(types))
                outputs.append((ordinal, pname, bound.get(key),
                                column_of_declared(pname, types.get(key))))
            return outputs
        if proc in ("sp_prepexec", "sp_prepare"):
            if len(values) < 3 or not isinstance(values[2], str):
                raise SqlError(8144, 2, 16, "Procedure or function %s has too many arguments "
                               "specified." % proc)
            handle = self.next_handle
            self.next_handle += 1
            self.prepared[handle] = (values[2], values[1])
            if proc == "sp_prepexec":
                self.run_with_params(values[2], values[1], params[3:], w, dones)
            return [(0, params[0][0], handle)]
        if proc == "sp_execute":
            prepared = self.prepared.get(values[0] if values else None)
            if prepared is None:
                raise SqlError(8179, 1, 16, "Could not find prepared statement with handle %s."
                               % (values[0] if values else "NULL"))
            self.run_with_params(prepared[0], prepared[1], params[1:], w, dones)
            return []
        if proc == "sp_unprepare":
            self.prepared.pop(values[0] if values else None, None)
            return []
        if proc == "sp_cursoropen":
            # @cursor OUT, @stmt, @scrollopt OUT, @ccopt OUT, @rowcount OUT [, @params, values]
            opts = values[2] if len(values) > 2 and values[2] is not None else 8
            return self.cursor_open(values[1] if len(values) > 1 else None,
                                    values[5] if len(values) > 5 else None, params[6:],
                                    params, (0, 2, 3, 4), opts, w, dones)
        if proc == "sp_cursorprepexec":
            # @handle OUT, @cursor OUT, @params, @stmt, @scrollopt OUT, @ccopt OUT,
            # @rowcount OUT, values
            handle = self.next_handle
            self.next_handle += 1
            stmt_text = values[3] if len(values) > 3 else None
            self.prepared[handle] = (stmt_text, values[2] if len(values) > 2 else None)
            opts = values[4] if len(values) > 4 and values[4] is not None else 8
            outs = self.cursor_open(stmt_text, self.prepared[handle][1], params[7:], params,
                                    (1, 4, 5, 6), opts, w, dones)
            return [(0, params[0][0], handle)] + outs
        if proc == "sp_cursorprepare":
            handle = self.next_handle
            self.next_handle += 1
            self.prepared[handle] = (values[2] if len(values) > 2 else None,
                                     values[1] if len(values) > 1 else None)
            return [(0, params[0][0], handle)]
        if proc == "sp_cursorexecute":
            # @handle, @cursor OUT, @scrollopt OUT, @ccopt OUT, @rowcount OUT, values
            prepared = self.prepared.get(values[0] if values else None)
            if prepared is None:
                raise SqlError(8179, 1, 16, "Could not find prepared statement with handle %s."
                               % (values[0] if values else "NULL"))
            opts = values[2] if len(values) > 2 and values[2] is not None else 8
            return self.cursor_open(prepared[0], prepared[1], params[5:], params,
                                    (1, 2, 3, 4), opts, w, dones)
        if proc == "sp_cursorfetch":
            return self.cursor_fetch(values, params, w, dones)
        if proc == "sp_cursorclose":
            self.cursors.pop(values[0] if values else None, None)
            return []
        if proc in ("sp_cursoroption", "sp_cursorunprepare"):
            if proc == "sp_cursorunprepare":
                self.prepared.pop(values[0] if values else None, None)
            return []
        if proc in ("sp_tables", "sp_columns", "sp_pkeys"):
            named = {p[0].lower(): p[2] for p in params if p[0]}

            def arg(name, pos):
                value = named.get(name) if named else \
                    values[pos] if pos < len(values) else None
                # names may come with the terminating NUL of a C string
                return value.rstrip("\x00") if isinstance(value, str) else value
            if proc == "sp_tables":
                self.list_tables(arg("@table_name", 0), arg("@table_type", 3), w, dones)
            elif proc == "sp_columns":
                self.list_columns(arg("@table_name", 0), arg("@column_name", 3),
                                  arg("@odbcver", 4), w, dones)
            else:
                self.list_primary_key(arg("@table_name", 0), w, dones)
            return []
        if proc in ("sp_datatype_info", "sp_datatype_info_100"):
            self.datatype_info(values[0] if values else None, w, dones)
            return []
        raise SqlError(2812, 62, 16, "Could not find stored procedure '%s'." % name)

    def cursor_open(self, text, decl, value_params, params, out_at, scrollopt, w, dones):
        """Opens a server cursor on a single SELECT; any other statement
        runs directly and the cursor handle is 0. out_at: positions of the
        cursor, scrollopt, ccopt and rowcount parameters."""
        if not isinstance(text, str):
            raise SqlError(16902, 1, 16, "sp_cursoropen: The value of the parameter 'stmt' is "
                           "invalid.")
        self.bind_params(decl, value_params)
        handle = 0
        rowcount = -1
        try:
            marker = text.find(DROP_MARKER)
            statements = split_statements(tokenize(text if marker < 0 else text[:marker]))
            if marker < 0 and len(statements) == 1 and statements[0][0].is_word("SELECT", "WITH") \
                    and not any(t.is_word("INTO") for t in statements[0]):
                columns, rows = self.query(statements[0], w)
                handle = self.next_cursor
                self.next_cursor += 1
                self.cursors[handle] = {"columns": columns, "rows": rows, "pos": -1, "n": 1}
                rowcount = len(rows)
                w.colmetadata(columns)
                self._done(w, dones)
            else:
                for stmt in statements:
                    self.run_statement(stmt, w, dones)
                if marker >= 0:
                    raise Dropped()
        finally:
            self.params = None
        values = {0: handle, 1: scrollopt, 2: None, 3: rowcount}
        outs = []
        for k, idx in enumerate(out_at):
            if idx < len(params):
                value = values[k] if k != 2 else params[idx][2]
                outs.append((idx, params[idx][0], value))
        return outs

    def cursor_fetch(self, values, params, w, dones):
        # @cursor, @fetchtype, @rownum, @nrows
        handle = values[0] if values else None
        cursor = self.cursors.get(handle)
        if cursor is None:
            raise SqlError(16999, 1, 16, "The cursor identifier value provided (%s) is not "
                           "valid." % handle)
        ftype = values[1] if len(values) > 1 and values[1] is not None else 2
        rownum = values[2] if len(values) > 2 and values[2] is not None else 0
        nrows = values[3] if len(values) > 3 and values[3] else 1
        rows = cursor["rows"]
        total = len(rows)
        cur = cursor["pos"]
        if ftype & 0x100:  # INFO: where the cursor is and how many rows it has
            outs = []
            if len(params) > 2:
                outs.append((2, params[2][0], min(max(cur, -1), total) + 1))
            if len(params) > 3:
                outs.append((3, params[3][0], total))
            return outs
        if ftype & 0x01:
            start = 0
        elif ftype & 0x02:
            start = 0 if cur < 0 else cur + cursor["n"]
        elif ftype & 0x204:
            start = cur - nrows if cur >= 0 else -1
            if cur > total:
                start = total - nrows
        elif ftype & 0x08:
            start = total - nrows
        elif ftype & 0x10:
            start = rownum - 1 if rownum > 0 else total + rownum
        elif ftype & 0x20:
            start = (cur if cur >= 0 else -1) + rownum
        else:
            start = cur
        if start < 0 and not ftype & 0x204:
            start = -1 if ftype & 0x20 else max(start, 0)
        end = start + nrows
        if start < 0:
            chunk = rows[0:max(end, 0)] if ftype & 0x204 and end > 0 else []
            start = 0 if chunk else -1
        else:
            chunk = rows[start:end]
        if start >= total:
            start = total
        cursor["pos"] = start
        cursor["n"] = max(len(chunk), 1) if chunk else nrows
        w.colmetadata(cursor["columns"])
        for row in chunk:
            w.row(cursor["columns"], row)
        self._done(w, dones, tds.CMD_SELECT, len(chunk))
        return []

    @staticmethod
    def param_key(pname, i, names):
        return pname.lower() if pname else (names[i] if i < len(names) else "@p%d" % (i + 1))

    def bind_params(self, decl, params):
        names = [name for name, _ in declared_params(decl)]
        self.params = {}
        for i, (pname, _out, value) in enumerate(params):
            self.params[self.param_key(pname, i, names)] = value
        for name in names:  # a declared parameter without a value is NULL
            self.params.setdefault(name, None)

    def run_with_params(self, text, decl, params, w, dones):
        """Runs a text with its parameters as its variables, in a scope of
        its own: the calling batch's variables are neither seen nor lost.
        Returns the parameters' values at the end."""
        outer = self.params
        self.bind_params(decl, params)
        bound = self.params
        try:
            self.run_text(text, w, dones)
        finally:
            self.params = outer
        return bound

    def _tables(self, pattern):
        sql = ("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
               "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'")
        args = []
        if pattern:
            sql += " AND name LIKE ? ESCAPE '\\'"
            args.append(pattern.strip("[]"))
        return self.internal(sql + " ORDER BY name", args)

    def list_tables(self, pattern, types, w, dones):
        """sp_tables: the tables and views of the current database."""
        C = tds.Column
        cols = [C("TABLE_QUALIFIER", "nvarchar", 128), C("TABLE_OWNER", "nvarchar", 128),
                C("TABLE_NAME", "nvarchar", 128), C("TABLE_TYPE", "varchar", 32),
                C("REMARKS", "varchar", 254)]
        wanted = None
        if types:
            wanted = {t.strip().strip("'").upper() for t in str(types).split(",")}
        w.colmetadata(cols)
        n = 0
        for name, kind in self._tables(pattern):
            ttype = "VIEW" if kind == "view" else "TABLE"
            if wanted is None or ttype in wanted:
                w.row(cols, [self.database, "dbo", name, ttype, None])
                n += 1
        self._done(w, dones, tds.CMD_SELECT, n)

    _ODBC_TYPES = {  # kind: data type, size, length, scale, radix
        "int": (4, 10, 4, 0, 10), "bigint": (-5, 19, 8, 0, 10), "smallint": (5, 5, 2, 0, 10),
        "tinyint": (-6, 3, 1, 0, 10), "bit": (-7, 1, 1, 0, None), "float": (6, 15, 8, None, 10),
        "money": (3, 19, 21, 4, 10), "datetime": (93, 23, 16, 3, None),
        "decimal": (3, None, None, None, 10),
        "nvarchar": (-9, None, None, None, None), "varchar": (12, None, None, None, None),
        "varbinary": (-3, None, None, None, None),
    }

    def list_columns(self, table, column, odbc_ver, w, dones):
        """sp_columns: the columns of the tables whose names match."""
        C = tds.Column
        cols = [C("TABLE_QUALIFIER", "nvarchar", 128), C("TABLE_OWNER", "nvarchar", 128),
                C("TABLE_NAME", "nvarchar", 128), C("COLUMN_NAME", "nvarchar", 128),
                C("DATA_TYPE", "smallint"), C("TYPE_NAME", "nvarchar", 128),
                C("PRECISION", "int"), C("LENGTH", "int"), C("SCALE", "smallint"),
                C("RADIX", "smallint"), C("NULLABLE", "smallint"), C("REMARKS", "varchar", 254),
                C("COLUMN_DEF", "nvarchar", 4000), C("SQL_DATA_TYPE", "smallint"),
                C("SQL_DATETIME_SUB", "smallint"), C("CHAR_OCTET_LENGTH", "int"),
                C("ORDINAL_POSITION", "int"), C("IS_NULLABLE", "varchar", 254),
                C("SS_DATA_TYPE", "tinyint")]
        w.colmetadata(cols)
        n = 0
        pattern = re.compile(fnmatch_like(column), re.I) if column else None
        for name, _kind in self._tables(table):
            for cid, cname, decl, notnull, default, _pk in self.internal(
                    "PRAGMA table_info(%s)" % quote_ident(name)):
                if pattern and not pattern.match(cname):
                    continue
                kind = kind_of_declared(decl) or "nvarchar"
                dtype, size, length, scale, radix = self._ODBC_TYPES[kind]
                m = re.search(r"\(\s*(\d+)", decl or "")
                if kind == "decimal":
                    m = re.search(r"\(\s*(\d+)\s*(?:,\s*(\d+))?", decl or "")
                    size = int(m.group(1)) if m else 18
                    scale = int(m.group(2) or 0) if m else 0
                    length = size + 2
                elif size is None:
                    size = int(m.group(1)) if m else (4000 if kind == "nvarchar" else 8000)
                    length = size * 2 if kind == "nvarchar" else size
                if dtype == 93 and str(odbc_ver) == "2":
                    dtype = 11
                type_name = re.split(r"[\s(]", decl.strip(), maxsplit=1)[0].lower() if decl \
                    else "nvarchar"
                w.row(cols, [self.database, "dbo", name, cname, dtype, type_name, size, length,
                             scale, radix, 0 if notnull else 1, None, default,
                             9 if kind == "datetime" else dtype, 3 if kind == "datetime" else None,
                             length if kind in ("nvarchar", "varchar", "varbinary") else None,
                             cid + 1, "NO" if notnull else "YES", 0])
                n += 1
        self._done(w, dones, tds.CMD_SELECT, n)

    def list_primary_key(self, table, w, dones):
        """sp_pkeys: the primary key columns of a table, in key order."""
        C = tds.Column
        cols = [C("TABLE_QUALIFIER", "nvarchar", 128), C("TABLE_OWNER", "nvarchar", 128),
                C("TABLE_NAME", "nvarchar", 128), C("COLUMN_NAME", "nvarchar", 128),
                C("KEY_SEQ", "smallint"), C("PK_NAME", "nvarchar", 128)]
        w.colmetadata(cols)
        n = 0
        for name, _kind in self._tables(table):
            keys = sorted((pk, cname) for _cid, cname, _decl, _nn, _df, pk in self.internal(
                "PRAGMA table_info(%s)" % quote_ident(name)) if pk)
            for pk, cname in keys:
                w.row(cols, [self.database, "dbo", name, cname, pk, "PK_" + name])
                n += 1
        self._done(w, dones, tds.CMD_SELECT, n)

    def datatype_info(self, wanted, w, dones):
        """The type list that ODBC's SQLGetTypeInfo asks for."""
        C = tds.Column
        cols = [C("TYPE_NAME", "nvarchar", 128), C("DATA_TYPE", "smallint"),
                C("PRECISION", "int"), C("LITERAL_PREFIX", "varchar", 32),
                C("LITERAL_SUFFIX", "varchar", 32), C("CREATE_PARAMS", "varchar", 32),
                C("NULLABLE", "smallint"), C("CASE_SENSITIVE", "smallint"),
                C("SEARCHABLE", "smallint"), C("UNSIGNED_ATTRIBUTE", "smallint"),
                C("MONEY", "smallint"), C("AUTO_INCREMENT", "smallint"),
                C("LOCAL_TYPE_NAME", "nvarchar", 128), C("MINIMUM_SCALE", "smallint"),
                C("MAXIMUM_SCALE", "smallint"), C("SQL_DATA_TYPE", "smallint"),
                C("SQL_DATETIME_SUB", "smallint"), C("NUM_PREC_RADIX", "int"),
                C("INTERVAL_PRECISION", "smallint"), C("USERTYPE", "smallint")]
        q = "'"
        # name, type, precision, prefix, suffix, create params, nullable, case sensitive,
        # searchable, unsigned, money, auto increment, local name, min scale, max scale,
        # SQL type, datetime sub, radix, interval precision, user type
        rows = [
            ["bit", -7, 1, None, None, None, 1, 0, 2, None, 0, None, "bit", 0, 0, -7, None,
             None, None, 16],
            ["int", 4, 10, None, None, None, 1, 0, 2, 0, 0, 0, "int", 0, 0, 4, None, 10, None, 7],
            ["bigint", -5, 19, None, None, None, 1, 0, 2, 0, 0, 0, "bigint", 0, 0, -5, None, 10,
             None, 0],
            ["float", 6, 53, None, None, None, 1, 0, 2, 0, 0, 0, "float", None, None, 6, None, 2,
             None, 8],
            ["varchar", 12, 8000, q, q, "max length", 1, 0, 3, None, 0, None, "varchar", None,
             None, 12, None, None, None, 2],
            ["nvarchar", -9, 4000, "N'", q, "max length", 1, 0, 3, None, 0, None, "nvarchar",
             None, None, -9, None, None, None, 0],
            ["datetime", 93, 23, q, q, None, 1, 0, 3, None, 0, None, "datetime", 3, 3, 9, 3,
             None, None, 12],
        ]
        if wanted not in (None, 0):
            odbc2 = {11: 93, 9: 91, 10: 92}
            rows = [r for r in rows if r[1] == wanted or r[1] == odbc2.get(wanted)]
            for r in rows:
                r[1] = wanted
        w.colmetadata(cols)
        for r in rows:
            w.row(cols, r)
        self._done(w, dones, tds.CMD_SELECT, len(rows))
