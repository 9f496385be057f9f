#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: `start DIR` makes one in DIR
# (a new folder) and starts it listening on a Unix socket in DIR alone (no
# TCP port), superuser "dorvane", no password (trust, socket only);
# `stop DIR` stops it and removes DIR; `pause DIR` and `resume DIR` stop and
# start it again with its data (a server going away and coming back). The
# server skips syncing to disk (it is thrown away), unless PG_TEST_DURABLE=1
# (benchmarks that compare it with files that are synced). Run as root, the server runs as the
# postgres account (PostgreSQL refuses to run as root).
set -euo pipefail

action=${1:?usage: pg-test-cluster.sh start|stop DIR}
dir=${2:?usage: pg-test-cluster.sh start|stop DIR}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
  echo "pg-test-cluster: no PostgreSQL server installed (scripts/setup.sh installs postgresql-15)" >&2
  exit 1
fi

options() {
  local o="-k $dir -c listen_addresses= -c max_connections=60"
  if [[ "${PG_TEST_DURABLE:-0}" != 1 ]]; then
    o+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  echo "$o"
}

as_server=()
if [[ $(id -u) -eq 0 ]]; then
  as_server=(runuser -u postgres --)
fi

case "$action" in
  start)
    if [[ -e "$dir/data/postmaster.pid" ]] && "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      exit 0  # already running
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$dir"; fi
    "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U dorvane --auth=trust -E UTF8 --locale=C.UTF-8 -N \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(options)" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    # Clients of other accounts (the tests, run as root) reach the socket.
    chmod 755 "$dir"
    ;;
  pause)
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  resume)
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(options)" start >/dev/null
    ;;
  stop)
    if [[ -d "$dir/data" ]]; then
      "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg-test-cluster.sh start|stop|pause|resume DIR" >&2
    exit 2
    ;;
esac
