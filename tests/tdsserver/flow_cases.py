"""What SQL Server answers to batches whose errors, transactions and
procedure calls shape the sequence of results a client drains.

Each case: name, the statements that prepare it (setup, one batch each, in
a database of the test's own with the table t (id int PRIMARY KEY, v
nvarchar(20)) empty at the start of every case), the batch, and what a
client drains from it in order: ("rows", [row, ...]) for a result set,
("error", number, line) for an error (line: the failing statement's line in
the batch; None where it is not checked). Row counts of statements without a result set are not listed.
"""

CASES = [
    # Statement-terminating errors end their statement and the batch goes on
    # ("Database Engine Error Severities"; T-SQL RAISERROR: severity 11-16 is
    # a user error that does not stop the batch).
    dict(name="duplicate key ends only its statement",
         batch="INSERT INTO t VALUES (1, N'a')\n"
               "INSERT INTO t VALUES (1, N'b')\n"
               "INSERT INTO t VALUES (2, N'c')\n"
               "SELECT COUNT(*) FROM t",
         expect=[("error", 2627, 2), ("rows", [(2,)])]),
    dict(name="NULL into a NOT NULL column ends only its statement",
         setup=["CREATE TABLE nn (id int NOT NULL)"],
         batch="SELECT 1\nINSERT INTO nn VALUES (NULL)\nSELECT 2",
         expect=[("rows", [(1,)]), ("error", 515, 2), ("rows", [(2,)])],
         cleanup=["DROP TABLE nn"]),
    dict(name="too long a text ends only its statement",
         batch="INSERT INTO t VALUES (1, N'123456789012345678901')\nSELECT COUNT(*) FROM t",
         expect=[("error", 8152, 1), ("rows", [(0,)])]),
    dict(name="RAISERROR of severity 16 lets the batch go on",
         batch="SELECT 1\nRAISERROR('stop here?', 16, 1)\nSELECT 2",
         expect=[("rows", [(1,)]), ("error", 50000, 2), ("rows", [(2,)])]),
    # A missing table (208, deferred name resolution) and THROW end the
    # batch; the open transaction stays open (XACT_ABORT OFF).
    dict(name="missing table ends the batch, the transaction stays",
         batch="BEGIN TRAN\nINSERT INTO t VALUES (1, N'a')\nSELECT * FROM missing_table\n"
               "SELECT 2",
         expect=[("error", 208, 3)],
         after="SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM t)\nROLLBACK",
         after_expect=[("rows", [(1, 1)])]),
    dict(name="THROW ends the batch",
         batch="SELECT 1;\nTHROW 50001, N'thrown', 1;\nSELECT 2",
         expect=[("rows", [(1,)]), ("error", 50001, 2)]),
    # SET XACT_ABORT ON: a run-time error rolls back the whole transaction
    # and ends the batch (T-SQL SET XACT_ABORT).
    dict(name="XACT_ABORT ON rolls back the transaction on a duplicate key",
         batch="SET XACT_ABORT ON\nBEGIN TRAN\nINSERT INTO t VALUES (1, N'a')\n"
               "INSERT INTO t VALUES (1, N'b')\nSELECT 2",
         expect=[("error", 2627, 4)],
         after="SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM t)\nSET XACT_ABORT OFF",
         after_expect=[("rows", [(0, 0)])]),
    dict(name="XACT_ABORT does not apply to RAISERROR",
         batch="SET XACT_ABORT ON\nBEGIN TRAN\nRAISERROR('user', 16, 1)\n"
               "SELECT @@TRANCOUNT\nROLLBACK\nSET XACT_ABORT OFF",
         expect=[("error", 50000, 3), ("rows", [(1,)])]),
    # SAVE TRANSACTION / ROLLBACK TRANSACTION savepoint (T-SQL SAVE
    # TRANSACTION): only the work after the savepoint is undone and
    # @@TRANCOUNT stays.
    dict(name="rollback to a savepoint keeps the earlier work",
         batch="BEGIN TRAN\nINSERT INTO t VALUES (1, N'a')\nSAVE TRAN s1\n"
               "INSERT INTO t VALUES (2, N'b')\nROLLBACK TRAN s1\n"
               "SELECT @@TRANCOUNT\nCOMMIT\nSELECT id FROM t",
         expect=[("rows", [(1,)]), ("rows", [(1,)])]),
    dict(name="a savepoint before the first write undoes every write",
         batch="BEGIN TRAN\nSAVE TRANSACTION s0\nINSERT INTO t VALUES (1, N'a')\n"
               "ROLLBACK TRANSACTION s0\nINSERT INTO t VALUES (2, N'b')\nCOMMIT\n"
               "SELECT id FROM t",
         expect=[("rows", [(2,)])]),
    dict(name="an unknown savepoint is refused",
         batch="BEGIN TRAN\nROLLBACK TRAN nosuch\nSELECT @@TRANCOUNT\nROLLBACK",
         expect=[("error", 6401, 2), ("rows", [(1,)])]),
    dict(name="SAVE TRAN outside a transaction is refused",
         batch="SAVE TRAN s1\nSELECT 1",
         expect=[("error", 628, 1), ("rows", [(1,)])]),
    # TRY ... CATCH: the error is not sent; CATCH runs with ERROR_NUMBER()
    # and ERROR_MESSAGE() (T-SQL TRY...CATCH).
    dict(name="CATCH rolls back a failed transaction",
         batch="BEGIN TRY\n BEGIN TRAN\n INSERT INTO t VALUES (1, N'a')\n"
               " INSERT INTO t VALUES (1, N'b')\n COMMIT\nEND TRY\nBEGIN CATCH\n"
               " IF @@TRANCOUNT > 0 ROLLBACK\n SELECT ERROR_NUMBER(), ERROR_LINE()\n"
               "END CATCH\nSELECT COUNT(*) FROM t",
         expect=[("rows", [(2627, 4)]), ("rows", [(0,)])]),
    dict(name="THROW in CATCH raises the caught error again",
         batch="BEGIN TRY\n RAISERROR('inner', 16, 1)\nEND TRY\nBEGIN CATCH\n"
               " SELECT ERROR_MESSAGE();\n THROW;\nEND CATCH\nSELECT 2",
         expect=[("rows", [("inner",)]), ("error", 50000, None)]),
    # sp_executesql runs in a scope of its own: the batch's variables stay,
    # an OUTPUT argument sets the batch's variable (T-SQL sp_executesql).
    dict(name="EXEC sp_executesql keeps the batch's variables",
         batch="DECLARE @x int = 7\nDECLARE @n int\n"
               "EXEC sp_executesql N'SET @o = @i * 6', N'@i int, @o int OUTPUT', "
               "@i = @x, @o = @n OUTPUT\nSELECT @x, @n",
         expect=[("rows", [(7, 42)])]),
    # SQLite's own syntax is not T-SQL.
    dict(name="LIMIT is refused",
         batch="SELECT id FROM t LIMIT 1",
         expect=[("error", 102, 1)]),
    dict(name="typeof is not a built-in function",
         batch="SELECT typeof(1)",
         expect=[("error", 195, 1)]),
    dict(name="0x literals are binary",
         batch="SELECT DATALENGTH(0x0A0B0C), DATALENGTH(0xABC)",
         expect=[("rows", [(3, 2)])]),
]
