#!/usr/bin/python3
"""Fidelity test of the test server: statements sent by a TDS client that
shares no code with ours nor with FreeTDS (pytds, Debian's python3-tds),
each with what SQL Server answers: values, column types as they travel in
TDS, errors, row counts.

The cases are the CASES of this file and of every fidelity_cases_*.py
module beside it. A case is a dict:

  name     what the case shows (unique)
  sql      the batch, run with cursor.execute
  params   optional: parameters, sent by pytds as an sp_executesql RPC
           (sql then holds %s placeholders)
  setup    optional: batches run before sql on the same connection
  tds      optional: the TDS version to ask for ("7.1", "7.2", "7.3", "7.4";
           default 7.4)
  columns  optional: the result's column types as TDS carries them, e.g.
           ["int", "decimal(38,0)", "nvarchar(max)", "varchar(3)", "time(7)"];
           None (or left out) does not check them
  rows     optional: the result's rows, a list of tuples (Decimal, date, ...)
  results  optional: instead of columns/rows, a list of {"columns", "rows"}
           for each result set in turn
  rowcount optional: cursor.rowcount after the batch
  error    optional: (number, class, message) of the error the batch ends with
  why      optional: the documented behaviour that the answer copies

Every case runs on a connection of its own to one database made for the
run, so temporary tables (#t) keep cases apart.

  /usr/bin/python3 test_fidelity.py [--info server.info] [-k word]
"""

import argparse
import datetime
import glob
import importlib.util
import os
import sys
import traceback
import uuid
from decimal import Decimal

try:
    import pytds
    import pytds.tds_base
except ImportError:  # pragma: no cover - reported as a failure of the install step
    sys.exit("test_fidelity: pytds is missing: install the Debian package python3-tds")

D = Decimal

CASES = [
    # ---------------------------------------------------------- exact numbers
    # "decimal and numeric (Transact-SQL)": precision up to 38 digits, kept exactly
    {"name": "decimal(38,0) extremes round-trip",
     "setup": ["CREATE TABLE #n (d decimal(38,0))",
               "INSERT INTO #n VALUES (99999999999999999999999999999999999999)",
               "INSERT INTO #n VALUES (-99999999999999999999999999999999999999)",
               "INSERT INTO #n VALUES (12345678901234567890123456789012345678)"],
     "sql": "SELECT d FROM #n ORDER BY d",
     "columns": ["decimal(38,0)"],
     "rows": [(D("-99999999999999999999999999999999999999"),),
              (D("12345678901234567890123456789012345678"),),
              (D("99999999999999999999999999999999999999"),)]},
    # "money and smallmoney (Transact-SQL)": the ranges' ends, to the ten-thousandth
    {"name": "money and smallmoney extremes round-trip",
     "setup": ["CREATE TABLE #m (m money, s smallmoney)",
               "INSERT INTO #m VALUES (922337203685477.5807, 214748.3647)",
               "INSERT INTO #m VALUES (-922337203685477.5808, -214748.3648)"],
     "sql": "SELECT m, s FROM #m ORDER BY m",
     "columns": ["money", "smallmoney"],
     "rows": [(D("-922337203685477.5808"), D("-214748.3648")),
              (D("922337203685477.5807"), D("214748.3647"))]},
    {"name": "money beyond its range is an overflow",
     "setup": ["CREATE TABLE #m (m money)"],
     "sql": "INSERT INTO #m VALUES (922337203685477.5808)",
     "error": (8115, 16, "Arithmetic overflow error converting numeric to data type money.")},
    # decimals compare and sort by value, not as texts
    {"name": "decimals compare and sort by value",
     "setup": ["CREATE TABLE #n (x decimal(10,2))",
               "INSERT INTO #n VALUES (10)", "INSERT INTO #n VALUES (9.5)",
               "INSERT INTO #n VALUES (100)", "INSERT INTO #n VALUES (-2)"],
     "sql": "SELECT x FROM #n WHERE x > 9.9 ORDER BY x DESC",
     "columns": ["decimal(10,2)"],
     "rows": [(D("100.00"),), (D("10.00"),)]},
    # a value of a larger scale is rounded to the column's scale ("decimal and numeric")
    {"name": "a stored decimal is rounded to the declared scale",
     "setup": ["CREATE TABLE #n (x decimal(5,2))", "INSERT INTO #n VALUES (1.005)",
               "INSERT INTO #n VALUES (-2.345)"],
     "sql": "SELECT x FROM #n ORDER BY x",
     "columns": ["decimal(5,2)"], "rows": [(D("-2.35"),), (D("1.01"),)]},
    {"name": "a decimal parameter arrives exactly",
     "sql": "SELECT %s AS v",
     "params": (D("12345678901234567890.12345"),),
     "columns": ["decimal(25,5)"], "rows": [(D("12345678901234567890.12345"),)]},
    {"name": "a decimal parameter is stored exactly",
     "setup": ["CREATE TABLE #n (x decimal(30,5))"],
     "sql": "INSERT INTO #n VALUES (%s); SELECT x FROM #n",
     "params": (D("-1234567890123456789012345.12345"),),
     "columns": ["decimal(30,5)"], "rows": [(D("-1234567890123456789012345.12345"),)]},

    # ---------------------------------------------------------- empty texts
    # an empty string is a value, not NULL ("char and varchar", "nchar and nvarchar")
    {"name": "empty texts come back empty, by literal",
     "setup": ["CREATE TABLE #e (a nvarchar(10), b varchar(10), c nvarchar(max), "
               "d varchar(max))",
               "INSERT INTO #e VALUES (N'', '', N'', '')"],
     "sql": "SELECT a, b, c, d, LEN(a) AS n FROM #e",
     "columns": ["nvarchar(10)", "varchar(10)", "nvarchar(max)", "varchar(max)", "int"],
     "rows": [("", "", "", "", 0)]},
    {"name": "empty texts come back empty, by parameter",
     "setup": ["CREATE TABLE #e (a nvarchar(10), c nvarchar(max))"],
     "sql": "INSERT INTO #e VALUES (%s, %s); SELECT a, c FROM #e",
     "params": ("", ""),
     "columns": ["nvarchar(10)", "nvarchar(max)"], "rows": [("", "")]},
    {"name": "empty literals are empty",
     "sql": "SELECT N'' AS a, '' AS b",
     "rows": [("", "")]},

    # ---------------------------------------------------------- result types
    # CAST and CONVERT give the type they name ("CAST and CONVERT (Transact-SQL)")
    {"name": "conversions carry the type they name",
     "sql": "SELECT CAST(3 AS bigint) AS a, CAST(1 AS bit) AS b, CAST(2 AS tinyint) AS c, "
            "CAST(-2 AS smallint) AS d, CAST(1.5 AS decimal(10,2)) AS e, "
            "CAST(1.25 AS money) AS f, CAST(1.5 AS real) AS g, CAST(1.5 AS float) AS h, "
            "CONVERT(numeric(12,4), 2) AS i",
     "columns": ["bigint", "bit", "tinyint", "smallint", "decimal(10,2)", "money", "real",
                 "float", "decimal(12,4)"],
     "rows": [(3, True, 2, -2, D("1.50"), D("1.2500"), 1.5, 1.5, D("2.0000"))]},
    # a typed NULL keeps its type; a bare NULL is an int
    {"name": "typed NULLs keep their type",
     "sql": "SELECT CAST(NULL AS int) AS a, CAST(NULL AS decimal(9,3)) AS b, "
            "CAST(NULL AS nvarchar(20)) AS c, NULL AS d",
     "columns": ["int", "decimal(9,3)", "nvarchar(20)", "int"],
     "rows": [(None, None, None, None)]},
    # "Constants (Transact-SQL)": 12 is int, 1.50 is numeric(3,2), N'..' nvarchar, '..' varchar
    {"name": "literals carry their types",
     "sql": "SELECT 12 AS a, 1.50 AS b, N'ab' AS c, 'abc' AS d, 3000000000 AS e",
     "columns": ["int", "decimal(3,2)", "nvarchar(2)", "varchar(3)", "decimal(10,0)"],
     "rows": [(12, D("1.50"), "ab", "abc", D("3000000000"))]},
    # "Precision, scale, and length": e1 + e2 has scale max(s1, s2) and precision
    # max(s1, s2) + max(p1 - s1, p2 - s2) + 1; e1 / e2 has scale max(6, s1 + p2 + 1)
    {"name": "decimal arithmetic derives precision and scale",
     "sql": "SELECT 1.5 + 2.25 AS a, 1.0 / 3 AS b, 1.25 * 2.5 AS c",
     "columns": ["decimal(4,2)", "decimal(7,6)", "decimal(6,3)"],
     "rows": [(D("3.75"), D("0.333333"), D("3.125"))]},
    # beyond 38 digits the scale gives way: for * and / it shrinks to keep the
    # integral part when that is under 32 digits, else to 6
    {"name": "decimal products beyond 38 digits lose scale as documented",
     "sql": "SELECT CAST(0.0000009000 AS decimal(30,20)) * CAST(1.0000000000 AS decimal(30,20)) "
            "AS a, CAST(2 AS decimal(38,10)) * CAST(3 AS decimal(38,10)) AS b",
     "columns": ["decimal(38,17)", "decimal(38,6)"],
     "rows": [(D("0.00000090000000000"), D("6.000000"))]},
    {"name": "addition of decimals of 38 digits stays exact",
     "setup": ["CREATE TABLE #n (d decimal(38,0))",
               "INSERT INTO #n VALUES (12345678901234567890123456789012345678)"],
     "sql": "SELECT d + 1 AS a, d + d - d AS b, d - 1 AS c FROM #n",
     "columns": ["decimal(38,0)", "decimal(38,0)", "decimal(38,0)"],
     "rows": [(D("12345678901234567890123456789012345679"),
               D("12345678901234567890123456789012345678"),
               D("12345678901234567890123456789012345677"))]},
    # int / int is an int division, cut toward zero ("/ (Divide)")
    {"name": "integer division cuts toward zero",
     "sql": "SELECT 7 / 2 AS a, -7 / 2 AS b",
     "columns": ["int", "int"], "rows": [(3, -3)]},
    # "SUM", "AVG", "MIN", "MAX", "COUNT (Transact-SQL)": SUM of int is int, of
    # decimal(p,s) decimal(38,s); AVG of int is int (cut), of decimal(p,s)
    # decimal(38,max(s,6)); MIN and MAX keep the type; COUNT is int
    {"name": "aggregates carry SQL Server's types",
     "setup": ["CREATE TABLE #a (i int, x decimal(10,2), m money, f float)",
               "INSERT INTO #a VALUES (1, 1.25, 2.5, 0.5)",
               "INSERT INTO #a VALUES (2, 2.50, 3, 1.5)"],
     "sql": "SELECT SUM(i) AS si, SUM(x) AS sx, AVG(i) AS ai, AVG(x) AS ax, MAX(m) AS mm, "
            "MIN(x) AS nx, COUNT(*) AS c, SUM(f) AS sf, SUM(m) AS sm FROM #a",
     "columns": ["int", "decimal(38,2)", "int", "decimal(38,6)", "money", "decimal(10,2)",
                 "int", "float", "money"],
     "rows": [(3, D("3.75"), 1, D("1.875000"), D("3.0000"), D("1.25"), 2, 2.0,
               D("5.5000"))]},
    {"name": "an aggregate over no rows is NULL of its type",
     "setup": ["CREATE TABLE #a (x decimal(10,2))"],
     "sql": "SELECT SUM(x) AS s, COUNT(*) AS c FROM #a",
     "columns": ["decimal(38,2)", "int"], "rows": [(None, 0)]},
    {"name": "declared column types travel as declared",
     "setup": ["CREATE TABLE #t (a bigint, b smallint, c tinyint, d bit, e real, f float, "
               "g decimal(12,3), h numeric(5,1), i money, j smallmoney, k nvarchar(7), "
               "l varchar(9), m uniqueidentifier)",
               "INSERT INTO #t VALUES (1, 2, 3, 1, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, N'k', 'l', "
               "'6F9619FF-8B86-D011-B42D-00C04FC964FF')"],
     "sql": "SELECT * FROM #t",
     "columns": ["bigint", "smallint", "tinyint", "bit", "real", "float", "decimal(12,3)",
                 "decimal(5,1)", "money", "smallmoney", "nvarchar(7)", "varchar(9)",
                 "uniqueidentifier"],
     "rows": [(1, 2, 3, True, 1.5, 2.5, D("3.500"), D("4.5"), D("5.5000"), D("6.5000"), "k",
               "l", uuid.UUID("6F9619FF-8B86-D011-B42D-00C04FC964FF"))]},
    {"name": "max types travel as max types",
     "sql": "SELECT CAST(N'abc' AS nvarchar(max)) AS a, CAST('x' AS varchar(max)) AS b",
     "columns": ["nvarchar(max)", "varchar(max)"], "rows": [("abc", "x")]},
    # date, time and datetime2 are their own TDS types from TDS 7.3 on
    # ("Date and time types", MS-TDS 2.2.5.4.2)
    {"name": "date and time types travel as their own types",
     "setup": ["CREATE TABLE #d (a date, b datetime2, c time, d datetime, e datetime2(3))",
               "INSERT INTO #d VALUES ('2024-01-02', '2024-01-02 03:04:05.1234560', "
               "'03:04:05.5', '2024-01-02 03:04:05', '2024-05-06 07:08:09.123')"],
     "sql": "SELECT a, b, c, d, e, CAST('2024-02-03' AS date) AS f FROM #d",
     "columns": ["date", "datetime2(7)", "time(7)", "datetime", "datetime2(3)", "date"],
     "rows": [(datetime.date(2024, 1, 2), datetime.datetime(2024, 1, 2, 3, 4, 5, 123456),
               datetime.time(3, 4, 5, 500000), datetime.datetime(2024, 1, 2, 3, 4, 5),
               datetime.datetime(2024, 5, 6, 7, 8, 9, 123000), datetime.date(2024, 2, 3))]},
    # before TDS 7.3 SQL Server sends date, time and datetime2 as nvarchar
    # ("Using Date and Time data", down-level clients)
    {"name": "date and time types reach a TDS 7.2 client as nvarchar",
     "tds": "7.2",
     "sql": "SELECT CAST('2024-01-02' AS date) AS a, CAST('03:04:05' AS time) AS b, "
            "CAST('2024-01-02 03:04:05' AS datetime2) AS c",
     "columns": ["nvarchar(10)", "nvarchar(16)", "nvarchar(27)"],
     "rows": [("2024-01-02", "03:04:05.0000000", "2024-01-02 03:04:05.0000000")]},
    {"name": "GETDATE is a datetime, NEWID a uniqueidentifier",
     "sql": "SELECT CASE WHEN GETDATE() > '2000-01-01' THEN 1 ELSE 0 END AS a, "
            "CAST(NEWID() AS uniqueidentifier) AS b",
     "columns": ["int", "uniqueidentifier"]},

    # ---------------------------------------------------------- errors
    # "Database engine errors": numbers, classes and texts as SQL Server sends them
    {"name": "division by zero raises 8134",
     "sql": "SELECT 1/0 AS x",
     "error": (8134, 16, "Divide by zero error encountered.")},
    {"name": "division by zero of decimals raises 8134",
     "sql": "SELECT 1.5 / 0.0 AS x",
     "error": (8134, 16, "Divide by zero error encountered.")},
    {"name": "a text that is no number does not convert to int",
     "sql": "SELECT CAST('abc' AS int) AS x",
     "error": (245, 16, "Conversion failed when converting the varchar value 'abc' to data "
                        "type int.")},
    {"name": "a text that is no number is not stored in an int column",
     "setup": ["CREATE TABLE #i (n int)"],
     "sql": "INSERT INTO #i VALUES ('abc')",
     "error": (245, 16, "Conversion failed when converting the varchar value 'abc' to data "
                        "type int.")},
    {"name": "a number too large for its decimal column overflows",
     "setup": ["CREATE TABLE #n (x decimal(5,2))"],
     "sql": "INSERT INTO #n VALUES (12345.678)",
     "error": (8115, 16, "Arithmetic overflow error converting numeric to data type numeric.")},
    {"name": "a conversion to a too small decimal overflows",
     "sql": "SELECT CAST(123.4 AS decimal(3,1)) AS x",
     "error": (8115, 16, "Arithmetic overflow error converting numeric to data type numeric.")},
    {"name": "a sum beyond int overflows",
     "setup": ["CREATE TABLE #i (n int)", "INSERT INTO #i VALUES (2147483647)",
               "INSERT INTO #i VALUES (1)"],
     "sql": "SELECT SUM(n) AS s FROM #i",
     "error": (8115, 16, "Arithmetic overflow error converting expression to data type int.")},
    {"name": "a text that is no date does not convert to one",
     "sql": "SELECT CAST('tomorrow' AS date) AS x",
     "error": (241, 16, "Conversion failed when converting date and/or time from character "
                        "string.")},

    # ---------------------------------------------------------- variables
    # "SELECT @local_variable": assigns, returns no result set
    {"name": "SELECT @v = expr assigns and returns no result set",
     "sql": "DECLARE @v int, @s nvarchar(10)\nSELECT @v = 41 + 1, @s = N'x'\nSELECT @v AS v, @s AS s",
     "results": [{"columns": ["int", None], "rows": [(42, "x")]}]},
    {"name": "SELECT @v = column takes the last row's value",
     "setup": ["CREATE TABLE #v (n int)", "INSERT INTO #v VALUES (1)",
               "INSERT INTO #v VALUES (2)"],
     "sql": "DECLARE @v int\nSELECT @v = n FROM #v ORDER BY n\nSELECT @v AS v",
     "results": [{"columns": ["int"], "rows": [(2,)]}]},

    # ---------------------------------------------------------- collation
    # the default collation SQL_Latin1_General_CP1_CI_AS: case does not count, and
    # trailing blanks do not count in comparisons ("SQL Server and ANSI padding")
    {"name": "literals compare without regard to case and trailing blanks",
     "sql": "SELECT CASE WHEN 'a' = 'A' THEN 1 ELSE 0 END AS a, "
            "CASE WHEN 'a' = 'a  ' THEN 1 ELSE 0 END AS b, "
            "CASE WHEN N'b' > N'A' THEN 1 ELSE 0 END AS c, "
            "CASE WHEN 'a' = 'b' THEN 1 ELSE 0 END AS d",
     "columns": ["int", "int", "int", "int"], "rows": [(1, 1, 1, 0)]},
]


# ---------------------------------------------------------------- describing columns

def describe(column):
    """A result column's type as TDS carries it, in T-SQL's words."""
    s = column.serializer
    name = type(s).__name__
    size = getattr(s, "size", None)
    if name == "IntNSerializer":
        return {1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}[size]
    if name == "BitNSerializer":
        return "bit"
    if name == "FloatNSerializer":
        return "real" if size == 4 else "float"
    if name == "MoneyNSerializer":
        return "smallmoney" if size == 4 else "money"
    if name == "DateTimeNSerializer":
        return "smalldatetime" if size == 4 else "datetime"
    if name == "MsDecimalSerializer":
        return "decimal(%d,%d)" % (s.precision, s.scale)
    if name == "MsDateSerializer":
        return "date"
    if name in ("MsTimeSerializer", "DateTime2Serializer"):
        return "%s(%d)" % ("time" if name == "MsTimeSerializer" else "datetime2",
                           s._typ.precision)
    if name == "MsUniqueSerializer":
        return "uniqueidentifier"
    if name.startswith(("NVarChar", "VarChar", "VarBinary")):
        base = "nvarchar" if name.startswith("NVarChar") else \
            "varchar" if name.startswith("VarChar") else "varbinary"
        if "Max" in name:
            return base + "(max)"
        return "%s(%d)" % (base, int(size))
    return name


def read_results(cur):
    results = []
    while True:
        if cur.description is not None:
            columns = [describe(c) for c in cur._session.res_info.columns]
            results.append({"columns": columns, "rows": [tuple(r) for r in cur.fetchall()]})
        if not cur.nextset():
            return results


# ---------------------------------------------------------------- running

TDS_VERSIONS = {"7.1": pytds.tds_base.TDS71, "7.2": pytds.tds_base.TDS72,
                "7.3": pytds.tds_base.TDS73, "7.4": pytds.tds_base.TDS74}


def load_cases(folder):
    cases = list(CASES)
    for path in sorted(glob.glob(os.path.join(folder, "fidelity_cases_*.py"))):
        spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        cases += [dict(case, source=os.path.basename(path)) for case in module.CASES]
    names = [c["name"] for c in cases]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        raise SystemExit("test_fidelity: cases named twice: %s" % ", ".join(sorted(dupes)))
    return cases


def same_columns(expected, got):
    return len(expected) == len(got) and all(e is None or e == g for e, g in zip(expected, got))


def check(case, connect):
    """The differences between a case and the server's answer (empty: it holds)."""
    problems = []
    with connect(case.get("tds")) as con:
        cur = con.cursor()
        for batch in case.get("setup", []):
            cur.execute(batch)
            read_results(cur)
        error, results, rowcount = None, [], None
        try:
            if "params" in case:
                cur.execute(case["sql"], case["params"])
            else:
                cur.execute(case["sql"])
            rowcount = cur.rowcount
            results = read_results(cur)
        except pytds.tds_base.Error as e:
            error = (getattr(e, "number", None), getattr(e, "severity", None),
                     getattr(e, "text", None) or str(e))
    if "error" in case:
        if error is None or tuple(case["error"]) != error:
            problems.append("error: expected %r, got %r" % (tuple(case["error"]), error))
        return problems
    if error is not None:
        return ["unexpected error %r" % (error,)]
    expected = case.get("results")
    if expected is None and ("columns" in case or "rows" in case):
        expected = [{"columns": case.get("columns"), "rows": case.get("rows")}]
    if expected is not None:
        if len(expected) != len(results):
            problems.append("%d result sets expected, got %d: %r" % (
                len(expected), len(results), results))
        for k, (e, g) in enumerate(zip(expected, results)):
            if e.get("columns") is not None and not same_columns(e["columns"], g["columns"]):
                problems.append("result %d columns: expected %r, got %r" % (
                    k, e["columns"], g["columns"]))
            if e.get("rows") is not None and e["rows"] != g["rows"]:
                problems.append("result %d rows: expected %r, got %r" % (k, e["rows"], g["rows"]))
    if "rowcount" in case and case["rowcount"] != rowcount:
        problems.append("rowcount: expected %r, got %r" % (case["rowcount"], rowcount))
    return problems


def read_info(path):
    info = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                info[key] = value
    return info


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--info", default=os.environ.get("TDSSERVER_INFO"))
    parser.add_argument("-k", dest="word", help="only the cases whose name holds this")
    args = parser.parse_args()
    if not args.info:
        sys.exit("test_fidelity: no server (TDSSERVER_INFO or --info)")
    info = read_info(args.info)
    database = "fidelity_%d" % os.getpid()

    def connect(version=None, db=database):
        return pytds.connect(server=info["host"], port=int(info["port"]), user=info["user"],
                             password=info["password"], database=db, autocommit=True,
                             tds_version=TDS_VERSIONS[version or "7.4"], login_timeout=10,
                             timeout=60)

    cases = [c for c in load_cases(os.path.dirname(os.path.abspath(__file__)))
             if not args.word or args.word.lower() in c["name"].lower()]
    with connect(db="master") as con:
        con.cursor().execute("CREATE DATABASE [%s]" % database)
    failed = 0
    try:
        for case in cases:
            try:
                problems = check(case, connect)
            except Exception:  # the case's setup or the connection failed
                problems = [traceback.format_exc()]
            if problems:
                failed += 1
                print("FAIL %s%s\n  sql: %s\n  %s" % (
                    case["name"], " (%s)" % case["source"] if "source" in case else "",
                    case["sql"], "\n  ".join(problems)))
            else:
                print("ok   %s" % case["name"])
    finally:
        with connect(db="master") as con:
            con.cursor().execute("DROP DATABASE [%s]" % database)
    print("%d of %d cases hold" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
