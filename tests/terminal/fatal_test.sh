# When the program ends from inside the setup program, the terminal is given
# back cleanly and what the program wrote meanwhile stands on the normal screen;
# a file that cannot be found there does not end it.
source "$(dirname "$0")/lib.sh" "$1"

# The picker finds no file at all (the directory emptied meanwhile): the
# menu comes back with the edits kept and says so on row 24 until the next key.
board
start
wait_menu
keys Enter
wait_for "General Setup Information"
keys Up 4 0 Enter Escape        # 40 callers, not saved
wait_gone "General Setup Information"
rm -f "$WORK"/*
keys Down Down Down Enter
wait_for "Not saved. Alt-S saves, x loads without saving"
keys x
wait_for "ERROR: Search Unsuccessful ..."
[ "$(text 24 1 31)$(text 24 32 70 | tr -d ' ')$(text 24 71 78)" = " ERROR: Search Unsuccessful ...DEMO.CFG" ] ||
    fail "(no file) row 24 reads \"$(row 24)\""
expect_cell 24 2 "E 1 6 0"      # "ERROR: " red on cyan
expect_cell 24 9 "S 0 6 0"      # the text black on cyan
screen | grep -qF "Load Configuration         │" && fail "(no file) the picker's box stayed"
expect_cell 9 9 "L 11 0 0"      # the highlight stays on its entry
keys Down
wait_for "[x] to exit."
screen | grep -qF "Search Unsuccessful" && fail "(no file) the message stayed after the next key"
keys Up Up Up Up Enter           # the general form: the unsaved count is still there
wait_for "General Setup Information"
screen | grep -qE "Number of Callers[^0-9]*40" || fail "(no file) the unsaved count was lost"
keys Escape
wait_gone "General Setup Information"
keys x
wait_for "Not saved. Alt-S saves, x quits without saving"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(no file) exit status $status, expected 1"
printf 'DEMO.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "(no file) the state file was not written"
# The terminal is back in its normal modes: the shell after it echoes what is typed.
keys 'echo typed-after'
wait_for "typed-after" 2

# The state file cannot be written: its error on standard error, after the
# full screen is gone.
board
start
wait_menu
rm "$WORK/trelko.ini"
mkdir "$WORK/trelko.ini"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(state file) exit status $status, expected 1"
screen | grep -qF "Main Menu" && fail "(state file) the setup screen stayed"
[ "$(row 2)" = "kallobee: Unable to open 'trelko.ini': Is a directory" ] || fail "(state file) row 2 reads \"$(row 2)\""
[ "$(row 3)" = "[exit 1]" ] || fail "(state file) row 3 reads \"$(row 3)\""
# The configuration named by the state file exists but cannot be read at the start.
rm -rf "$WORK"/*
printf 'BROKEN.CFG\r\n' > "$WORK/trelko.ini"
mkdir "$WORK/BROKEN.CFG"
start
status=$(exit_status)
[ "$status" = 1 ] || fail "(no configuration) exit status $status, expected 1"
# The line names the file as the state file's line 1 and the directory; it
# wraps onto the rows after row 2, which the pane's capture joins again.
said="kallobee: Unable to open the configuration 'BROKEN.CFG' (trelko.ini, line 1) in $WORK: Is a directory"
joined=$(T capture-pane -p -J -t "$SESSION" | sed 's/ *$//')
[ "$(sed -n 2p <<< "$joined")" = "$said" ] || fail "(no configuration) row 2 on reads \"$(sed -n 2p <<< "$joined")\""
[ "$(sed -n 3p <<< "$joined")" = "[exit 1]" ] || fail "(no configuration) the line after it reads \"$(sed -n 3p <<< "$joined")\""
printf 'BROKEN.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "(no configuration) the state file was written"
echo "PASS"
