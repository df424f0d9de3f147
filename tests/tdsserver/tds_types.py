"""SQL Server's data types as the test server keeps and derives them: exact
numbers (decimal, numeric, money) held as texts, the conversions and checks
that raise SQL Server's errors, and the type of a result column derived
from its expression as SQL Server derives it."""

import decimal
import re
import threading

_CTX = decimal.Context(prec=80, rounding=decimal.ROUND_HALF_UP)

# The errors a function of the store raises: SQLite hands only "user-defined
# function raised exception" back, so the server's error waits here for the
# statement's error handler (each session runs on one thread).
_pending = threading.local()


class StoreFunctionError(Exception):
    pass


def fail(number, state, klass, message):
    from tsql import SqlError
    _pending.error = SqlError(number, state, klass, message)
    raise StoreFunctionError(message)


def take_pending_error():
    error = getattr(_pending, "error", None)
    _pending.error = None
    return error


# ---------------------------------------------------------------- types

class SqlType:
    """A column's type: kind (tinyint smallint int bigint bit real float
    money smallmoney decimal datetime smalldatetime date time datetime2
    nvarchar varchar varbinary uniqueidentifier), precision and scale of
    decimals and of the time types, length of texts (-1: max)."""
    __slots__ = ("kind", "precision", "scale", "length", "numeric")

    def __init__(self, kind, precision=0, scale=0, length=None, numeric=False):
        self.kind = kind
        self.precision = precision
        self.scale = scale
        self.length = length
        self.numeric = numeric   # declared NUMERIC rather than DECIMAL

    def __repr__(self):
        if self.kind == "decimal":
            return "%s(%d,%d)" % ("numeric" if self.numeric else "decimal",
                                  self.precision, self.scale)
        if self.length is not None:
            return "%s(%s)" % (self.kind, "max" if self.length < 0 else self.length)
        return self.kind


_TYPE_KINDS = {
    "INT": "int", "INTEGER": "int", "BIGINT": "bigint", "SMALLINT": "smallint",
    "TINYINT": "tinyint", "BIT": "bit", "FLOAT": "float", "DOUBLE": "float", "REAL": "real",
    "DECIMAL": "decimal", "NUMERIC": "decimal", "DEC": "decimal",
    "MONEY": "money", "SMALLMONEY": "smallmoney",
    "DATETIME": "datetime", "SMALLDATETIME": "smalldatetime", "DATE": "date", "TIME": "time",
    "DATETIME2": "datetime2", "DATETIMEOFFSET": "datetime2",
    "NVARCHAR": "nvarchar", "NCHAR": "nvarchar", "NTEXT": "nvarchar", "XML": "nvarchar",
    "SYSNAME": "nvarchar", "VARCHAR": "varchar", "CHAR": "varchar", "TEXT": "varchar",
    "UNIQUEIDENTIFIER": "uniqueidentifier",
    "VARBINARY": "varbinary", "BINARY": "varbinary", "IMAGE": "varbinary", "BLOB": "varbinary",
    "TIMESTAMP": "varbinary", "ROWVERSION": "varbinary",
}
EXACT_KINDS = {"decimal", "money", "smallmoney"}
INT_KINDS = {"tinyint": (0, 255), "smallint": (-2**15, 2**15 - 1),
             "int": (-2**31, 2**31 - 1), "bigint": (-2**63, 2**63 - 1)}
MONEY_RANGE = {"money": (decimal.Decimal("-922337203685477.5808"),
                         decimal.Decimal("922337203685477.5807")),
               "smallmoney": (decimal.Decimal("-214748.3648"), decimal.Decimal("214748.3647"))}

# The columns of exact numbers are declared to the store under these names:
# their texts keep every digit (SQLite would turn them into 8-byte floats).
STORE_NAMES = {"DECIMAL": "DECIMAL_TEXT", "DEC": "DECIMAL_TEXT", "NUMERIC": "NUMERIC_TEXT",
               "MONEY": "MONEY_TEXT", "SMALLMONEY": "SMALLMONEY_TEXT"}

_TYPE_RE = re.compile(r"^\s*([A-Za-z_0-9]+)\s*(?:\(\s*(MAX|\d+)\s*(?:,\s*(\d+)\s*)?\))?",
                      re.I)


def parse_type(text, default_length=1):
    """The type a declaration names ("decimal(10,2)", "NVARCHAR(MAX)", the
    store's DECIMAL_TEXT(10,2)), or None."""
    m = _TYPE_RE.match(text or "")
    if not m:
        return None
    word, a, b = m.group(1).upper(), m.group(2), m.group(3)
    if word.endswith("_TEXT") and word[:-5] in STORE_NAMES:
        word = word[:-5]
    if word.endswith("_MAX"):   # the store's name of nvarchar(max), varchar(max)
        word, a = word[:-4], "MAX"
    kind = _TYPE_KINDS.get(word)
    if kind is None:
        return None
    if kind == "decimal":
        # DECIMAL without precision is decimal(18,0) ("decimal and numeric (Transact-SQL)")
        p = int(a) if a and a.upper() != "MAX" else 18
        return SqlType("decimal", p, int(b or 0), numeric=word == "NUMERIC")
    if kind == "money":
        return SqlType("money", 19, 4)
    if kind == "smallmoney":
        return SqlType("smallmoney", 10, 4)
    if kind == "float" and a and a.isdigit() and int(a) <= 24:
        return SqlType("real")   # float(1..24) is real ("float and real (Transact-SQL)")
    if kind in ("time", "datetime2"):
        return SqlType(kind, scale=int(a) if a and a.isdigit() else 7)
    if kind in ("nvarchar", "varchar", "varbinary"):
        if word in ("NTEXT", "TEXT", "IMAGE", "XML") or (a and a.upper() == "MAX"):
            length = -1
        elif word == "SYSNAME":
            length = 128
        else:
            length = int(a) if a else default_length
        return SqlType(kind, length=length)
    return SqlType(kind)


# ---------------------------------------------------------------- exact numbers

_NUMBER_RE = re.compile(r"^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$")


def to_decimal(value):
    """A stored value as an exact number; None when it is not a number."""
    if isinstance(value, bool):
        return decimal.Decimal(int(value))
    if isinstance(value, int):
        return decimal.Decimal(value)
    if isinstance(value, float):
        return decimal.Decimal(repr(value))
    if isinstance(value, decimal.Decimal):
        return value
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str) and _NUMBER_RE.match(value):
        return decimal.Decimal(value.strip())
    return None


def quantize(number, scale):
    """Rounds half away from zero, as SQL Server rounds a number converted
    to a smaller scale."""
    return number.quantize(decimal.Decimal(1).scaleb(-scale), context=_CTX)


def fits(number, precision, scale):
    return len(quantize(number.copy_abs(), scale).as_tuple().digits) <= precision or \
        quantize(number.copy_abs(), scale) < 1


def canonical(number, scale):
    return str(quantize(number, scale))


def _source_name(value):
    """The type SQL Server names in an overflow message. The store keeps a
    numeric literal (1.5) as an 8-byte float, so a float counts as numeric."""
    if isinstance(value, bool) or isinstance(value, int):
        return "int"
    if isinstance(value, float):
        return "numeric"
    if isinstance(value, str) and _NUMBER_RE.match(value):
        return "numeric"
    return "varchar"


def _text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)


def cast(value, target, precision=0, scale=0, literal=0):
    """CAST(value AS target) for the numeric targets, with SQL Server's
    errors. literal: the value is a character string (a literal), which
    converts to a number only when it reads as one of that type."""
    if value is None:
        return None
    if target in INT_KINDS:
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            number = int(value)           # a fraction is cut off, as SQL Server does
        else:
            text = _text(value).strip()
            if re.match(r"^[+-]?\d+$", text):
                number = int(text)
            elif not literal and to_decimal(text) is not None:
                number = int(to_decimal(text))  # a decimal held as text
            else:
                fail(245, 1, 16, "Conversion failed when converting the %s value '%s' to "
                     "data type %s." % ("varchar", _text(value), target))
        lo, hi = INT_KINDS[target]
        if not lo <= number <= hi:
            fail(8115, 2, 16, "Arithmetic overflow error converting expression to data "
                 "type %s." % target)
        return number
    if target == "bit":
        text = _text(value).strip()
        if text.upper() in ("TRUE", "FALSE"):
            return int(text.upper() == "TRUE")
        number = to_decimal(value)
        if number is None:
            fail(245, 1, 16, "Conversion failed when converting the varchar value '%s' to "
                 "data type bit." % text)
        return int(number != 0)
    if target in ("float", "real"):
        number = to_decimal(value)
        if number is None:
            fail(8114, 5, 16, "Error converting data type varchar to %s." % target)
        return float(number)
    if target in EXACT_KINDS:
        number = to_decimal(value)
        if target != "decimal":
            precision, scale = (19, 4) if target == "money" else (10, 4)
        if number is None:
            if target == "decimal":
                fail(8114, 5, 16, "Error converting data type varchar to numeric.")
            fail(235, 0, 16, "Cannot convert a char value to money. The char value has "
                 "incorrect syntax.")
        number = quantize(number, scale)
        if target == "decimal" and not fits(number, precision, scale):
            fail(8115, 8, 16, "Arithmetic overflow error converting %s to data type "
                 "numeric." % _source_name(value))
        if target != "decimal" and not MONEY_RANGE[target][0] <= number <= MONEY_RANGE[target][1]:
            fail(8115, 4, 16, "Arithmetic overflow error converting %s to data type %s." % (
                "expression" if _source_name(value) == "int" else _source_name(value), target))
        return str(number)
    if target == "uniqueidentifier":
        import uuid
        try:
            return str(uuid.UUID(_text(value).strip().strip("{}"))).upper()
        except ValueError:
            fail(8169, 2, 16, "Conversion failed when converting from a character string to "
                 "uniqueidentifier.")
    return value


def check_column(value, target, precision=0, scale=0):
    """A value stored into a column of a numeric type: 1, or SQL Server's
    error for a value that type cannot hold."""
    if value is None:
        return 1
    cast(value, target, precision, scale)
    return 1


def divide(a, b):
    """T-SQL's /: 8134 for a zero divisor; integers divide to an integer cut
    toward zero."""
    if a is None or b is None:
        return None
    x, y = to_decimal(a), to_decimal(b)
    if y is None or x is None:
        fail(245, 1, 16, "Conversion failed when converting the varchar value '%s' to data "
             "type int." % _text(b if y is None else a))
    if y == 0:
        fail(8134, 1, 16, "Divide by zero error encountered.")
    if isinstance(a, int) and isinstance(b, int):
        q = abs(a) // abs(b)
        return q if (a >= 0) == (b >= 0) else -q
    if isinstance(a, float) or isinstance(b, float):
        return float(a) / float(b)
    return str(_CTX.divide(x, y))


def add_numbers(a, b, sign=1):
    """+ (and - with sign -1) where one side is an exact number: the result
    without rounding."""
    if a is None or b is None:
        return None
    x, y = to_decimal(a), to_decimal(b)
    if x is None or y is None:
        text, other = (a, b) if x is None else (b, a)
        if isinstance(other, int):
            fail(245, 1, 16, "Conversion failed when converting the varchar value '%s' to "
                 "data type int." % _text(text))
        fail(8114, 5, 16, "Error converting data type varchar to numeric.")
    if sign < 0:
        y = y.copy_negate()
    if isinstance(a, float) or isinstance(b, float):
        return float(_CTX.add(x, y))
    if isinstance(a, int) and isinstance(b, int):
        return int(_CTX.add(x, y))
    return str(_CTX.add(x, y))


def collate_number(a, b):
    """Exact numbers held as texts compare by their values."""
    x, y = to_decimal(a), to_decimal(b)
    if x is None or y is None:
        return (a > b) - (a < b)
    return (x > y) - (x < y)


class ExactSum:
    """SUM over exact numbers held as texts, without rounding."""

    def __init__(self):
        self.total = None
        self.kind = int

    def step(self, value):
        if value is None:
            return
        if isinstance(value, float):
            self.kind = float
        elif not isinstance(value, int) and self.kind is int:
            self.kind = str
        number = to_decimal(value)
        if number is None:
            fail(8117, 1, 16, "Operand data type varchar is invalid for sum operator.")
        self.total = number if self.total is None else _CTX.add(self.total, number)

    def finalize(self):
        if self.total is None:
            return None
        if self.kind is int:
            return int(self.total)
        return float(self.total) if self.kind is float else str(self.total)


def register_functions(con):
    """The store's functions for exact numbers, conversions and checks."""
    con.create_function("tds_cast", -1, cast, deterministic=True)
    con.create_function("tds_check", -1, check_column, deterministic=True)
    con.create_function("tds_div", 2, divide, deterministic=True)
    con.create_function("tds_addn", 2, add_numbers, deterministic=True)
    con.create_function("tds_subn", 2, lambda a, b: add_numbers(a, b, -1), deterministic=True)
    con.create_aggregate("tds_sum", 1, ExactSum)
    con.create_collation("TDS_NUM", collate_number)
    from tsql import to_date_time_text
    con.create_function("tds_dt", 2, to_date_time_text, deterministic=True)
