/* The floor programs' way to the database: plain ODBC API calls through the
 * driver manager, linked as any C program links it. */
#ifndef ODBC_FLOOR_H
#define ODBC_FLOOR_H

#include <stddef.h>
#include <sql.h>
#include <sqlext.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The connection string for a database of a server: the items that the
 * utility hands to the FreeTDS driver (Driver, Server, Database, UID, PWD,
 * ClientCharset=UTF-8), then BENCH_ODBC_EXTRA from the environment when set
 * (for example "TDS_Version=7.4;"). Returns 0 when it does not fit. */
int floor_string(char *out, size_t size, const char *server, const char *database,
                 const char *user, const char *password);

/* Opens a connection with that string and a login time-out of 15 seconds.
 * On failure prints the driver's diagnostics on standard error and returns
 * 0. */
int floor_connect(SQLHENV env, const char *connect_string, SQLHDBC *dbc);

/* Ends and frees a connection. */
void floor_disconnect(SQLHDBC dbc);

/* Prints the diagnostic records of a handle on standard error. */
void floor_diagnostics(SQLSMALLINT type, SQLHANDLE handle, const char *what);

/* CLOCK_MONOTONIC in nanoseconds, and the process's CPU time (user + system,
 * all threads) in microseconds. */
long long floor_now_ns(void);
long long floor_cpu_us(void);

/* A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"). */
long long floor_rss_kb(const char *key);

/* Resets the peak resident size (VmHWM) to the resident size now. */
void floor_reset_peak(void);

/* Sets up a QApplication for the rest of the process (bench_odbc_qt). */
void floor_qt_init(int argc, char **argv);

/* The local time of day in whole milliseconds, the clock of the test
 * server's record. */
long long floor_mark_ms(void);

#ifdef __cplusplus
}
#endif

#endif
