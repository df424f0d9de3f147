"""Reads Transact-SQL text: tokens, statements, and the rewrite of a
statement into the SQLite dialect that stores the data."""

import decimal
import re

from tds_protocol import Column
from tds_types import (EXACT_KINDS, INT_KINDS, MONEY_RANGE, STORE_NAMES, _TYPE_KINDS, SqlType,
                       fits, parse_type, quantize, to_decimal)


class SqlError(Exception):
    """A server error: number, state, class (severity) and message."""

    def __init__(self, number, state, klass, message):
        super().__init__(message)
        self.number = number
        self.state = state
        self.klass = klass
        self.message = message


def syntax_error(near):
    return SqlError(102, 1, 15, "Incorrect syntax near '%s'." % near)


# ---------------------------------------------------------------- tokens

_TOKEN_RE = re.compile(r"""
  (?P<ws>\s+)
| (?P<comment>--[^\n]*|/\*.*?\*/)
| (?P<nstr>[Nn]'(?:[^']|'')*')
| (?P<str>'(?:[^']|'')*')
| (?P<bracket>\[(?:[^\]]|\]\])*\])
| (?P<dquote>"(?:[^"]|"")*")
| (?P<var>@@?[A-Za-z_][A-Za-z0-9_@#$]*)
| (?P<num>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
| (?P<word>[A-Za-z_#][A-Za-z0-9_@#$]*)
| (?P<op><>|!=|<=|>=|!<|!>|\|\||.)
""", re.S | re.X)


class Tok:
    __slots__ = ("kind", "text", "nl", "national")

    def __init__(self, kind, text, nl=False, national=False):
        self.kind = kind      # word, ident, str, num, var, op
        self.text = text
        self.nl = nl          # a line break comes before this token
        self.national = national  # a literal written N'...'

    @property
    def up(self):
        return self.text.upper() if self.kind == "word" else self.text

    def name(self):
        """The identifier this token names (brackets and quotes removed)."""
        if self.kind == "ident":
            if self.text.startswith("["):
                return self.text[1:-1].replace("]]", "]")
            return self.text[1:-1].replace('""', '"')
        return self.text

    def is_word(self, *words):
        return self.kind == "word" and self.text.upper() in words

    def __repr__(self):
        return "Tok(%s,%r)" % (self.kind, self.text)


def tokenize(text):
    tokens = []
    nl = False
    for m in _TOKEN_RE.finditer(text):
        kind = m.lastgroup
        value = m.group()
        if kind in ("ws", "comment"):
            if "\n" in value or "\r" in value:
                nl = True
            continue
        if kind == "op" and value == "'":
            rest = text[m.start() + 1:]
            raise SqlError(105, 1, 15,
                           "Unclosed quotation mark after the character string '%s'." % rest)
        national = kind == "nstr"
        if national:
            kind, value = "str", value[1:]
        elif kind in ("bracket", "dquote"):
            kind = "ident"
        tokens.append(Tok(kind, value, nl, national))
        nl = False
    return tokens


def sqlite_value(value):
    """A parameter value in the form the SQLite store keeps it."""
    import datetime
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    return value


def sql_text(tokens):
    return " ".join(t.text for t in tokens)


def str_value(tok):
    return tok.text[1:-1].replace("''", "'")


def quote_str(value):
    return "'" + value.replace("'", "''") + "'"


def quote_ident(name):
    return "[" + name.replace("]", "]]") + "]"


# ---------------------------------------------------------------- statements

_STARTERS = {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "USE",
             "EXEC", "EXECUTE", "TRUNCATE", "COMMIT", "ROLLBACK", "PRINT",
             "DECLARE", "IF", "SAVE", "SELECT", "SET", "BEGIN", "WHILE",
             "RETURN", "MERGE", "WITH", "GRANT", "REVOKE", "DENY"}


def _starts_here(stmt, tok, next_tok):
    """True when tok, at nesting depth 0 after a line break, begins a new
    statement after the tokens already in stmt."""
    if not stmt or tok.kind != "word":
        return False
    word = tok.up
    if word not in _STARTERS:
        return False
    first = stmt[0].up
    last = stmt[-1].up if stmt[-1].kind == "word" else stmt[-1].text
    if first == "IF":
        # the statement the condition governs follows it; a new statement
        # starts only after that one (and not right after ELSE)
        return last != "ELSE" and _has_body(stmt)
    if word == "SELECT":
        if first == "INSERT":
            return top_level_words(stmt) & {"VALUES", "SELECT", "DEFAULT"} != set()
        return first not in ("CREATE", "ALTER", "WITH") and \
            last not in ("UNION", "ALL", "EXCEPT", "INTERSECT", "(")
    if word == "SET":
        if first == "UPDATE":
            return "SET" in top_level_words(stmt)
        return not (first == "SET" and len(stmt) == 1)
    if word == "BEGIN":
        return next_tok is not None and next_tok.is_word("TRAN", "TRANSACTION")
    if word == "WITH":
        return last not in (")",) and first not in ("CREATE",)
    if word in ("INSERT", "DELETE", "UPDATE") and first in ("CREATE", "MERGE"):
        return False
    return True


def nesting(tokens, i):
    """+1 where tokens[i] opens a nested part (a parenthesis, a BEGIN ... END
    block, a CASE ... END expression), -1 where it closes one, else 0."""
    t = tokens[i]
    if t.kind == "op":
        return 1 if t.text == "(" else -1 if t.text == ")" else 0
    if t.is_word("CASE"):
        return 1
    if t.is_word("END"):
        return -1
    if t.is_word("BEGIN"):
        nxt = tokens[i + 1] if i + 1 < len(tokens) else None
        return 0 if nxt is not None and nxt.is_word("TRAN", "TRANSACTION", "DISTRIBUTED") else 1
    return 0


def top_level(tokens):
    """(index, token) of the tokens outside any nested part (an opening
    BEGIN or CASE counts as outside, parentheses and END do not)."""
    depth = 0
    for i, t in enumerate(tokens):
        step = nesting(tokens, i)
        if depth == 0 and (step == 0 or (step > 0 and t.kind == "word")):
            yield i, t
        depth = max(0, depth + step)


def top_level_words(stmt):
    return {t.up for _, t in top_level(stmt) if t.kind == "word"}


def first_top_level(tokens, *words):
    """Index of the first of the words outside nested parts, or None."""
    return next((i for i, t in top_level(tokens) if t.is_word(*words)), None)


def _has_body(if_stmt):
    """True when the statement after an IF condition has begun."""
    return first_top_level(if_stmt[1:], *_STARTERS) is not None


def split_statements(tokens):
    """Splits a batch into statements at semicolons and at the start of a
    new statement on a new line."""
    statements = []
    stmt = []
    depth = 0
    for i, tok in enumerate(tokens):
        if tok.kind == "op" and tok.text == ";" and depth == 0:
            if stmt:
                statements.append(stmt)
            stmt = []
            continue
        if depth == 0 and tok.nl and _starts_here(stmt, tok,
                                                  tokens[i + 1] if i + 1 < len(tokens) else None):
            statements.append(stmt)
            stmt = []
        depth = max(0, depth + nesting(tokens, i))
        stmt.append(tok)
    if stmt:
        statements.append(stmt)
    return statements


# ---------------------------------------------------------------- types

_KIND_OF_TYPE = {
    "INT": "int", "INTEGER": "int", "BIGINT": "bigint", "SMALLINT": "smallint",
    "TINYINT": "tinyint", "BIT": "bit",
    "FLOAT": "float", "REAL": "float", "DOUBLE": "float", "DECIMAL": "decimal",
    "NUMERIC": "decimal", "MONEY": "money", "SMALLMONEY": "money",
    "DATETIME": "datetime", "DATETIME2": "datetime", "SMALLDATETIME": "datetime",
    "DATE": "datetime", "DATETIMEOFFSET": "datetime",
    "NVARCHAR": "nvarchar", "NCHAR": "nvarchar", "NTEXT": "nvarchar",
    "XML": "nvarchar", "UNIQUEIDENTIFIER": "nvarchar", "SYSNAME": "nvarchar",
    "VARCHAR": "varchar", "CHAR": "varchar", "TEXT": "varchar",
    "VARBINARY": "varbinary", "BINARY": "varbinary", "IMAGE": "varbinary",
    "BLOB": "varbinary", "TIMESTAMP": "varbinary", "ROWVERSION": "varbinary",
    "DECIMAL_TEXT": "decimal", "NUMERIC_TEXT": "decimal", "MONEY_TEXT": "money",
    "SMALLMONEY_TEXT": "money", "NVARCHAR_MAX": "nvarchar", "VARCHAR_MAX": "varchar",
    "NCHAR_MAX": "nvarchar", "CHAR_MAX": "varchar",
}
CHAR_TYPES = {"NVARCHAR", "NCHAR", "NTEXT", "VARCHAR", "CHAR", "TEXT", "SYSNAME"}


class Typed:
    """A value read from a column with a declared type."""
    __slots__ = ("kind", "raw")

    def __init__(self, kind, raw):
        self.kind = kind
        self.raw = raw


def _compare(a, b):
    return (a > b) - (a < b)


def collate_ci(a, b):
    """The server's default collation: case and trailing blanks do not count."""
    return _compare(a.rstrip(" ").casefold(), b.rstrip(" ").casefold())


def collate_cs(a, b):
    """A case-sensitive collation: trailing blanks do not count."""
    return _compare(a.rstrip(" "), b.rstrip(" "))


def register_converters(sqlite3):
    """Values of the typed columns come back marked with their kind. Texts
    and binaries come back as they are: Python's sqlite3 hands an empty
    value to no converter and reads it as NULL."""
    for type_name in list(_TYPE_KINDS) + [n for n in STORE_NAMES.values()]:
        kind = parse_type(type_name).kind
        if kind not in ("nvarchar", "varchar", "varbinary"):
            sqlite3.register_converter(type_name, lambda raw, kind=kind: Typed(kind, raw))
    sqlite3.register_adapter(decimal.Decimal, str)


_DT_RE = re.compile(r"^\s*(\d{4})-?(\d{2})-?(\d{2})(?:[ T](\d{1,2}):(\d{2})"
                    r"(?::(\d{2})(?:[.,](\d{1,7}))?)?)?\s*$")


_STYLES = {112: "%Y%m%d", 120: "%Y-%m-%d %H:%M:%S", 20: "%Y-%m-%d %H:%M:%S",
           121: "%Y-%m-%d %H:%M:%S.%f", 21: "%Y-%m-%d %H:%M:%S.%f", 23: "%Y-%m-%d",
           126: "%Y-%m-%dT%H:%M:%S.%f", 103: "%d/%m/%Y", 104: "%d.%m.%Y", 101: "%m/%d/%Y",
           108: "%H:%M:%S", 111: "%Y/%m/%d", 102: "%Y.%m.%d", 105: "%d-%m-%Y"}


def to_datetime_text(value):
    """CAST(x AS DATETIME): the stored form of a date and time, or an error."""
    if value is None:
        return None
    text = value.decode() if isinstance(value, bytes) else str(value)
    parsed = parse_datetime(text)
    if parsed is None:
        raise ValueError(text)
    return parsed.strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]


_DT_FORMATS = {"datetime": "%Y-%m-%d %H:%M:%S.%f", "smalldatetime": "%Y-%m-%d %H:%M:00.%f",
               "datetime2": "%Y-%m-%d %H:%M:%S.%f", "date": "%Y-%m-%d", "time": "%H:%M:%S.%f"}


def to_date_time_text(value, kind):
    """CAST(x AS DATE / TIME / DATETIME2 / ...): the stored form, or 241 as
    SQL Server fails a text that is no date and time."""
    if value is None:
        return None
    from tds_types import fail
    text = _text(value)
    parsed = parse_datetime(text)
    if parsed is None and kind == "time":
        parsed = parse_time(text)
    if parsed is None:
        fail(241, 1, 16, "Conversion failed when converting date and/or time from character "
             "string.")
    out = parsed.strftime(_DT_FORMATS[kind])
    return out[:-3] if kind in ("datetime", "smalldatetime") else out


def format_datetime(value, style):
    """CONVERT(VARCHAR, x, style) for a date and time; other values as text."""
    if value is None:
        return None
    text = value.decode() if isinstance(value, bytes) else str(value)
    parsed = parse_datetime(text)
    fmt = _STYLES.get(int(style) if style is not None else -1)
    if parsed is None or fmt is None:
        return text
    out = parsed.strftime(fmt)
    return out[:-3] if fmt.endswith("%f") else out


def parse_datetime(text):
    import datetime
    m = _DT_RE.match(text)
    if not m:
        return None
    y, mo, d, h, mi, s, frac = m.groups()
    micro = int((frac or "0").ljust(6, "0")[:6])
    try:
        return datetime.datetime(int(y), int(mo), int(d), int(h or 0), int(mi or 0),
                                 int(s or 0), micro)
    except ValueError:
        return None


_STORED_DT_RE = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}$")


def _text(raw):
    return raw.decode("utf-8", "replace") if isinstance(raw, bytes) else str(raw)


_TIME_RE = re.compile(r"^\s*(?:\d{4}-\d{2}-\d{2}[ T])?(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,7}))?)?\s*$")


def parse_time(text):
    import datetime
    m = _TIME_RE.match(text)
    if not m:
        return None
    h, mi, sec, frac = m.groups()
    return datetime.time(int(h), int(mi), int(sec or 0), int((frac or "0").ljust(6, "0")[:6]))


def _convert(kind, raw):
    """Converts a stored value to a column kind; raises ValueError if it
    does not fit."""
    if isinstance(raw, Typed):
        raw = raw.raw
    if raw is None:
        return None
    if kind in INT_KINDS:
        if isinstance(raw, (bytes, str)):
            text = _text(raw)
            try:
                return int(text)
            except ValueError:
                number = to_decimal(text)
                if number is None:
                    raise ValueError(text) from None
                return int(number)   # cut toward zero, as SQL Server converts to integers
        return int(raw)
    if kind == "bit":
        text = _text(raw)
        if text.upper() in ("TRUE", "FALSE"):
            return text.upper() == "TRUE"
        return float(text) != 0
    if kind in ("float", "real"):
        return float(_text(raw) if isinstance(raw, bytes) else raw)
    if kind in EXACT_KINDS:
        number = to_decimal(raw)
        if number is None:
            raise ValueError(raw)
        return number
    if kind in ("datetime", "smalldatetime", "datetime2", "date"):
        value = parse_datetime(_text(raw))
        if value is None:
            raise ValueError(raw)
        return value.date() if kind == "date" else value
    if kind == "time":
        value = parse_time(_text(raw))
        if value is None:
            raise ValueError(raw)
        return value
    if kind == "uniqueidentifier":
        import uuid
        return uuid.UUID(_text(raw))
    if kind in ("nvarchar", "varchar"):
        if isinstance(raw, bytes):
            return raw.decode("utf-8", "replace")
        return str(raw)
    if kind == "varbinary":
        if isinstance(raw, str):
            return raw.encode("utf-8")
        if isinstance(raw, (int, float)):
            return str(raw).encode()
        return bytes(raw)
    raise ValueError(kind)


def _infer_kind(values):
    kind = None
    for v in values:
        if v is None:
            continue
        if isinstance(v, Typed):
            return v.kind
        if isinstance(v, bool):
            k = "bit"
        elif isinstance(v, int):
            k = "int"
        elif isinstance(v, float):
            k = "float"
        elif isinstance(v, bytes):
            k = "varbinary"
        elif isinstance(v, str):
            # a text in the stored form of a date and time (GETDATE(), CAST)
            k = "datetime" if _STORED_DT_RE.match(v) and parse_datetime(v) else "nvarchar"
        else:
            k = "nvarchar"
        if kind is None:
            kind = k
        elif kind != k:
            if {kind, k} <= {"int", "float"}:
                kind = "float"
            else:
                kind = "nvarchar"
    return kind


def _plain_name(name):
    return name if re.match(r"^[A-Za-z_#@][A-Za-z0-9_@#$ ]*$", name or "") else ""


def build_result(description, rows, declared=None):
    """Makes the result columns and converted rows of a SELECT.
    declared: the types of the columns where they are known (a SqlType, or
    the text of a declaration); the other columns take the type their
    values show."""
    columns = []
    out_rows = [list(r) for r in rows]
    for i in range(len(description)):
        values = [r[i] for r in out_rows]
        decl = declared[i] if declared else None
        if isinstance(decl, str):
            decl = parse_type(decl)
        column, converted = None, None
        if decl is not None:
            try:
                converted = [_convert(decl.kind, v) for v in values]
                column = _typed_column(description[i][0], decl, converted)
            except OverflowError:
                raise SqlError(8115, 2, 16, "Arithmetic overflow error converting expression "
                               "to data type %s." % ("numeric" if decl.kind == "decimal"
                                                     else decl.kind)) from None
            except (ValueError, UnicodeDecodeError, TypeError):
                column = None
        if column is None:
            column, converted = _inferred_column(description[i][0], values)
        columns.append(column)
        for r, v in zip(out_rows, converted):
            r[i] = v
    return columns, out_rows


def _typed_column(name, t, converted):
    """The column of a known type; raises ValueError when a value does not
    fit it."""
    if t.kind in INT_KINDS:
        lo, hi = INT_KINDS[t.kind]
        if any(v is not None and not lo <= v <= hi for v in converted):
            raise OverflowError(t.kind)
    if t.kind in EXACT_KINDS:
        lo, hi = MONEY_RANGE.get(t.kind, (None, None))
        for k, v in enumerate(converted):
            if v is not None:
                converted[k] = quantize(v, t.scale)
                if not fits(converted[k], t.precision, t.scale) or \
                        lo is not None and not lo <= converted[k] <= hi:
                    raise OverflowError(t.kind)
    max_chars = 4000
    if t.kind in ("nvarchar", "varchar", "varbinary"):
        longest = max((len(v) for v in converted if v is not None), default=0)
        limit = 4000 if t.kind == "nvarchar" else 8000
        length = t.length if t.length is not None else limit
        if length < 0 or longest > limit:
            max_chars = 2**31 - 1
        else:
            max_chars = max(length, longest, 1)
    column = Column(_plain_name(name), t.kind, max_chars)
    column.precision, column.scale, column.numeric = t.precision, t.scale, t.numeric
    return column


def _inferred_column(name, values):
    """The column whose type its values show (expressions the server does
    not type)."""
    kind = _infer_kind(values) or "nvarchar"
    try:
        converted = [_convert(kind, v) for v in values]
    except (ValueError, OverflowError, UnicodeDecodeError):
        kind = "nvarchar"
        converted = [None if v is None else _convert("nvarchar", v) for v in values]
    if kind in INT_KINDS and any(v is not None and not INT_KINDS["int"][0] <= v <= INT_KINDS[
            "int"][1] for v in converted):
        kind = "bigint"
    t = SqlType(kind)
    if kind in EXACT_KINDS:
        t = SqlType(kind, 38, min(max((max(-v.as_tuple().exponent, 0) for v in converted
                                       if v is not None), default=0), 10))
    return _typed_column(name, t, converted), converted


def kind_of_declared(decl):
    word = re.split(r"[\s(]", (decl or "").strip(), maxsplit=1)[0].upper()
    return _KIND_OF_TYPE.get(word)


# ---------------------------------------------------------------- rewrite

_HINTS = {"NOLOCK", "READUNCOMMITTED", "READCOMMITTED", "ROWLOCK", "PAGLOCK",
          "TABLOCK", "TABLOCKX", "UPDLOCK", "HOLDLOCK", "XLOCK", "READPAST",
          "SERIALIZABLE", "REPEATABLEREAD", "NOWAIT", "INDEX", "FORCESEEK"}


def find_close(tokens, i):
    """Index of the parenthesis closing the one at tokens[i]."""
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j].kind == "op":
            if tokens[j].text == "(":
                depth += 1
            elif tokens[j].text == ")":
                depth -= 1
                if depth == 0:
                    return j
    raise syntax_error(tokens[-1].text if tokens else "")


def _is_hint_list(tokens, open_i, close_i):
    inner = tokens[open_i + 1:close_i]
    if not inner:
        return False
    for t in inner:
        if t.kind == "word" and t.up in _HINTS:
            continue
        if t.kind == "op" and t.text in (",", "(", ")", "="):
            continue
        if t.kind in ("num", "ident"):
            continue
        return False
    return inner[0].kind == "word" and inner[0].up in _HINTS


def split_args(tokens):
    """The comma-separated parts of a list of tokens."""
    cuts = [i for i, t in top_level(tokens) if t.kind == "op" and t.text == ","]
    bounds = [-1] + cuts + [len(tokens)]
    return [tokens[a + 1:b] for a, b in zip(bounds, bounds[1:])]


_NOT_TABLE = {"IF", "EXISTS", "SELECT", "VALUES", "SET", "WHERE", "DEFAULT", "NOT", "TOP"}


class Rewriter:
    """Rewrites one statement into SQLite's dialect. ctx gives the session
    values that the statement may ask for."""

    def __init__(self, ctx):
        self.ctx = ctx
        self.bindings = {}

    def rewrite(self, tokens):
        self._names = {t.name().lower() for t in tokens if t.kind in ("word", "ident")}
        self._exact = None
        toks = self._pass_names(tokens)
        toks = self._pass_hints(toks)
        toks = self._pass_functions(toks)
        toks = self._pass_top(toks)
        if toks and toks[0].is_word("CREATE", "ALTER"):
            toks = self._pass_ddl(toks)
        toks = self._pass_literals(toks)
        toks = self._pass_divide(toks)
        toks = self._pass_plus(toks)
        return sql_text(toks)

    # [db].[dbo].[t], db..t, dbo.t  ->  t
    def _pass_names(self, toks):
        out = []
        i = 0
        n = len(toks)

        def is_name(t):
            return t is not None and t.kind in ("word", "ident")

        def at(k):
            return toks[k] if k < n else None

        while i < n:
            t = toks[i]
            prev_dot = out and out[-1].kind == "op" and out[-1].text == "."
            if is_name(t) and not prev_dot and at(i + 1) is not None and at(i + 1).text == ".":
                # three-part: db.schema.obj or db..obj
                if at(i + 2) is not None and at(i + 2).text == "." and is_name(at(i + 3)):
                    self.ctx.check_database(t.name())
                    i += 3
                    continue
                if is_name(at(i + 2)) and at(i + 3) is not None and at(i + 3).text == "." \
                        and is_name(at(i + 4)) and at(i + 2).name().lower() == "dbo":
                    self.ctx.check_database(t.name())
                    i += 4
                    continue
                schema = t.name().lower()
                if schema in ("dbo", "sys", "information_schema") and is_name(at(i + 2)):
                    if schema == "dbo":
                        i += 2
                        continue
                    view = ("sys_" if schema == "sys" else "tds_is_") + at(i + 2).name().lower()
                    if view == "sys_databases":
                        self.ctx.refresh_databases()
                    out.append(Tok("word", view))
                    i += 3
                    continue
            after_table_word = out and (
                out[-1].is_word("INTO", "UPDATE", "TABLE") or
                (out[-1].is_word("FROM", "JOIN") and not (at(i + 1) and at(i + 1).text == "(")) or
                (len(out) >= 3 and out[-1].is_word("EXISTS") and out[-2].is_word("IF") and
                 out[-3].is_word("TABLE")))
            if t.kind == "word" and after_table_word and t.up not in _NOT_TABLE and \
                    not (at(i + 1) is not None and at(i + 1).text == "."):
                # a table name: bracketed so that SQLite's own keywords may name tables
                t = Tok("ident", quote_ident(t.text))
            out.append(t)
            i += 1
        return out

    def _pass_hints(self, toks):
        out = []
        i = 0
        while i < len(toks):
            t = toks[i]
            nxt = toks[i + 1] if i + 1 < len(toks) else None
            if t.is_word("WITH") and nxt is not None and nxt.text == "(":
                close = find_close(toks, i + 1)
                if _is_hint_list(toks, i + 1, close):
                    i = close + 1
                    continue
            if t.kind == "op" and t.text == "(" and out and out[-1].kind in ("word", "ident") \
                    and not out[-1].is_word("IN", "VALUES", "EXISTS", "AS", "ON") \
                    and nxt is not None and nxt.is_word("NOLOCK", "READUNCOMMITTED", "ROWLOCK",
                                                        "UPDLOCK", "HOLDLOCK"):
                close = find_close(toks, i)
                if _is_hint_list(toks, i, close):
                    i = close + 1
                    continue
            out.append(t)
            i += 1
        return out

    def _pass_functions(self, toks):
        ctx = self.ctx
        out = []
        i = 0
        n = len(toks)
        while i < n:
            t = toks[i]
            nxt = toks[i + 1] if i + 1 < n else None
            call = nxt is not None and nxt.kind == "op" and nxt.text == "("
            up = t.up
            if t.kind == "var" and not t.text.startswith("@@") and \
                    t.text.lower() in (ctx.params or {}):
                key = "tdsp_" + re.sub(r"[^a-z0-9_]", "_", t.text[1:].lower())
                self.bindings[key] = sqlite_value(ctx.params[t.text.lower()])
                out.append(Tok("word", ":" + key))
                i += 1
                continue
            if t.kind == "var":
                value = ctx.variable(up.upper())
                if value is None:
                    raise SqlError(137, 2, 15, 'Must declare the scalar variable "%s".' % t.text)
                out.append(Tok("num" if isinstance(value, int) else "str",
                               str(value) if isinstance(value, int) else quote_str(value)))
                i += 1
                continue
            if t.kind == "word":
                if up in ("CURRENT_TIMESTAMP",):
                    out.append(Tok("word", "(tds_getdate())"))
                    i += 1
                    continue
                if up in ("SYSTEM_USER", "CURRENT_USER", "SESSION_USER", "USER") and not call \
                        and not (out and out[-1].text == "."):
                    out.append(Tok("str", quote_str(ctx.user)))
                    i += 1
                    continue
                if call:
                    close = find_close(toks, i + 1)
                    args = toks[i + 2:close]
                    repl = self._function(up, args)
                    if repl is not None:
                        out.extend(repl)
                        i = close + 1
                        continue
            out.append(t)
            i += 1
        return out

    def _function(self, name, args):
        ctx = self.ctx
        simple = {"GETDATE": "tds_getdate()", "SYSDATETIME": "tds_getdate()",
                  "GETUTCDATE": "tds_getutcdate()", "SYSUTCDATETIME": "tds_getutcdate()",
                  "NEWID": "tds_newid()", "SCOPE_IDENTITY": "last_insert_rowid()",
                  "ERROR_MESSAGE": "NULL", "ERROR_NUMBER": "NULL"}
        if name in simple and not args:
            return [Tok("word", "(" + simple[name] + ")")]
        renamed = {"LEFT": "tds_left", "RIGHT": "tds_right", "REPLICATE": "tds_replicate",
                   "SPACE": "tds_space", "SUBSTRING": "SUBSTR", "LTRIM": "LTRIM",
                   "RTRIM": "RTRIM", "NEWID": "tds_newid"}
        if name in renamed:
            return [Tok("word", renamed[name]), Tok("op", "(")] + self._pass_functions(args) + \
                [Tok("op", ")")]
        if name == "DB_NAME" and not args:
            return [Tok("str", quote_str(ctx.database))]
        if name in ("SUSER_SNAME", "SUSER_NAME", "USER_NAME") and not args:
            return [Tok("str", quote_str(ctx.user))]
        if name == "HOST_NAME" and not args:
            return [Tok("str", quote_str(ctx.host))]
        if name == "DB_ID":
            parts = split_args(args)
            if not args:
                return [Tok("num", str(ctx.database_id(ctx.database)))]
            if len(parts[0]) == 1 and parts[0][0].kind == "str":
                number = ctx.database_id(str_value(parts[0][0]))
                return [Tok("word", "NULL" if number is None else str(number))]
        if name == "OBJECT_ID":
            parts = split_args(args)
            if parts and len(parts[0]) == 1 and parts[0][0].kind == "str":
                obj = ctx.object_id(str_value(parts[0][0]))
                return [Tok("word", "NULL" if obj is None else str(obj))]
        if name == "SUM":
            return [Tok("word", "tds_sum"), Tok("op", "(")] + self._pass_functions(args) + \
                [Tok("op", ")")]
        if name == "ISNULL":
            return [Tok("word", "IFNULL"), Tok("op", "(")] + self._pass_functions(args) + \
                [Tok("op", ")")]
        if name in ("LEN", "DATALENGTH"):
            fn = "LENGTH" if name == "LEN" else "tds_datalength"
            inner = self._pass_functions(args)
            if name == "LEN":
                return [Tok("word", "LENGTH"), Tok("op", "("), Tok("word", "RTRIM"),
                        Tok("op", "(")] + inner + [Tok("op", ")"), Tok("op", ")")]
            return [Tok("word", fn), Tok("op", "(")] + inner + [Tok("op", ")")]
        if name == "CHARINDEX":
            parts = split_args(args)
            if len(parts) == 2:
                return [Tok("word", "INSTR"), Tok("op", "(")] + self._pass_functions(parts[1]) + \
                    [Tok("op", ",")] + self._pass_functions(parts[0]) + [Tok("op", ")")]
        if name in ("CONVERT", "CAST"):
            parts = split_args(args)
            if name == "CAST":
                at = max((k for k, t in enumerate(args) if t.is_word("AS")), default=None)
                if at is None:
                    return None
                type_toks, expr, style = args[at + 1:], args[:at], None
            elif len(parts) >= 2:
                type_toks, expr = parts[0], parts[1]
                style = parts[2] if len(parts) > 2 else None
            else:
                return None
            literal = len(expr) == 1 and expr[0].kind == "str"
            expr = self._pass_functions(expr)
            target = parse_type(sql_text(type_toks), 30) if type_toks else None
            if target is not None and (target.kind in INT_KINDS or target.kind in EXACT_KINDS or
                                       target.kind in ("bit", "float", "real",
                                                       "uniqueidentifier")):
                return [Tok("word", "tds_cast"), Tok("op", "(")] + expr + [
                    Tok("op", ","), Tok("str", quote_str(target.kind)), Tok("op", ","),
                    Tok("num", str(target.precision)), Tok("op", ","),
                    Tok("num", str(target.scale)), Tok("op", ","), Tok("num", str(int(literal))),
                    Tok("op", ")")]
            kind = kind_of_declared(type_toks[0].text) if type_toks else None
            if target is not None and target.kind in _DT_FORMATS:
                return [Tok("word", "tds_dt"), Tok("op", "(")] + expr + [
                    Tok("op", ","), Tok("str", quote_str(target.kind)), Tok("op", ")")]
            if kind in ("nvarchar", "varchar") and style:
                return [Tok("word", "tds_format"), Tok("op", "(")] + expr + [Tok("op", ",")] + \
                    self._pass_functions(style) + [Tok("op", ")")]
            type_toks = [t for t in type_toks if not t.is_word("MAX")]
            if len(type_toks) >= 3 and type_toks[1].text == "(" and type_toks[2].text == ")":
                type_toks = type_toks[:1]
            return [Tok("word", "CAST"), Tok("op", "(")] + expr + [Tok("word", "AS")] + \
                type_toks + [Tok("op", ")")]
        return None

    def _pass_top(self, toks):
        out = []
        limit = None
        i = 0
        while i < len(toks):
            t = toks[i]
            if t.is_word("TOP") and out and (out[-1].is_word("SELECT", "DISTINCT", "ALL")) \
                    and limit is None and self._depth_of(out) == 0:
                nxt = toks[i + 1] if i + 1 < len(toks) else None
                if nxt is not None and nxt.kind == "num":
                    limit = nxt.text
                    i += 2
                    continue
                if nxt is not None and nxt.text == "(":
                    close = find_close(toks, i + 1)
                    limit = sql_text(toks[i + 2:close])
                    i = close + 1
                    continue
            out.append(t)
            i += 1
        if limit is not None:
            if toks and toks[0].is_word("UPDATE", "DELETE"):
                raise SqlError(102, 1, 15, "Incorrect syntax near 'TOP'.")
            out += [Tok("word", "LIMIT"), Tok("num", limit)]
        return out

    @staticmethod
    def _depth_of(toks):
        depth = 0
        for t in toks:
            if t.kind == "op" and t.text == "(":
                depth += 1
            elif t.kind == "op" and t.text == ")":
                depth -= 1
        return depth

    def _pass_ddl(self, toks):
        out = []
        i = 0
        n = len(toks)
        identity_col = None
        while i < n:
            t = toks[i]
            nxt = toks[i + 1] if i + 1 < n else None
            if t.is_word("CLUSTERED", "NONCLUSTERED"):
                i += 1
                continue
            if t.is_word("ON") and nxt is not None and nxt.kind in ("ident", "word") \
                    and nxt.name().upper() == "PRIMARY" and self._depth_of(out) == 0:
                i += 2
                continue
            if t.is_word("TEXTIMAGE_ON") and nxt is not None:
                i += 2
                continue
            if t.kind == "op" and t.text == "(" and nxt is not None and nxt.is_word("MAX"):
                i += 3
                continue
            if t.is_word("IDENTITY"):
                # replace the column's type with SQLite's auto-number key
                j = len(out) - 1
                while j > 0 and not (out[j - 1].kind == "op" and out[j - 1].text in ("(", ",")):
                    j -= 1
                identity_col = out[j].name()
                del out[j + 1:]
                out += [Tok("word", "INTEGER"), Tok("word", "PRIMARY"), Tok("word", "KEY"),
                        Tok("word", "AUTOINCREMENT")]
                i += 1
                if i < n and toks[i].text == "(":
                    i = find_close(toks, i) + 1
                # drop a PRIMARY KEY later in the same column definition
                k = i
                depth = 0
                while k < n:
                    tk = toks[k]
                    if tk.text == "(":
                        depth += 1
                    elif tk.text == ")":
                        if depth == 0:
                            break
                        depth -= 1
                    elif tk.text == "," and depth == 0:
                        break
                    if tk.is_word("PRIMARY") and k + 1 < n and toks[k + 1].is_word("KEY"):
                        toks = toks[:k] + toks[k + 2:]
                        n = len(toks)
                        continue
                    k += 1
                continue
            column_depth = 0 if toks[0].is_word("ALTER") else 1
            if t.kind == "word" and (t.up in STORE_NAMES or t.text.lower() in INT_KINDS) and \
                    self._depth_of(out) == column_depth and len(out) >= 1 and \
                    out[-1].kind in ("word", "ident") and not out[-1].is_word("CAST", "AS") and \
                    len(toks) > 2:
                i = self._numeric_column(toks, i, out)
                continue
            out.append(t)
            if t.kind == "word" and t.up in CHAR_TYPES and self._depth_of(out) == column_depth \
                    and len(out) >= 2 and out[-2].kind in ("word", "ident") \
                    and not out[-2].is_word("CAST", "AS"):
                # character columns compare without regard to case, as with
                # the server's default collation, and refuse longer texts
                column = out[-2]
                length = None
                if nxt is not None and nxt.text == "(":
                    close = find_close(toks, i + 1)
                    inner = toks[i + 1:close + 1]
                    if len(inner) == 3 and inner[1].is_word("MAX"):
                        inner = []
                        out[-1] = Tok("word", t.text + "_MAX")  # the store's name of a max type
                    elif len(inner) == 3 and inner[1].kind == "num":
                        length = inner[1].text
                    out += inner
                    i = close
                after = toks[i + 1] if i + 1 < n else None
                if after is None or not after.is_word("COLLATE"):
                    out += [Tok("word", "COLLATE"), Tok("word", "TDS_CI")]
                if length is not None and len(toks) > 2:
                    check = "tdslen:%s:%s" % (toks[2].name(), column.name())
                    out += [Tok("word", "CONSTRAINT"), Tok("ident", quote_ident(check)),
                            Tok("word", "CHECK"), Tok("word", "(length(%s) <= %s)" % (
                                quote_ident(column.name()), length))]
            if t.is_word("COLLATE") and nxt is not None:
                out.append(Tok("word", "TDS_CS" if "_CS_" in nxt.text.upper() or
                               nxt.text.upper().endswith(("_BIN", "_BIN2")) else "TDS_CI"))
                i += 2
                continue
            i += 1
        if identity_col is not None:
            out = self._drop_table_pk(out, identity_col)
        return out

    @staticmethod
    def _numeric_column(toks, i, out):
        """A column of an exact number or an integer: kept as text with every
        digit (exact numbers, compared by value) and checked on every write,
        so that a value the type cannot hold fails as SQL Server fails it
        (245 for a text that is no number, 8115 for one too large)."""
        t = toks[i]
        end = i + 1
        if end < len(toks) and toks[end].text == "(":
            end = find_close(toks, end) + 1
        declared = parse_type(sql_text(toks[i:end]))
        column = out[-1].name()
        if t.up in STORE_NAMES:
            out += [Tok("word", STORE_NAMES[t.up])] + toks[i + 1:end] + \
                [Tok("word", "COLLATE"), Tok("word", "TDS_NUM")]
            args = "'%s', %d, %d" % (declared.kind, declared.precision, declared.scale)
        else:
            out.append(t)
            args = "'%s'" % declared.kind
        out += [Tok("word", "CHECK"), Tok("word", "(tds_check(%s, %s))" % (
            quote_ident(column), args))]
        return end

    @staticmethod
    def _drop_table_pk(toks, column):
        """Removes a table-level primary key on the identity column."""
        for i, t in enumerate(toks):
            if t.is_word("PRIMARY") and i + 2 < len(toks) and toks[i + 1].is_word("KEY") \
                    and toks[i + 2].text == "(":
                close = find_close(toks, i + 2)
                cols = [x for x in toks[i + 3:close] if x.kind in ("word", "ident")
                        and not x.is_word("ASC", "DESC")]
                if len(cols) == 1 and cols[0].name().lower() == column.lower():
                    start = i
                    if start >= 2 and toks[start - 2].is_word("CONSTRAINT"):
                        start -= 2
                    if start >= 1 and toks[start - 1].text == ",":
                        start -= 1
                    return toks[:start] + toks[close + 1:]
        return toks

    _COMPARE = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"}

    def _pass_literals(self, toks):
        """Numbers of more digits than an 8-byte float holds go to the store
        as texts, so that they stay exact; a character literal compared with
        another literal takes the server's default collation
        (SQL_Latin1_General_CP1_CI_AS: case and trailing blanks do not count),
        as a column of a character type does."""
        out = []
        for i, t in enumerate(toks):
            if t.kind == "num" and len(re.sub(r"\D", "", t.text)) > 15 and \
                    "e" not in t.text.lower():
                sign = ""
                if out and out[-1].text == "-" and (len(out) == 1 or (
                        out[-2].kind == "op" and out[-2].text != ")") or
                        out[-2].kind == "word" and out[-2].up in _BOUNDARY_WORDS):
                    sign = out.pop().text   # a negative number, not a subtraction
                t = Tok("num", quote_str(sign + t.text), t.nl)
            out.append(t)
            if t.kind == "str":
                before = toks[i - 1] if i > 0 else None
                after = toks[i + 1] if i + 1 < len(toks) else None
                other = toks[i - 2] if before is not None and before.text in self._COMPARE \
                    and i >= 2 else toks[i + 2] if after is not None and \
                    after.text in self._COMPARE and i + 2 < len(toks) else None
                if other is not None and other.kind in ("str", "var") and \
                        not (after is not None and after.is_word("COLLATE")):
                    out += [Tok("word", "COLLATE"), Tok("word", "TDS_CI")]
        return out

    def _unit_end(self, toks, i):
        """End (exclusive) of the operand that starts at toks[i], or None."""
        n = len(toks)
        t = toks[i]
        if t.kind == "op" and t.text == "(":
            return find_close(toks, i) + 1
        if not (t.kind in ("num", "str", "ident", "var") or
                (t.kind == "word" and t.up not in _BOUNDARY_WORDS)):
            return None
        j = i + 1
        while j + 1 < n and toks[j].text == "." and toks[j + 1].kind in ("word", "ident"):
            j += 2
        if j < n and toks[j].kind == "op" and toks[j].text == "(" and t.kind in ("word", "ident"):
            j = find_close(toks, j) + 1
        return j

    def _pass_divide(self, toks):
        """Turns T-SQL's / into tds_div(a, b), which raises 8134 for a zero
        divisor as SQL Server does (SQLite answers NULL)."""
        if not any(t.kind == "op" and t.text == "/" for t in toks):
            return toks
        out = []
        chain = None      # where in out the current chain of * / % begins
        last = None       # where in out the last operand begins
        i = 0
        while i < len(toks):
            t = toks[i]
            if t.kind == "op" and t.text in ("*", "/", "%") and last is not None and \
                    i + 1 < len(toks):
                end = self._unit_end(toks, i + 1)
                if end is not None:
                    right = self._operand(toks[i + 1:end])
                    if chain is None:
                        chain = last
                    if t.text == "/":
                        left = out[chain:]
                        del out[chain:]
                        out += [Tok("word", "tds_div"), Tok("op", "(")] + left + \
                            [Tok("op", ",")] + right + [Tok("op", ")")]
                    else:
                        out += [t] + right
                    i = end
                    continue
            end = self._unit_end(toks, i)
            if end is not None:
                chain, last = None, len(out)
                out += self._operand(toks[i:end])
                i = end
                continue
            chain = last = None
            out.append(t)
            i += 1
        return out

    def _operand(self, unit):
        """An operand with the divisions inside its parentheses turned too."""
        if unit[-1].kind == "op" and unit[-1].text == ")":
            k = next(j for j, t in enumerate(unit) if t.kind == "op" and t.text == "(")
            return unit[:k + 1] + self._pass_divide(unit[k + 1:-1]) + [unit[-1]]
        return unit

    def _exact_term(self, term):
        """True when a term of an addition is an exact number: a numeric
        literal, a conversion to a number, or a column of an exact type."""
        if not term:
            return False
        if len(term) == 1 and term[0].kind == "num":
            return True
        if term[0].kind == "word" and term[0].text in ("tds_cast", "tds_sum", "tds_div",
                                                        "tds_addn", "tds_subn"):
            return True
        names = [t for t in term if t.kind in ("word", "ident")]
        if all(t.kind in ("word", "ident") or t.text == "." for t in term) and names:
            if self._exact is None:
                exact = getattr(self.ctx, "exact_columns", None)
                self._exact = exact(self._names) if exact is not None else set()
            return names[-1].name().lower() in self._exact
        return False

    def _pass_plus(self, toks):
        """Turns the additions of a statement into tds_add(a, b), which adds
        numbers and joins texts as T-SQL's + does; with an exact number on
        either side into tds_addn and tds_subn, which keep every digit."""
        if not any(t.kind == "op" and t.text in ("+", "-") for t in toks):
            return toks
        out = []
        i = 0
        chain = []   # [(op, term tokens)]
        term = []

        def flush():
            nonlocal chain, term
            if term or chain:
                chain.append((None, term) if not chain else (chain.pop()[0], term))
            exact = len(chain) > 1 and all(t for _, t in chain) and \
                any(self._exact_term(t) for _, t in chain)
            if len(chain) > 1 and (exact or any(op == "+" for op, _ in chain[1:])) and \
                    all(t for _, t in chain):
                expr = chain[0][1]
                add = "tds_addn" if exact else "tds_add"
                for op, t in chain[1:]:
                    if op == "+":
                        expr = [Tok("word", add), Tok("op", "(")] + expr + \
                            [Tok("op", ",")] + t + [Tok("op", ")")]
                    elif add == "tds_addn":
                        expr = [Tok("word", "tds_subn"), Tok("op", "(")] + expr + \
                            [Tok("op", ",")] + t + [Tok("op", ")")]
                    else:
                        expr = [Tok("op", "(")] + expr + [Tok("op", "-")] + t + [Tok("op", ")")]
                out.extend(expr)
            else:
                for k, (op, t) in enumerate(chain):
                    if k and op:
                        out.append(Tok("op", op))
                    out.extend(t)
            chain = []
            term = []

        while i < len(toks):
            t = toks[i]
            if t.kind == "op" and t.text == "(":
                close = find_close(toks, i)
                term += [t] + self._pass_plus(toks[i + 1:close]) + [toks[close]]
                i = close + 1
                continue
            if t.kind == "op" and t.text in ("+", "-") and term:
                chain.append((None, term) if not chain else (chain.pop()[0], term))
                chain.append((t.text, None))
                term = []
                i += 1
                continue
            if _is_term_token(t) or (t.kind == "op" and t.text in ("+", "-") and not term):
                term.append(t)
                i += 1
                continue
            flush()
            out.append(t)
            i += 1
        flush()
        return out


_BOUNDARY_WORDS = {
    "AND", "OR", "NOT", "IS", "IN", "LIKE", "BETWEEN", "THEN", "ELSE", "WHEN", "END", "CASE",
    "SELECT", "FROM", "WHERE", "AS", "SET", "VALUES", "ON", "JOIN", "LEFT", "RIGHT", "INNER",
    "OUTER", "CROSS", "BY", "ORDER", "GROUP", "HAVING", "UNION", "ALL", "DISTINCT", "TOP",
    "LIMIT", "INTO", "DESC", "ASC", "COLLATE", "ESCAPE", "WITH", "INSERT", "UPDATE", "DELETE",
    "EXISTS", "NULL", "IF", "RETURN", "PRINT", "OFFSET", "FETCH", "ROWS", "ONLY", "OVER",
    "PARTITION", "EXCEPT", "INTERSECT", "DEFAULT", "CREATE", "TABLE", "VIEW", "ALTER", "DROP"}


def _is_term_token(t):
    if t.kind in ("str", "num", "ident", "var"):
        return True
    if t.kind == "word":
        return t.up not in _BOUNDARY_WORDS
    return t.text in ("*", "/", "%", ".", ":")
