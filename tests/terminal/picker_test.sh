# The configuration file picker on a real terminal: it lists the files of the
# current directory, loads the one chosen, shows its name on row 24, and the
# state file remembers it.
source "$(dirname "$0")/lib.sh" "$1"

board
tr -d '\r' < "$EXAMPLES/DEMO.CFG" | sed '1s/.*/The Night Owl BBS/' | sed 's/$/\r/' > "$WORK/NIGHTOWL.CFG"
echo "not a configuration" > "$WORK/NOTES.TXT"
start
wait_menu
keys Down Down Down Enter
wait_for "│ Load Configuration         │"
[ "$(text 24 1 44)" = "  ↑↓ to move.  ◄─┘ to select.  [ESC] to exit" ] || fail "row 24 reads \"$(row 24)\""

# The list holds the two configuration files, sorted by name.
list=$(for r in 8 9 10 11; do text "$r" 22 33; done | sed 's/ *$//' | grep -v '^$' | tr '\n' ' ')
[ "$list" = "DEMO.CFG NIGHTOWL.CFG " ] || fail "the picker lists \"$list\""
expect_cell 8 22 "D 11 0 0"
keys Down
wait_cell 9 22 "N 11 0 0"
keys Enter
wait_for "General Information"   # the box that covered it is gone
wait_for "Loaded NIGHTOWL.CFG."
[ "$(text 24 67 80)" = "NIGHTOWL.CFG  " ] || fail "row 24 reads \"$(row 24)\""
expect_cell 24 67 "N 5 6 0"

# The record is the new file's: its title is in the save dialog.
keys Down Enter
wait_for "Save Configuration"
wait_for "The Night Owl BBS"
keys Escape
wait_gone "File Name:"

keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status"
printf 'NIGHTOWL.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""
echo "PASS"
