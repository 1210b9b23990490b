# The colours on terminals of other kinds: with only 8 colours the bright
# foregrounds are drawn bold; tmux's own terminal type gets the 16 colours.
source "$(dirname "$0")/lib.sh" "$1"

board
start xterm
wait_menu
expect_cell 1 2 "K 0 6 0"           # black on cyan
expect_cell 2 1 "▓ 0 0 1"           # dark grey: black, bold
expect_cell 4 9 "M 3 7 1"           # yellow: brown, bold
expect_cell 6 9 "G 3 0 1"           # the highlight, yellow on black
expect_cell 7 9 "E 0 7 0"           # black on light grey, not bold
expect_cell 24 71 "D 5 6 0"
keys Enter
wait_for "General Setup Information"
expect_cell 7 12 "I 7 4 1"          # white: light grey, bold, on blue
expect_cell 7 32 ". 7 4 0"          # light grey on blue
keys Escape
wait_for "General Information"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(xterm) the setup program ended with status $status"

start tmux-256color
wait_menu
expect_cell 2 1 "▓ 8 0 0"
expect_cell 4 9 "M 11 7 0"
expect_cell 3 7 "┌ 4 7 0"
expect_cell 24 71 "D 5 6 0"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "(tmux-256color) the setup program ended with status $status"
echo "PASS"
