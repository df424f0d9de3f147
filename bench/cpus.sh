# The CPUs of a benchmark run (sourced): every client on BENCH_CLIENT_CPU
# (default: the last CPU), the test server on BENCH_SERVER_CPU (default: the
# one before it), the X server, the runner and its helpers on
# BENCH_SPARE_CPU (default: the one before that, or the server's on a
# machine of two).
NCPU=$(nproc)
BENCH_CLIENT_CPU=${BENCH_CLIENT_CPU:-$((NCPU - 1))}
BENCH_SERVER_CPU=${BENCH_SERVER_CPU:-$((NCPU > 1 ? NCPU - 2 : 0))}
BENCH_SPARE_CPU=${BENCH_SPARE_CPU:-$((NCPU > 2 ? NCPU - 3 : BENCH_SERVER_CPU))}
export BENCH_CLIENT_CPU BENCH_SERVER_CPU BENCH_SPARE_CPU
