"""The types of a SELECT's result columns as SQL Server derives them from
the expressions of its select list: declared column types, literals,
conversions, aggregates, arithmetic ("Data type precedence",
"Precision, scale, and length (Transact-SQL)" and the pages of the
functions). An expression it cannot type gives None: the server then takes
the type its values show."""

import datetime
import decimal

from tds_types import EXACT_KINDS, INT_KINDS, SqlType, parse_type
from tsql import find_close, split_args, sql_text, str_value, top_level

END_OF_SELECT_LIST = {"FROM", "INTO", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT",
                "INTERSECT", "OPTION", "FOR"}

# "Data type precedence (Transact-SQL)", highest first
_PRECEDENCE = ["datetime2", "datetime", "smalldatetime", "date", "time", "float", "real",
               "decimal", "money", "smallmoney", "bigint", "int", "smallint", "tinyint", "bit",
               "uniqueidentifier", "nvarchar", "varchar", "varbinary"]
# the decimal an integer becomes in arithmetic with decimals
_INT_PRECISION = {"bit": 1, "tinyint": 3, "smallint": 5, "int": 10, "bigint": 19}
_CHAR = ("nvarchar", "varchar")


def select_items(stmt):
    """The expressions of a SELECT's list (aliases removed), or None."""
    if not stmt or not stmt[0].is_word("SELECT"):
        return None
    i = 1
    while i < len(stmt) and stmt[i].is_word("DISTINCT", "ALL"):
        i += 1
    if i < len(stmt) and stmt[i].is_word("TOP"):
        i += 2 if i + 1 < len(stmt) and stmt[i + 1].text != "(" else 1
        if i < len(stmt) and stmt[i].text == "(":
            i = find_close(stmt, i) + 1
        while i < len(stmt) and stmt[i].is_word("PERCENT", "WITH", "TIES"):
            i += 1
    rest = stmt[i:]
    end = next((k for k, t in top_level(rest) if t.kind == "word" and t.up in END_OF_SELECT_LIST),
               len(rest))
    items = []
    for item in split_args(rest[:end]):
        if not item:
            return None
        if len(item) > 2 and item[1].text == "=" and item[0].kind in ("word", "ident", "str"):
            item = item[2:]           # alias = expression
        elif len(item) > 2 and item[-2].is_word("AS"):
            item = item[:-2]
        elif len(item) > 1 and item[-1].kind in ("word", "ident", "str") and \
                not item[-1].is_word("END", "NULL") and item[-2].text != "." and \
                (item[-2].kind != "op" or item[-2].text == ")") and \
                not item[-2].is_word("CASE", "ELSE", "THEN", "AND", "OR", "NOT", "IS"):
            item = item[:-1]          # expression alias
        items.append(item)
    return items


class Deriver:
    """columns: {column name (lower case): declared type} of the tables the
    statement reads; params: the values of its parameters."""

    def __init__(self, columns, params=None):
        self.columns = columns
        self.params = params or {}

    def derive(self, toks):
        try:
            return self._expr(toks)
        except (IndexError, ValueError, TypeError, decimal.InvalidOperation):
            return None
        except Exception as e:  # a syntax error of the statement: the store reports it
            if type(e).__name__ == "SqlError":
                return None
            raise

    def _expr(self, toks):
        if not toks:
            return None
        if toks[0].text == "(" and find_close(toks, 0) == len(toks) - 1:
            return self._expr(toks[1:-1])
        for ops in (("+", "-"), ("*", "/", "%")):
            parts, found = self._split(toks, ops)
            if found:
                t = self._expr(parts[0])
                for op, part in zip(found, parts[1:]):
                    t = combine(op, t, self._expr(part))
                return t
        if toks[0].kind == "op" and toks[0].text in ("-", "+"):
            return self._expr(toks[1:])
        return self._primary(toks)

    @staticmethod
    def _split(toks, ops):
        parts, found, start = [], [], 0
        for i, t in top_level(toks):
            if t.kind == "op" and t.text in ops and i > start:
                prev = toks[i - 1]
                if (prev.kind == "op" and prev.text != ")") or \
                        prev.is_word("CASE", "WHEN", "THEN", "ELSE", "AND", "OR", "NOT", "IS"):
                    continue   # a sign, not an operator
                parts.append(toks[start:i])
                found.append(t.text)
                start = i + 1
        if found:
            parts.append(toks[start:])
        return parts, found

    def _primary(self, toks):
        t = toks[0]
        if len(toks) == 1:
            return self._single(t)
        if t.is_word("CASE"):
            return self._case(toks)
        if all(x.kind in ("word", "ident") or x.text == "." for x in toks):
            return self._single(toks[-1])          # a qualified column name
        if t.kind in ("word", "ident") and toks[1].text == "(" and \
                find_close(toks, 1) == len(toks) - 1:
            return self._function(t.name().upper(), toks[2:-1])
        return None

    def _single(self, t):
        if t.kind == "num":
            text = t.text
            if "e" in text.lower():
                return SqlType("float")
            if "." in text:
                whole, frac = text.split(".")
                scale = len(frac)
                return SqlType("decimal", max(len(whole.lstrip("0")) + scale, scale, 1), scale,
                               numeric=True)
            digits = len(text.lstrip("0")) or 1
            if int(text) <= INT_KINDS["int"][1]:
                return SqlType("int", precision=digits)
            return SqlType("decimal", digits, 0, numeric=True)
        if t.kind == "str":
            n = max(len(str_value(t)), 1)
            return SqlType("nvarchar" if getattr(t, "national", False) else "varchar", length=n)
        if t.kind == "var":
            name = t.text.upper()
            if name in ("@@ROWCOUNT", "@@TRANCOUNT", "@@ERROR", "@@SPID", "@@FETCH_STATUS"):
                return SqlType("smallint" if name == "@@SPID" else "int")
            if name == "@@IDENTITY":
                return SqlType("decimal", 38, 0, numeric=True)
            return value_type(self.params.get(t.text.lower())) \
                if t.text.lower() in self.params else None
        if t.is_word("NULL"):
            return SqlType("int")   # an untyped NULL is an int
        if t.is_word("CURRENT_TIMESTAMP"):
            return SqlType("datetime")
        if t.kind in ("word", "ident"):
            return parse_type(self.columns.get(t.name().lower()))
        return None

    def _case(self, toks):
        results = []
        depth = 0
        start = None
        for i, t in enumerate(toks):
            if t.is_word("CASE"):
                depth += 1
            elif t.is_word("END"):
                depth -= 1
            if depth == 1 and t.is_word("THEN", "ELSE", "WHEN", "END") or \
                    depth == 0 and t.is_word("END"):
                if start is not None:
                    results.append(toks[start:i])
                start = i + 1 if t.is_word("THEN", "ELSE") else None
        return highest([self._expr(r) for r in results])

    def _function(self, name, args):
        parts = split_args(args) if args else []
        if name == "CAST":
            at = max((k for k, t in enumerate(args) if t.is_word("AS")), default=None)
            return parse_type(sql_text(args[at + 1:]), 30) if at is not None else None
        if name == "CONVERT":
            return parse_type(sql_text(parts[0]), 30)
        if name == "TRY_CAST":
            return None
        if name in ("COUNT", "LEN", "DATALENGTH", "CHARINDEX", "DB_ID", "OBJECT_ID",
                    "DATEDIFF", "DATEPART", "YEAR", "MONTH", "DAY", "ISNUMERIC"):
            return SqlType("int")
        if name == "COUNT_BIG":
            return SqlType("bigint")
        if name in ("GETDATE", "GETUTCDATE"):
            return SqlType("datetime")
        if name in ("SYSDATETIME", "SYSUTCDATETIME"):
            return SqlType("datetime2", scale=7)
        if name == "NEWID":
            return SqlType("uniqueidentifier")
        if name == "SCOPE_IDENTITY":
            return SqlType("decimal", 38, 0, numeric=True)
        if name in ("DB_NAME", "SUSER_SNAME", "SUSER_NAME", "USER_NAME", "HOST_NAME",
                    "OBJECT_NAME"):
            return SqlType("nvarchar", length=128)
        if not parts:
            return None
        arg = self._expr([t for t in parts[0] if not t.is_word("DISTINCT", "ALL")])
        if arg is None:
            return None
        if name in ("MIN", "MAX", "ABS", "ISNULL", "UPPER", "LOWER", "LTRIM", "RTRIM",
                    "LEFT", "RIGHT", "SUBSTRING", "ROUND", "FLOOR", "CEILING"):
            if name in ("LEFT", "RIGHT", "SUBSTRING") and arg.kind in _CHAR:
                return SqlType(arg.kind, length=arg.length)
            if name in ("FLOOR", "CEILING") and arg.kind == "decimal":
                return SqlType("decimal", arg.precision, 0, numeric=arg.numeric)
            return arg
        if name == "COALESCE":
            return highest([self._expr(p) for p in parts])
        if name == "SUM":
            # "SUM (Transact-SQL)": int kinds sum to int, bigint to bigint,
            # decimal(p, s) to decimal(38, s), money kinds to money, floats to float
            if arg.kind in ("tinyint", "smallint", "int", "bit"):
                return SqlType("int")
            if arg.kind == "decimal":
                return SqlType("decimal", 38, arg.scale, numeric=arg.numeric)
            if arg.kind in ("money", "smallmoney"):
                return SqlType("money", 19, 4)
            if arg.kind in ("real", "float"):
                return SqlType("float")
            return arg if arg.kind == "bigint" else None
        if name == "AVG":
            # "AVG (Transact-SQL)": int kinds average to int (cut), bigint to
            # bigint, decimal(p, s) to decimal(38, max(s, 6)), money to money
            if arg.kind in ("tinyint", "smallint", "int"):
                return SqlType("int")
            if arg.kind == "decimal":
                return SqlType("decimal", 38, max(arg.scale, 6), numeric=arg.numeric)
            if arg.kind in ("money", "smallmoney"):
                return SqlType("money", 19, 4)
            if arg.kind in ("real", "float"):
                return SqlType("float")
            return arg if arg.kind == "bigint" else None
        return None


def value_type(value):
    """The type of a parameter's value."""
    if isinstance(value, bool):
        return SqlType("bit")
    if isinstance(value, int):
        return SqlType("int" if INT_KINDS["int"][0] <= value <= INT_KINDS["int"][1]
                       else "bigint")
    if isinstance(value, float):
        return SqlType("float")
    if isinstance(value, decimal.Decimal):
        digits = value.as_tuple()
        scale = max(-digits.exponent, 0)
        return SqlType("decimal", max(len(digits.digits), scale, 1), scale)
    if isinstance(value, datetime.datetime):
        return SqlType("datetime")
    if isinstance(value, str):
        return SqlType("nvarchar", length=max(len(value), 1) if len(value) <= 4000 else -1)
    if isinstance(value, bytes):
        return SqlType("varbinary", length=max(len(value), 1) if len(value) <= 8000 else -1)
    return None


def highest(types):
    """The type of highest precedence among the types of a CASE's or a
    COALESCE's results; decimals take the widest integral part and scale."""
    if not types or any(t is None for t in types):
        return None
    best = min(types, key=lambda t: _PRECEDENCE.index(t.kind))
    if best.kind == "decimal":
        as_dec = [_as_decimal(t) for t in types if t.kind in INT_KINDS or t.kind == "decimal"]
        scale = max(t.scale for t in as_dec)
        whole = max(t.precision - t.scale for t in as_dec)
        return SqlType("decimal", min(whole + scale, 38), scale, numeric=best.numeric)
    if best.kind in _CHAR:
        lengths = [t.length for t in types if t.kind in _CHAR]
        return SqlType(best.kind, length=-1 if -1 in lengths else max(lengths))
    return best


def _as_decimal(t):
    if t.kind == "decimal":
        return t
    return SqlType("decimal", t.precision or _INT_PRECISION.get(t.kind, 10), 0)


def combine(op, a, b):
    """The type of a op b ("Precision, scale, and length (Transact-SQL)")."""
    if a is None or b is None:
        return None
    if op == "+" and a.kind in _CHAR and b.kind in _CHAR:
        kind = "nvarchar" if "nvarchar" in (a.kind, b.kind) else "varchar"
        limit = 4000 if kind == "nvarchar" else 8000
        if a.length == -1 or b.length == -1:
            return SqlType(kind, length=-1)
        return SqlType(kind, length=min(a.length + b.length, limit))
    kinds = [k for k in (a.kind, b.kind) if k not in _CHAR]  # a text takes the number's type
    if not kinds:
        return None
    kind = min(kinds, key=_PRECEDENCE.index)
    if kind in ("float", "real", "money", "smallmoney", "datetime", "smalldatetime"):
        return SqlType(kind, 19, 4) if kind in ("money", "smallmoney") else SqlType(kind)
    if kind in INT_KINDS or kind == "bit":
        return SqlType("int" if kind == "bit" else kind)
    if kind != "decimal":
        return None
    x, y = _as_decimal(a if a.kind not in _CHAR else b), _as_decimal(b if b.kind not in _CHAR
                                                                      else a)
    p1, s1, p2, s2 = x.precision, x.scale, y.precision, y.scale
    if op in ("+", "-"):
        scale = max(s1, s2)
        whole = max(p1 - s1, p2 - s2)
        precision = whole + scale + 1
        if precision > 38:
            # the integral part keeps its places; the scale gives way
            precision, scale = 38, max(min(scale, 38 - whole), 0)
    elif op in ("*", "/"):
        if op == "*":
            precision, scale = p1 + p2 + 1, s1 + s2
        else:
            scale = max(6, s1 + p2 + 1)
            precision = p1 - s1 + s2 + scale
        if precision > 38:
            whole = precision - scale
            if whole < 32:
                scale = min(scale, 38 - whole)
            elif scale > 6:
                scale = 6
            precision = 38
    else:   # %
        scale = max(s1, s2)
        precision = min(p1 - s1, p2 - s2) + scale
    numeric = x.numeric or y.numeric
    return SqlType("decimal", max(precision, 1), scale, numeric=numeric)
