# A flood of Esc bytes pasted into the setup program and the viewer: each Esc
# is a key of its own, read without the stack or the memory growing with the
# flood. The programs run with a stack of 1 MB, so that a key reader whose
# stack grew with each Esc would fail at once.
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$VIEW" ] || { echo "FAIL: no kallobee-view beside $KALLOBEE" >&2; exit 1; }
perl -e 'print "\e" x 150000' > "$WORK/esc.bin"
SMALL="ulimit -s 1024; ulimit -c 0"

# The main menu does nothing on Esc: after the flood it still moves and leaves.
board
start_command "$SMALL; env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE'"
wait_menu
paste "$WORK/esc.bin"
keys Down
wait_cell 7 9 "E 11 0 0" 60      # keys are taken in order: the whole flood was read
expect_cell 6 9 "G 0 7 0"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(setup) the setup program ended with status $status"
screen | grep -qF "normal screen before setup" || fail "(setup) the normal screen did not come back"

# An Esc in the flood ends the viewer at its pause, as a lone Esc does. The
# rest of the flood stays in the terminal's input after it; with the
# terminal's echo off, it does not cover the screen.
start_command "$SMALL; stty -echo; env TERM=xterm-256color LANG=C.UTF-8 '$VIEW' '$GOLDENS/T15.BBS'"
wait_for "Press any key to continue"
paste "$WORK/esc.bin"
status=$(exit_status)
[ "$status" = 0 ] || fail "(viewer) kallobee-view ended with status $status"
[ "$(row 1)" = "normal screen before setup" ] || fail "(viewer) the normal screen did not come back"
echo "PASS"
