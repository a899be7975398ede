#!/bin/sh
# wine_session.sh WINESERVER WINE...: starts the Wine session that the suite runs in, for the
# prefix that WINEPREFIX names: a wineserver that stays 60 s after its last program, then the
# background processes that wineboot starts, run through the command WINE... .
#
# A server of the prefix may still be up when this runs: the test discovery runs the test
# programs before any test starts, and the wineserver that such a program starts is Debian's
# wrapper, which passes -p0 and so shuts down as the programs end. "wineserver -p60" then exits
# with status 2 and leaves that server in charge, and the suite would run in a session that
# shuts down whenever no program of it runs. So this waits for such a server to exit, and fails
# unless its own server is the one that runs. The server and wineboot's processes outlive this
# script: none of them may hold its output, which the test runner reads to its end.
set -u
server=$1
shift
tries=0
until "$server" -p60 </dev/null >/dev/null 2>&1; do
  status=$?
  tries=$((tries + 1))
  if [ "$status" -ne 2 ] || [ "$tries" -ge 10 ]; then
    echo "wine_session.sh: $server -p60 failed with status $status after $tries tries" >&2
    exit 1
  fi
  "$server" -w </dev/null >/dev/null 2>&1
done
"$@" wineboot </dev/null >/dev/null 2>&1
