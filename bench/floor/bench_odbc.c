/* The floor of the connect road and of the batch: a plain ODBC C program.
 *
 *   bench_odbc connect HOST USER PASSWORD DATABASE
 *       connects to DATABASE, then to master, on one environment, as the
 *       utility's connect road does; prints the time of both connects
 *       (from the environment's allocation to the second connect's return)
 *   bench_odbc batch HOST USER PASSWORD DATABASE COUNT
 *       connects to DATABASE, then builds COUNT statements
 *       "INSERT INTO [T] VALUES (i, N'name i') ;" one a line (CR LF), sends
 *       them as one SQLExecDirect with autocommit off, reads every result and
 *       commits; prints the CPU time of the process from after the connect to
 *       after the commit, and the local time of day after the connect
 *       (mark_ms, so that the runner tells the batch's requests in the test
 *       server's record from the connect's)
 *
 *   bench_odbc reconnect HOST USER PASSWORD DATABASE
 *       connects to DATABASE and to master, then times what the utility's
 *       F9 does: both connections ended and opened again (road_ms)
 *   bench_odbc refused HOST USER PASSWORD DATABASE
 *       one connect to DATABASE with PASSWORD, which the server refuses;
 *       times it to the return of SQLDriverConnect and of its diagnostic
 *       record (refused_ms)
 *
 * The batch also prints peak_growth_kb: the peak resident size at its end
 * less the resident size before the batch text was built.
 *
 * Built twice: bench_odbc, a plain C program, and bench_odbc_qt, the same
 * code in a program linked with Qt Widgets that sets up a QApplication
 * before it starts (floor_qt_init): what being a Qt program costs the
 * same ODBC calls.
 *
 * Figures go to standard output as "bench: KEY=VALUE ..." lines. */
#include "odbc_floor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int usage(void)
{
    fprintf(stderr, "usage: bench_odbc connect|reconnect|refused HOST USER PASSWORD DATABASE\n"
                    "       bench_odbc batch HOST USER PASSWORD DATABASE COUNT\n");
    return 2;
}

static SQLHENV new_env(void)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return SQL_NULL_HENV;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    return env;
}

static int road(char **argv)
{
    char common[1024], master[1024];
    if (!floor_string(common, sizeof common, argv[2], argv[5], argv[3], argv[4])
        || !floor_string(master, sizeof master, argv[2], "master", argv[3], argv[4]))
        return usage();
    long long t0 = floor_now_ns();
    SQLHENV env = new_env();
    SQLHDBC dbc1, dbc2;
    if (!env || !floor_connect(env, common, &dbc1))
        return 1;
    long long t1 = floor_now_ns();
    if (!floor_connect(env, master, &dbc2))
        return 1;
    long long t2 = floor_now_ns();
    printf("bench: road_ms=%.3f common_ms=%.3f master_ms=%.3f\n", (t2 - t0) / 1e6, (t1 - t0) / 1e6,
           (t2 - t1) / 1e6);
    floor_disconnect(dbc2);
    floor_disconnect(dbc1);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

static int reconnect(char **argv)
{
    char common[1024], master[1024];
    if (!floor_string(common, sizeof common, argv[2], argv[5], argv[3], argv[4])
        || !floor_string(master, sizeof master, argv[2], "master", argv[3], argv[4]))
        return usage();
    SQLHENV env = new_env();
    SQLHDBC dbc1, dbc2;
    if (!env || !floor_connect(env, common, &dbc1) || !floor_connect(env, master, &dbc2))
        return 1;
    long long t0 = floor_now_ns();
    floor_disconnect(dbc1);
    if (!floor_connect(env, common, &dbc1))
        return 1;
    floor_disconnect(dbc2);
    if (!floor_connect(env, master, &dbc2))
        return 1;
    long long t1 = floor_now_ns();
    printf("bench: road_ms=%.3f\n", (t1 - t0) / 1e6);
    floor_disconnect(dbc2);
    floor_disconnect(dbc1);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

static int refused(char **argv)
{
    char common[1024];
    if (!floor_string(common, sizeof common, argv[2], argv[5], argv[3], argv[4]))
        return usage();
    long long t0 = floor_now_ns();
    SQLHENV env = new_env();
    SQLHDBC dbc;
    if (!env || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        return 1;
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)15, 0);
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR *)common, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    SQLCHAR state[6], text[1024];
    SQLINTEGER native;
    SQLSMALLINT len;
    int diagnosed = SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &len));
    long long t1 = floor_now_ns();
    if (SQL_SUCCEEDED(rc) || !diagnosed) {
        fprintf(stderr, "bench_odbc: the server did not refuse the login\n");
        return 1;
    }
    printf("bench: refused_ms=%.3f\n", (t1 - t0) / 1e6);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

static int batch(char **argv)
{
    char common[1024];
    long count = strtol(argv[6], NULL, 10);
    if (count < 1 || !floor_string(common, sizeof common, argv[2], argv[5], argv[3], argv[4]))
        return usage();
    SQLHENV env = new_env();
    SQLHDBC dbc;
    if (!env || !floor_connect(env, common, &dbc))
        return 1;

    /* The mark, then a pause past its millisecond: every request of the
     * batch comes later in the server's record than the mark. */
    long long mark = floor_mark_ms();
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
    floor_reset_peak();
    long long rss0 = floor_rss_kb("VmRSS:");
    long long cpu0 = floor_cpu_us(), t0 = floor_now_ns();
    size_t size = (size_t)count * 64 + 1, used = 0;
    char *text = malloc(size);
    if (!text)
        return 1;
    for (long i = 1; i <= count; ++i) {
        int n = snprintf(text + used, size - used, "INSERT INTO [T] VALUES (%ld, N'name %ld') ;\r\n", i, i);
        if (n < 0 || (size_t)n >= size - used)
            return 1;
        used += (size_t)n;
    }
    long long cpu1 = floor_cpu_us();

    SQLHSTMT stmt;
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)text, (SQLINTEGER)used);
    int ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (!ok)
        floor_diagnostics(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    while (ok && (rc = SQLMoreResults(stmt)) != SQL_NO_DATA)
        if (!SQL_SUCCEEDED(rc)) {
            floor_diagnostics(SQL_HANDLE_STMT, stmt, "SQLMoreResults");
            ok = 0;
        }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK))) {
        floor_diagnostics(SQL_HANDLE_DBC, dbc, "SQLEndTran");
        ok = 0;
    }
    long long cpu2 = floor_cpu_us(), t1 = floor_now_ns();
    long long peak = floor_rss_kb("VmHWM:");
    free(text);
    if (!ok)
        return 1;
    printf("bench: cpu_us=%lld cpu_us_per_stmt=%.4f add_cpu_us=%lld exec_cpu_us=%lld batch_ms=%.3f statements=%ld "
           "mark_ms=%lld peak_growth_kb=%lld\n",
           cpu2 - cpu0, (double)(cpu2 - cpu0) / count, cpu1 - cpu0, cpu2 - cpu1, (t1 - t0) / 1e6, count, mark,
           peak - rss0);
    floor_disconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

int main(int argc, char **argv)
{
#ifdef BENCH_QT
    floor_qt_init(argc, argv);
#endif
    if (argc == 6 && strcmp(argv[1], "reconnect") == 0)
        return reconnect(argv);
    if (argc == 6 && strcmp(argv[1], "refused") == 0)
        return refused(argv);
    if (argc == 6 && strcmp(argv[1], "connect") == 0)
        return road(argv);
    if (argc == 7 && strcmp(argv[1], "batch") == 0)
        return batch(argv);
    return usage();
}
