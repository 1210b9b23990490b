# The terminal's keys as the screens get them: Backspace as 8 whether the
# terminal sends 127 or 8, a lone Esc at once, the arrows, and the other
# cursor and function keys as extended codes that no screen acts on (never an
# Esc followed by letters).
source "$(dirname "$0")/lib.sh" "$1"

board
start
wait_menu

# Flow control is off: Ctrl-S neither freezes the screen until Ctrl-Q nor
# is a key any screen acts on.
keys C-s Down
wait_cell 7 9 "E 11 0 0"
keys Up
wait_cell 6 9 "G 11 0 0"

# The user-name editor closes on Esc and starts an edit on any letter: keys
# that reach it as anything but extended codes would show.
keys Down Enter
wait_for "Name Excludes"
expect_cell 7 17 "S 11 0 0"
for k in F1 F2 F5 F10 F12 Left Right Home End PageUp PageDown IC DC BTab S-F3 C-Left M-Left S-Up M-a M-d M-x M-1 M-O M-[; do
    keys "$k"
done
# Sequences that terminfo does not name, as a terminal sends them.
keys -l $'\e[1;7P' $'\e[99~' $'\eOZ' $'\e[200~'
# The arrows move the selection; once Down shows, the keys before it were taken.
keys Down
wait_bg 8 17 0
wait_bg 8 41 0
screen | grep -qF "Name Excludes" || fail "a cursor or function key closed the editor"
[ "$(text 7 17 41)" = "SYSOP CONSOLE            " ] || fail "a cursor or function key edited entry 1: \"$(text 7 17 41)\""
expect_cell 7 17 "S 0 6 0"
keys Up
wait_cell 7 17 "S 11 0 0"

# Backspace both ways: the terminal's 127 (BSpace) and 8 (C-h).
keys t a b c BSpace
wait_for "│ tab_  "
keys C-h Enter
wait_for "│ ta       "
[ "$(text 7 17 41)" = "ta                       " ] || fail "Backspace did not remove two letters: \"$(text 7 17 41)\""

# A lone Esc closes the editor at once.
sleep 0.3
before=$(date +%s%N)
keys Escape
wait_gone "Name Excludes" 2
after=$(date +%s%N)
ms=$(( (after - before) / 1000000 ))
[ "$ms" -lt 600 ] || fail "Esc took $ms ms to close the editor"
wait_for "[x] to exit."

# The main menu reads the raw codes: Down as 0 and 80 moves, a function key
# moves nothing.
keys F3 Right End Down
wait_cell 8 9 "E 11 0 0"
expect_cell 7 9 "E 0 7 0"

# The edit was not saved: x asks first, and a second x quits without saving.
keys x
wait_for "Not saved. Alt-S saves, x quits without saving"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status"
echo "PASS"
