#!/usr/bin/env bash
# isql (unixODBC with FreeTDS) against the local test server, through an
# odbc.ini/odbcinst.ini of its own: logs in, commits and rolls back.
set -uo pipefail
info=${TDSSERVER_INFO:?run through ctest (fixture tdsserver)}
dir=${1:?working folder}
get() { sed -n "s/^$1=//p" "$info"; }
host=$(get host) port=$(get port) user=$(get user) password=$(get password)
fail() { echo "FAIL: $*"; echo "--- output:"; echo "$out"; exit 1; }

mkdir -p "$dir"
cat >"$dir/odbcinst.ini" <<INI
[FreeTDS]
Description=FreeTDS
Driver=libtdsodbc.so
INI
cat >"$dir/odbc.ini" <<INI
[tdsserver]
Driver=FreeTDS
Server=$host,$port
Database=master
ClientCharset=UTF-8

[tdsserver_timeout]
Driver=FreeTDS
Server=$host,$port
Database=master
Timeout=1
INI
export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini
db="isql_$$_$RANDOM"
run() { printf '%s\n' "$@" | timeout 60 isql -b -v tdsserver "$user" "$password" 2>&1; }

out=$(run "CREATE DATABASE [$db]")
[ -z "$(grep -E '^\[' <<<"$out")" ] || fail "create database"
out=$(run "USE [$db]" \
  "CREATE TABLE [T] ([Id] INT NOT NULL PRIMARY KEY, [Name] NVARCHAR(40))" \
  "BEGIN TRANSACTION" "INSERT INTO [T] VALUES (1, N'kept')" "COMMIT TRANSACTION" \
  "BEGIN TRANSACTION" "INSERT INTO [T] VALUES (2, N'undone')" "ROLLBACK TRANSACTION" \
  "SELECT COUNT(*) AS [N], MAX([Name]) AS [M] FROM [T] WITH (NOLOCK)" \
  "SELECT DB_NAME() AS [D]")
grep -q "Changed database context to '$db'" <<<"$out" || fail "use database"
grep -Eq "^\| *$db *\|" <<<"$out" || fail "table created in the database in use"
grep -Eq '^\| *1 *\| *kept' <<<"$out" || fail "commit kept one row, rollback undid the other"

out=$(run "SELECT * FROM [NoSuchTable]")
grep -q "Invalid object name 'NoSuchTable'" <<<"$out" || fail "error text through isql"

# a query time-out cancels a running batch; the connection goes on working
out=$(printf "WAITFOR DELAY '00:00:05'\nSELECT N'after' AS [A]\n" |
      timeout 60 isql -b -v tdsserver_timeout "$user" "$password" 2>&1)
grep -q "Timeout expired" <<<"$out" || fail "query time-out"
grep -q "| after" <<<"$out" || fail "connection after a cancelled batch"

out=$(printf 'SELECT 1\n' | timeout 60 isql -b -v tdsserver "$user" wrong 2>&1)
grep -q "Login failed for user '$user'" <<<"$out" || fail "wrong password through isql"
run "DROP DATABASE [$db]" >/dev/null
echo "isql: all checks passed"
