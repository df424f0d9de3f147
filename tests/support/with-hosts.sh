#!/bin/sh
# Runs a test with a hosts file of its own: in a private mount namespace, the
# given file stands in for /etc/hosts. Where the system allows no such
# namespace, the test runs as it is (and skips what needs the names).
#   with-hosts.sh HOSTS-FILE COMMAND [ARG...]
hosts=$1
shift
if command -v unshare >/dev/null 2>&1 && unshare -r -m true 2>/dev/null; then
  exec unshare -r -m sh -c 'mount --bind "$0" /etc/hosts 2>/dev/null; exec "$@"' "$hosts" "$@"
fi
exec "$@"
