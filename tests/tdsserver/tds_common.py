"""What the test server's modules share: its log, how long a statement waits
for another session's lock in the store, and values as the store keeps them."""

import datetime
import sys
import threading

from tsql import Typed

BUSY_TIMEOUT = 30.0


def plain(value):
    """A value read with a declared type, as SQLite keeps it."""
    if isinstance(value, Typed):
        raw = value.raw
        text = raw.decode("utf-8", "replace") if isinstance(raw, bytes) else raw
        try:
            return int(text)
        except (TypeError, ValueError):
            return text
    return value


_log_lock = threading.Lock()


def log(*args):
    line = " ".join([datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]] +
                    [str(a) for a in args]) + "\n"
    with _log_lock:
        sys.stdout.write(line)
        sys.stdout.flush()
