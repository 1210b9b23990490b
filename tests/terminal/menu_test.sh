# The main menu on a real terminal: its text, its colours, the clock in local
# time, the highlight, and leaving through x with the state file written and
# the normal screen back.
source "$(dirname "$0")/lib.sh" "$1"

board
# A fixed offset of its own shows that the clock follows the local time zone.
start xterm-256color "TZ=KBT-5:30"
wait_menu

[ "$(text 1 1 14)" = " Kallobee v3.1" ] || fail "the title bar reads \"$(row 1)\""
# The clock is drawn while the menu waits for its first key, after the menu
# itself has been shown.
tries=100
until clock=$(text 1 55 78) && [ "$clock" != "$(printf '%24s' '')" ] || [ "$tries" -eq 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
done
echo "$clock" | grep -Eq '^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$' ||
    fail "the clock reads \"$clock\""
want=$(TZ=KBT-5:30 date '+%H:%M')
got=$(echo "$clock" | cut -c12-16)
[ "$got" = "$want" ] || [ "$got" = "$(TZ=KBT-5:30 date '+%H:%M')" ] || fail "the clock shows $got, local time is $want"
sleep 1.2
[ "$(text 1 55 78)" != "$clock" ] || fail "the clock stood still at $clock"

[ "$(text 24 71 80)" = "DEMO.CFG  " ] || fail "row 24 reads \"$(row 24)\""
[ "$(text 24 1 45)" = "  ↑↓ to move.  ◄─┘ to select.  [x] to exit.  " ] || fail "row 24 reads \"$(row 24)\""
[ "$(text 4 1 34)" = "▓▓▓▓▓▓│ Main Menu               │░" ] || fail "row 4 reads \"$(row 4)\""
[ "$(text 14 1 36)" = "▓▓▓▓▓▓▓▓░░░░░░░░░░░░░░░░░░░░░░░░░░▓▓" ] || fail "row 14 reads \"$(row 14)\""

# DOS colours in the terminal's numbers: 1 blue is 4, 3 cyan is 6, 6 brown is
# 3, 8 to 15 the bright ones (8 dark grey is 8, 14 yellow is 11).
expect_colours 1 1 "6 6 0"          # the parked cursor's cell, cyan on cyan
expect_cell 1 2 "K 0 6 0"           # title bar, black on cyan
expect_cell 1 55 "$(text 1 55 55) 0 6 0"
expect_cell 2 1 "▓ 8 0 0"           # the shaded field, dark grey
expect_cell 3 7 "┌ 4 7 0"           # the box, blue on light grey
expect_cell 4 9 "M 11 7 0"          # the heading, yellow
expect_cell 5 9 "─ 8 7 0"           # the rule, dark grey
expect_cell 6 9 "G 11 0 0"          # the highlight, yellow on black
expect_cell 7 9 "E 0 7 0"           # an entry, black on light grey
expect_cell 4 34 "░ 8 0 0"          # the shadow
expect_cell 24 3 "↑ 0 6 0"          # help text, black on cyan
[ "$(colours 24 50 | cut -d' ' -f2)" = 6 ] || fail "the status bar is not cyan: $(colours 24 50)"
expect_cell 24 71 "D 5 6 0"         # the name, magenta on cyan

# The arrows move the highlight, with a wrap at both ends.
keys Down
wait_cell 7 9 "E 11 0 0"
expect_cell 6 9 "G 0 7 0"
keys Up Up
wait_cell 11 9 "E 11 0 0"
keys Down
wait_cell 6 9 "G 11 0 0"
# Upper-case X does not leave, Esc does nothing: Down after them still moves.
keys X
keys Escape
keys Down
wait_cell 7 9 "E 11 0 0"

keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status, expected 1"
printf 'DEMO.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""
# The normal screen is back, with what stood there before.
screen | grep -qF "normal screen before setup" || fail "the normal screen did not come back"
screen | grep -qF "Main Menu" && fail "the setup screen stayed on the normal screen"
echo "PASS"
