# Ctrl-C, Ctrl-\ and the other signals that end the program: in every mode
# (the run screen, the setup program, the viewer) the terminal is put back
# as it was (the normal screen, the cursor, the colours, the modes), and the
# program ends with the signal's own status. The pane's shell traps SIGINT
# and SIGQUIT so that it goes on after them and shows the status.
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$VIEW" ] || { echo "FAIL: no kallobee-view beside $KALLOBEE" >&2; exit 1; }
TRAPS="ulimit -c 0; trap true INT QUIT"

# given_back WHAT STATUS: the program ended with STATUS, the normal screen
# and the shell's line under it are back (after the shell's word on the
# signal, "Quit" or "Terminated"), in the terminal's own colours, and the
# terminal echoes again.
given_back() {
    local status at
    status=$(exit_status)
    [ "$status" = "$2" ] || fail "($1) exit status $status, expected $2"
    [ "$(row 1)" = "normal screen before setup" ] || fail "($1) the normal screen did not come back"
    at=2
    case $(row 2) in Quit | Terminated) at=3 ;; esac
    [ "$(row $at)" = "[exit $2]" ] || fail "($1) row $at reads \"$(row $at)\""
    expect_colours "$at" 1 "d d 0"
    keys "echo typed-after-$2"
    wait_for "typed-after-$2" 2
}

# end_with SIG: Ctrl-\ for QUIT, Ctrl-C for INT, kill for TERM; `status` is
# then the exit status the signal gives.
end_with() {
    case $1 in
        QUIT) keys 'C-\'; status=131 ;;
        INT) keys C-c; status=130 ;;
        TERM) kill -TERM "$(kallobee_pid)"; status=143 ;;
    esac
}

# The setup program, on Ctrl-\ (SIGQUIT), Ctrl-C (SIGINT) and SIGTERM.
board
for sig in QUIT INT TERM; do
    start_command "$TRAPS; env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE'"
    wait_menu
    end_with "$sig"
    given_back "setup, SIG$sig" "$status"
    cmp -s "$EXAMPLES/trelko.ini" "$WORK/trelko.ini" || fail "(setup, SIG$sig) the state file was written"
done

# The viewer, at a pause, the same way.
for sig in QUIT INT TERM; do
    start_command "$TRAPS; env TERM=xterm-256color LANG=C.UTF-8 '$VIEW' '$GOLDENS/T15.BBS'"
    wait_for "Press any key to continue"
    end_with "$sig"
    given_back "viewer, SIG$sig" "$status"
done

# A run that waits for its log (a named pipe no one writes yet) with its run
# screen begun: Ctrl-C ends it, and what the shell writes next is in the
# terminal's own colours, not in the colours the run screen left set.
board
mkfifo "$WORK/ACTIVITY.LOG"
start_command "$TRAPS; env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' DEMO.CFG"
tries=100
until pid=$(kallobee_pid); do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "(run) kallobee's process was not found"
    sleep 0.05
done
sleep 0.5   # time to draw the run screen's first picture and open the log
keys C-c
wait_for "[exit 130]"
at=$(screen | grep -n -F '[exit 130]' | cut -d: -f1)
col=$(row "$at" | perl -CSD -ne 'print index($_, "[exit 130]") + 1')
expect_colours "$at" "$col" "d d 0"
[ ! -e "$WORK/LASTCALL.BBS" ] || fail "(run) a bulletin was written"
echo "PASS"
