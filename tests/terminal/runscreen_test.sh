# The run screen of a generation run on a real terminal: drawn in place (no
# alternate screen), in its colours, and left standing when the program ends,
# with the cursor under it.
source "$(dirname "$0")/lib.sh" "$1"

board
cp "$EXAMPLES/ACTIVITY.LOG" "$WORK/"
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' DEMO.CFG"
status=$(exit_status)
[ "$status" = 0 ] || fail "the generation run ended with status $status"
[ -s "$WORK/LASTCALL.BBS" ] || fail "no bulletin was written"

[ "$(text 3 8 20)" = "Kallobee v3.1" ] || fail "row 3 does not show the program's name"
[ "$(text 7 8 23)" = "Reading Caller: " ] || fail "row 7 does not show the caller count"
[ "$(text 8 8 42)" = "Writing Caller: 25  (Requested: 25)" ] || fail "row 8 does not show the writing line"
expect_cell 2 6 "┌ 11 4 0"     # the frame: yellow on blue
expect_cell 3 8 "K 11 4 0"
expect_cell 1 1 "▓ 8 0 0"      # the dark shade field
# The example's 230 accepted records draw 115 bar cells: three passes of 36
# and seven cells of the fourth, light magenta over light red.
[ "$(text 7 24 26)" = "230" ] || fail "the example board no longer has 230 accepted records"
expect_cell 9 8 "▒ 13 0 0"
expect_cell 9 14 "▒ 13 0 0"     # light magenta: DOS 13, the terminal's 13
expect_cell 9 15 "▒ 9 0 0"      # light red: DOS 12 is the terminal's 9
expect_cell 7 8 "R 15 4 0"     # white on blue
# The screen stays; what the shell writes next stands on row 14.
[ "$(row 14)" = "[exit 0]" ] || fail "the cursor was not left on row 14"

# A fatal error stands under the run screen, in its colours, on the terminal
# alone (nothing on standard error), the reason on the row after it, and the
# shell goes on under that.
rm "$WORK/ACTIVITY.LOG"
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' DEMO.CFG 2> '$WORK/err'"
status=$(exit_status)
[ "$status" = 1 ] || fail "the run without a log ended with status $status"
[ "$(text 14 1 36)" = "ERROR: Unable to open: ACTIVITY.LOG." ] || fail "row 14 does not hold the error"
expect_cell 14 1 "E 1 0 0"      # red
expect_cell 14 8 "U 7 0 0"      # light grey
expect_cell 14 24 "A 11 0 0"    # the name in yellow
[ "$(row 15)" = "No such file or directory." ] || fail "row 15 reads \"$(row 15)\""
expect_cell 15 1 "N 7 0 0"      # light grey
[ "$(row 16)" = "[exit 1]" ] || fail "the cursor was not left under the reason"
[ ! -s "$WORK/err" ] || fail "standard error holds: $(cat "$WORK/err")"

# Asked for -v, the run says its fatal line on standard error too, once the
# run screen is done with: under the reason, where the cursor was left.
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' -v DEMO.CFG"
status=$(exit_status)
[ "$status" = 1 ] || fail "(-v) the run without a log ended with status $status"
[ "$(row 15)" = "No such file or directory." ] || fail "(-v) row 15 reads \"$(row 15)\""
said="kallobee: Unable to open the activity log 'ACTIVITY.LOG' (DEMO.CFG, line 2) in $WORK: No such file or directory"
joined=$(T capture-pane -p -J -t "$SESSION" | sed 's/ *$//')
[ "$(sed -n 16p <<< "$joined")" = "$said" ] || fail "(-v) row 16 on reads \"$(sed -n 16p <<< "$joined")\""
[ "$(sed -n 17p <<< "$joined")" = "[exit 1]" ] || fail "(-v) the line after it reads \"$(sed -n 17p <<< "$joined")\""

# No state file in the directory given with -C: the command that makes one,
# the directory quoted for the shell.
mkdir "$WORK/my board"
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' -C 'my board' DEMO.CFG 2> '$WORK/err'"
status=$(exit_status)
[ "$status" = 1 ] || fail "(no state file) exit status $status"
[ "$(row 14)" = "ERROR: Unable to open: trelko.ini." ] || fail "(no state file) row 14 reads \"$(row 14)\""
[ "$(row 15)" = "No such file or directory.  Run 'kallobee -C 'my board' --init' to make one." ] ||
    fail "(no state file) row 15 reads \"$(row 15)\""
expect_cell 15 29 "R 7 0 0"
[ "$(row 16)" = "[exit 1]" ] || fail "(no state file) the cursor was not left under the reason"
[ ! -s "$WORK/err" ] || fail "(no state file) standard error holds: $(cat "$WORK/err")"

# A name too long for row 14 takes row 15 too; the reason follows on row 16.
long=$(printf 'N%.0s' $(seq 56)).CFG
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' $long"
status=$(exit_status)
[ "$status" = 1 ] || fail "(a long name) exit status $status"
[ "$(row 14)$(row 15)" = "ERROR: Unable to open: $long." ] || fail "(a long name) rows 14 and 15 read \"$(row 14)$(row 15)\""
[ "$(row 16)" = "No such file or directory." ] || fail "(a long name) row 16 reads \"$(row 16)\""
[ "$(row 17)" = "[exit 1]" ] || fail "(a long name) the cursor was not left under the reason"

# Permission denied: root is refused nothing, so the run is another user's,
# of a copy of the program where that user may run it (the build tree may
# be in root's home, which others may not enter).
BIN=$(mktemp -d "${TMPDIR:-/tmp}/kallobee-bin-XXXXXX")
trap 'rm -rf "$BIN"; cleanup' EXIT
cp "$KALLOBEE" "$BIN/kallobee"
chmod 755 "$BIN" "$BIN/kallobee"
if [ "$(id -u)" = 0 ] && setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$BIN/kallobee" 2> /dev/null; then
    chmod 755 "$WORK"
    chmod 0 "$WORK/DEMO.CFG"
    start_command "env TERM=xterm-256color LANG=C.UTF-8 setpriv --reuid=nobody --regid=nogroup --clear-groups '$BIN/kallobee' DEMO.CFG"
    status=$(exit_status)
    [ "$status" = 1 ] || fail "(permission) exit status $status"
    [ "$(row 14)" = "ERROR: Unable to open: DEMO.CFG." ] || fail "(permission) row 14 reads \"$(row 14)\""
    [ "$(row 15)" = "Permission denied." ] || fail "(permission) row 15 reads \"$(row 15)\""
    [ "$(row 16)" = "[exit 1]" ] || fail "(permission) the cursor was not left under the reason"
else
    echo "note: Permission denied not tried: it needs root and setpriv to run the program as nobody" >&2
fi
echo "PASS"
