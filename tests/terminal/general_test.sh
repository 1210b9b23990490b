# The general setup form and the save dialog on a real terminal: the form's
# focus and edits, Esc back to the menu, Alt-S (Esc s, and M-s) writing the
# configuration file.
source "$(dirname "$0")/lib.sh" "$1"

board
start
wait_menu
keys Enter
wait_for "General Setup Information"
[ "$(text 24 1 50)" = "  ↑↓ to move.  [SPACE] to Toggle.  [ESC] to exit. " ] || fail "row 24 reads \"$(row 24)\""
expect_cell 7 43 "Y 11 0 0"         # field 1 focused, yellow on black
expect_cell 8 43 "Y 14 4 0"         # field 2 light cyan on blue
expect_cell 5 12 "G 11 4 0"         # the title, yellow on blue
expect_cell 7 12 "I 15 4 0"         # a label, white on blue
expect_cell 7 32 ". 7 4 0"          # its leader, light grey on blue

keys Space
wait_for "Include Local Logins.........? NO"
keys Down Space Down
wait_for "Pause at end of bulletin.....? NO"
# A new path, typed in light cyan on black, is kept in lower case.
keys 'C:\Harbor\NEW.LOG'
wait_for 'C:\Harbor\NEW.LOG_'
expect_cell 10 13 "C 14 0 0"
keys Enter
wait_for 'c:\harbor\new.log'
# The number: 95 gives the note and 90, then 33 is taken.
keys Down 9 5 Enter
wait_for "(Maximum: 90)"
keys 3 3 Enter
wait_for "33 (Maximum: 90)"
expect_cell 7 43 "N 11 0 0"         # the focus went back to field 1
keys Escape
wait_gone "General Setup Information"
wait_for "[x] to exit."
expect_cell 6 9 "G 11 0 0"

# Save under a new name with Esc s.
keys Down Down Down Down Enter
wait_for "File Name:"
keys n e w n a m e Enter
wait_for "NEWNAME.CFG"
keys Escape s
wait_gone "File Name:"
[ -f "$WORK/NEWNAME.CFG" ] || fail "Alt-S (Esc s) wrote no NEWNAME.CFG"
lines=$(tr -d '\r' < "$WORK/NEWNAME.CFG" | sed -n '2p;4p;5p;6p' | tr '\n' '|')
[ "$lines" = 'c:\harbor\new.log|NO|NO|33|' ] || fail "NEWNAME.CFG holds \"$lines\" on lines 2, 4, 5 and 6"
[ "$(tr -d '\r' < "$WORK/NEWNAME.CFG" | wc -l)" = 36 ] || fail "NEWNAME.CFG is not 36 lines"

# Save again over it with M-s, after a new title.
keys Enter
wait_for "File Name:"
keys Down 'The Ebb Tide BBS' Enter
wait_for "The Ebb Tide BBS"
wait_cell 11 17 "N 11 0 0"   # the focus back on the file name
keys M-s
wait_gone "File Name:"
[ "$(tr -d '\r' < "$WORK/NEWNAME.CFG" | sed -n 1p)" = "The Ebb Tide BBS" ] || fail "Alt-S (M-s) did not write the new title"

keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status"
printf 'NEWNAME.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""
cmp -s "$EXAMPLES/DEMO.CFG" "$WORK/DEMO.CFG" || fail "DEMO.CFG was changed"
echo "PASS"
