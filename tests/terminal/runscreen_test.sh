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
# alone (nothing on standard error), and the shell goes on under it.
rm "$WORK/ACTIVITY.LOG"
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$KALLOBEE' DEMO.CFG 2> '$WORK/err'"
status=$(exit_status)
[ "$status" = 1 ] || fail "the run without a log ended with status $status"
[ "$(text 14 1 36)" = "ERROR: Unable to open: ACTIVITY.LOG." ] || fail "row 14 does not hold the error"
expect_cell 14 1 "E 1 0 0"      # red
expect_cell 14 8 "U 7 0 0"      # light grey
expect_cell 14 24 "A 11 0 0"    # the name in yellow
[ "$(row 15)" = "[exit 1]" ] || fail "the cursor was not left under the message"
[ ! -s "$WORK/err" ] || fail "standard error holds: $(cat "$WORK/err")"
echo "PASS"
