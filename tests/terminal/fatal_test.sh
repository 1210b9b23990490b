# When the program ends from inside the setup program, the terminal is given
# back cleanly and what the program wrote meanwhile stands on the normal screen.
source "$(dirname "$0")/lib.sh" "$1"

# The picker finds no file at all: "Search Unsuccessful ..." on standard output.
board
start
wait_menu
rm -f "$WORK"/*
keys Down Down Down Enter
status=$(exit_status)
[ "$status" = 1 ] || fail "(no file) exit status $status, expected 1"
screen | grep -qF "Main Menu" && fail "(no file) the setup screen stayed"
screen | grep -qF "normal screen before setup" || fail "(no file) the normal screen did not come back"
[ "$(row 2)" = "Search Unsuccessful ..." ] || fail "(no file) row 2 reads \"$(row 2)\""
[ "$(row 3)" = "[exit 1]" ] || fail "(no file) row 3 reads \"$(row 3)\""
[ ! -e "$WORK/trelko.ini" ] || fail "(no file) the state file was written"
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
# The configuration named by the state file cannot be opened at the start.
rm -rf "$WORK"/*
printf 'MISSING.CFG\r\n' > "$WORK/trelko.ini"
start
status=$(exit_status)
[ "$status" = 1 ] || fail "(no configuration) exit status $status, expected 1"
[ "$(row 2)" = "kallobee: Unable to open 'MISSING.CFG': No such file or directory" ] || fail "(no configuration) row 2 reads \"$(row 2)\""
[ "$(row 3)" = "[exit 1]" ] || fail "(no configuration) row 3 reads \"$(row 3)\""
printf 'MISSING.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "(no configuration) the state file was written"
echo "PASS"
