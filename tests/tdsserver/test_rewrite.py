#!/usr/bin/python3
"""The test server's reading of T-SQL: how batches split into statements
and what the rewritten statements give when SQLite runs them."""

import os
import sqlite3
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tdsserver  # noqa: E402  (registers the converters)
from tsql import Rewriter, SqlError, sql_text, split_statements, tokenize  # noqa: E402


class Ctx:
    """The session values a statement may ask for."""
    user = "tester"
    host = "host"
    database = "Db1"
    params = None

    def variable(self, name):
        return {"@@TRANCOUNT": 2, "@@SPID": 51}.get(name)

    def object_id(self, name):
        return 1001 if name.lower().endswith("t") else None

    def check_database(self, name):
        if name.lower() != "db1":
            raise SqlError(50000, 1, 16, "other database")

    def database_id(self, name):
        return 5

    def refresh_databases(self):
        pass


class SplitTest(unittest.TestCase):
    def test_statements(self):
        cases = [
            ("INSERT INTO [T] VALUES (1) ;\r\nINSERT INTO [T] VALUES (N'a;b') ;\r\n",
             ["INSERT INTO [T] VALUES ( 1 )", "INSERT INTO [T] VALUES ( 'a;b' )"]),
            ("INSERT INTO t VALUES (1)\r\nSELECT * FROM t",
             ["INSERT INTO t VALUES ( 1 )", "SELECT * FROM t"]),
            ("INSERT INTO t\r\nSELECT * FROM u", ["INSERT INTO t SELECT * FROM u"]),
            ("SELECT a\r\nFROM t\r\nUNION ALL\r\nSELECT b FROM u",
             ["SELECT a FROM t UNION ALL SELECT b FROM u"]),
            ("UPDATE t\r\nSET a = 1\r\nWHERE b = 2\r\nSET NOCOUNT ON",
             ["UPDATE t SET a = 1 WHERE b = 2", "SET NOCOUNT ON"]),
            ("IF @@TRANCOUNT > 0\r\n  COMMIT\r\nSELECT 1",
             ["IF @@TRANCOUNT > 0 COMMIT", "SELECT 1"]),
            ("-- note ;\r\nSELECT 1 /* ; */ ;", ["SELECT 1"]),
            ("IF 1 = 1\r\nBEGIN\r\n  SELECT 1 ;\r\n  SELECT 2 ;\r\nEND\r\nSELECT 3",
             ["IF 1 = 1 BEGIN SELECT 1 ; SELECT 2 ; END", "SELECT 3"]),
            ("SELECT CASE WHEN a = 1 THEN 'x' END AS c FROM t\r\nSELECT 2",
             ["SELECT CASE WHEN a = 1 THEN 'x' END AS c FROM t", "SELECT 2"]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                got = [sql_text(s) for s in split_statements(tokenize(text))]
                self.assertEqual(got, expected)

    def test_unclosed_quote(self):
        with self.assertRaises(SqlError) as caught:
            tokenize("SELECT 'abc")
        self.assertEqual(caught.exception.number, 105)


class RewriteTest(unittest.TestCase):
    def setUp(self):
        self.con = sqlite3.connect(":memory:", detect_types=sqlite3.PARSE_DECLTYPES)
        for name, fn in (("tds_add", tdsserver._add), ("tds_datetime", tdsserver.to_datetime_text),
                         ("tds_format", tdsserver.format_datetime),
                         ("tds_getdate", tdsserver._getdate)):
            self.con.create_function(name, -1, fn)
        self.con.create_function("tds_left", 2, lambda v, n: v[:n])
        self.con.create_collation("TDS_CI", tdsserver.collate_ci)
        tdsserver.tds_types.register_functions(self.con)

    def run_sql(self, text, params=None):
        ctx = Ctx()
        ctx.params = params
        rw = Rewriter(ctx)
        rows = None
        for stmt in split_statements(tokenize(text)):
            rows = self.con.execute(rw.rewrite(stmt), rw.bindings).fetchall()
        return [tuple(tdsserver.plain(v) for v in r) for r in rows]

    def test_values(self):
        cases = [
            ("SELECT 'a' + 'b' + CAST(1 AS NVARCHAR(5))", ("ab1",)),
            ("SELECT 1 + 2 * 3, 10 - 2 - 3, '1' + '2'", (7, 5, "12")),
            ("SELECT ISNULL(NULL, N'x'), LEN('ab  '), CHARINDEX('c', 'abc')", ("x", 2, 3)),
            ("SELECT @@TRANCOUNT, DB_NAME(), SUSER_SNAME(), DB_ID()", (2, "Db1", "tester", 5)),
            ("SELECT CONVERT(VARCHAR(8), CAST('2026-03-04 05:06:07' AS DATETIME), 112)",
             ("20260304",)),
            ("SELECT CAST('20260304 05:06' AS DATETIME)", ("2026-03-04 05:06:00.000",)),
            ("SELECT CASE WHEN OBJECT_ID('dbo.T') IS NOT NULL THEN 'yes' END", ("yes",)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.run_sql(text), [expected])

    def test_tables(self):
        rows = self.run_sql(
            "CREATE TABLE [dbo].[T] ([Id] INT IDENTITY(1,1) NOT NULL, [Name] NVARCHAR(MAX) NULL, "
            "CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([Id] ASC)) ON [PRIMARY] ;\r\n"
            "INSERT INTO [Db1].[dbo].[T] ([Name]) VALUES (N'abc') ;\r\n"
            "INSERT INTO [Db1]..[T] ([Name]) VALUES (@P1) ;\r\n"
            "SELECT TOP 1 [Id], [Name] FROM [dbo].[T] WITH (NOLOCK) WHERE [Name] = 'ABC' "
            "ORDER BY [Id] DESC", params={"@p1": "zzz"})
        self.assertEqual(rows, [(1, "abc")])  # text compares without regard to case
        self.assertEqual(self.run_sql("SELECT [Name] FROM T (NOLOCK) WHERE [Id] = 2"), [("zzz",)])
        # nor trailing blanks, and case counts beyond ASCII too
        self.run_sql("INSERT INTO T ([Name]) VALUES (N'GRÜSSE')")
        self.assertEqual(self.run_sql("SELECT [Id] FROM T WHERE [Name] = N'grüsse  '"), [(3,)])
        with self.assertRaises(SqlError):
            self.run_sql("SELECT * FROM [Other].[dbo].[T]")
        # declared lengths hold, also for columns added later
        self.run_sql("ALTER TABLE [dbo].[T] ADD [Code] VARCHAR(2) NULL")
        self.run_sql("UPDATE T SET [Code] = 'ab'")
        for sql in ("UPDATE T SET [Code] = 'abc'", "CREATE TABLE [U] ([N] NCHAR(1)) ;\r\n"
                    "INSERT INTO [U] VALUES (N'ab')"):
            with self.subTest(sql=sql), self.assertRaises(sqlite3.IntegrityError) as caught:
                self.run_sql(sql)
            self.assertIn("tdslen:", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
