/*
 * Builds FreeTDS connection strings, opens and ends ODBC connections with their diagnostics
 * printed, and reads the clocks, CPU time and memory figures that the floor programs report.
 * Callers first build a string with floor_string into a fixed buffer, then pass it to
 * floor_connect on an environment they own, and release each connection with floor_disconnect. The
 * measuring helpers hold no shared state: each call reads the clock or a file under /proc anew.
 */
#include "odbc_floor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* A value as ODBC reads it: in braces when it holds ";" or braces or has
 * blanks at its ends. */
static int append_value(char *out, size_t size, size_t *used, const char *name, const char *value)
{
    size_t len = strlen(value);
    /* An empty value has length 0, so the end checks are skipped; "a;b" as the password becomes
       PWD={a;b};. */
    int braces = strpbrk(value, ";{}") != NULL || (len && (value[0] == ' ' || value[len - 1] == ' '));
    int n = snprintf(out + *used, size - *used, braces ? "%s={%s};" : "%s=%s;", name, value);
    /* snprintf returns the length it needed, so a result of at least the space left means the item
       was cut short; the caller then gets 0 and used stays unchanged. */
    if (n < 0 || (size_t)n >= size - *used)
        return 0;
    *used += (size_t)n;
    return 1;
}

int floor_string(char *out, size_t size, const char *server, const char *database,
                 const char *user, const char *password)
{
    const char *extra = getenv("BENCH_ODBC_EXTRA");
    size_t used = 0;
    int n = snprintf(out, size, "Driver={FreeTDS};");
    if (n < 0 || (size_t)n >= size)
        return 0;
    used = (size_t)n;
    if (!append_value(out, size, &used, "Server", server) || !append_value(out, size, &used, "Database", database)
        || !append_value(out, size, &used, "UID", user) || !append_value(out, size, &used, "PWD", password))
        return 0;
    /* BENCH_ODBC_EXTRA goes in as it stands, without braces, so it must already end with ";" if
       more items are ever appended after it. */
    n = snprintf(out + used, size - used, "ClientCharset=UTF-8;%s", extra ? extra : "");
    return n >= 0 && (size_t)n < size - used;
}

void floor_diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char *what)
{
    SQLCHAR state[6], text[1024];
    SQLINTEGER native;
    SQLSMALLINT len;
    fprintf(stderr, "%s failed\n", what);
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len)); ++i)
        fprintf(stderr, "  %s %s\n", (const char *)state, (const char *)text);
}

int floor_connect(SQLHENV env, const char *connect_string, SQLHDBC *dbc)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, dbc))) {
        floor_diagnostics(SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)");
        return 0;
    }
    SQLSetConnectAttr(*dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)15, 0);
    SQLRETURN rc = SQLDriverConnect(*dbc, NULL, (SQLCHAR *)connect_string, SQL_NTS, NULL, 0, NULL,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        floor_diagnostics(SQL_HANDLE_DBC, *dbc, "SQLDriverConnect");
        /* The failed handle is freed and nulled here, so the caller must not pass it to
           floor_disconnect. */
        SQLFreeHandle(SQL_HANDLE_DBC, *dbc);
        *dbc = SQL_NULL_HDBC;
        return 0;
    }
    return 1;
}

void floor_disconnect(SQLHDBC dbc)
{
    /* The handle is disconnected before it is freed, because ODBC does not free a connection that
       is still open. */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

long long floor_now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long long floor_mark_ms(void)
{
    struct timespec ts;
    struct tm tm;
    clock_gettime(CLOCK_REALTIME, &ts);
    localtime_r(&ts.tv_sec, &tm);
    /* For example, 01:02:03.456 gives ((1*60+2)*60+3)*1000+456 = 3723456. */
    return ((tm.tm_hour * 60LL + tm.tm_min) * 60 + tm.tm_sec) * 1000 + ts.tv_nsec / 1000000;
}

long long floor_cpu_us(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ((long long)ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL + ru.ru_utime.tv_usec
        + ru.ru_stime.tv_usec;
}

long long floor_rss_kb(const char *key)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long long kb = -1;
    size_t n = strlen(key);
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0) {
            /* strtoll skips the spaces after the key and stops at " kB"; a key that is not found
               leaves -1. */
            kb = strtoll(line + n, NULL, 10);
            break;
        }
    fclose(f);
    return kb;
}

void floor_reset_peak(void)
{
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if (!f || fputs("5", f) < 0 || fclose(f) != 0)
        fprintf(stderr, "cannot reset the peak resident size\n");
}
