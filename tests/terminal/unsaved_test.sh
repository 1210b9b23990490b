# Leaving the setup program with edits not saved, on a real terminal: x asks
# on row 24 first, one key answers (an arrow, sent as an escape sequence, is
# one key), other keys stay, x quits without saving, Alt-S saves and leaves.
source "$(dirname "$0")/lib.sh" "$1"

question="Not saved. Alt-S saves, x quits without saving, other keys stay."

# Local logins stepped from YES to NO in the general form, not saved.
edit() {
    keys Enter
    wait_for "General Setup Information"
    keys Space
    wait_for "Include Local Logins.........? NO"
    keys Escape
    wait_gone "General Setup Information"
    wait_for "[x] to exit."
}

# A board of its own in the setup program, edited, and x pressed: the question.
ask() {
    rm -f "$WORK"/*
    board
    start
    wait_menu
    edit
    keys x
    wait_for "$question"
}

ask
# 64 characters from column 2: a blank stands before the name field.
[ "$(text 24 1 66)" = " $question " ] || fail "row 24 reads \"$(row 24)\""
[ "$(text 24 67 78)" = "    DEMO.CFG" ] || fail "the name field reads \"$(text 24 67 78)\""
expect_cell 24 2 "N 0 6 0"          # black on cyan, as the help text
expect_cell 24 65 ". 0 6 0"
expect_cell 24 66 "  0 6 0"
expect_cell 24 71 "D 5 6 0"         # the name, magenta on cyan, untouched
expect_cell 6 9 "G 11 0 0"          # the highlight where it was

# Esc stays: the help text comes back, nothing else.
keys Escape
wait_gone "$question"
wait_for "[x] to exit."
[ "$(text 24 1 66 | sed 's/ *$//')" = "  ↑↓ to move.  ◄─┘ to select.  [x] to exit." ] || fail "row 24 reads \"$(row 24)\""
expect_cell 6 9 "G 11 0 0"

# Down as the answer is one key: it stays and does not move the highlight;
# the next Down does.
keys x
wait_for "$question"
keys Down
wait_gone "$question"
expect_cell 6 9 "G 11 0 0"
keys Down
wait_cell 7 9 "E 11 0 0"
expect_cell 6 9 "G 0 7 0"

# x quits without saving; trelko.ini is written as always.
keys x
wait_for "$question"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(x) the setup program ended with status $status, expected 1"
cmp -s "$EXAMPLES/DEMO.CFG" "$WORK/DEMO.CFG" || fail "(x) DEMO.CFG was changed"
printf 'DEMO.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "(x) trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""

# Alt-S saves to the configuration's own file and leaves.
ask
keys M-s
status=$(exit_status)
[ "$status" = 1 ] || fail "(Alt-S) the setup program ended with status $status, expected 1"
[ "$(tr -d '\r' < "$WORK/DEMO.CFG" | sed -n 4p)" = "NO" ] || fail "(Alt-S) DEMO.CFG does not hold the change"
[ "$(tr -d '\r' < "$WORK/DEMO.CFG" | wc -l)" = 36 ] || fail "(Alt-S) DEMO.CFG is not 36 lines"
printf 'DEMO.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "(Alt-S) trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""

# Saved, nothing is asked: x leaves at once.
start
wait_menu
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(no changes) the setup program ended with status $status, expected 1"
echo "PASS"
