# A terminal that hangs up while SIGHUP is ignored (as under `trap '' HUP`):
# the setup program and the viewer find that no key can come any more and
# end with status 1, instead of looking for keys for ever.
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$VIEW" ] || { echo "FAIL: no kallobee-view beside $KALLOBEE" >&2; exit 1; }

# hang_up WHAT COMMAND READY [ERROR]: runs COMMAND in a session of its own
# with SIGHUP ignored, waits for READY on its screen, then closes the terminal
# under it; the program must end within 5 seconds with status 1, and, when
# ERROR is given, with that line on standard error.
hang_up() {
    local what=$1 pid tries
    rm -f "$WORK/status" "$WORK/stderr"
    STARTS=$((STARTS + 1))
    SESSION=hup$STARTS
    # No shell line after the status: once the terminal is gone, nothing is left running.
    T new-session -d -s "$SESSION" -x 80 -y 25 \
        "cd '$WORK' && trap '' HUP && env TERM=xterm-256color LANG=C.UTF-8 $2 2> '$WORK/stderr'; echo \$? > '$WORK/status'"
    wait_for "$3"
    pid=$(kallobee_pid) || fail "($what) the process was not found"
    T kill-session -t "$SESSION"
    tries=100
    while kill -0 "$pid" 2> /dev/null && [ "$tries" -gt 0 ]; do
        sleep 0.05
        tries=$((tries - 1))
    done
    if kill -0 "$pid" 2> /dev/null; then
        kill -KILL "$pid"
        echo "FAIL: ($what) still running 5 seconds after the terminal hung up" >&2
        exit 1
    fi
    tries=40
    until [ -s "$WORK/status" ] || [ "$tries" -eq 0 ]; do
        sleep 0.05
        tries=$((tries - 1))
    done
    [ "$(cat "$WORK/status" 2> /dev/null)" = 1 ] || {
        echo "FAIL: ($what) ended with status \"$(cat "$WORK/status" 2> /dev/null)\", expected 1" >&2
        exit 1
    }
    if [ $# -ge 4 ] && [ "$(cat "$WORK/stderr")" != "$4" ]; then
        echo "FAIL: ($what) said \"$(cat "$WORK/stderr")\" on standard error, expected \"$4\"" >&2
        exit 1
    fi
}

board
hang_up "setup, main menu" "'$KALLOBEE'" "to exit."
cmp -s "$EXAMPLES/trelko.ini" "$WORK/trelko.ini" || fail "(setup) the state file was written"
hang_up "viewer, at a pause" "'$VIEW' '$GOLDENS/T15.BBS'" "Press any key to continue" \
    "kallobee-view: the terminal hung up or its input ended"
echo "PASS"
