# The size of the terminal: a larger one shows the screen at its top left, one
# of 80 x 24 its rows 1 to 24; a smaller one a notice with its size until it
# is large enough again, when the whole screen comes back. A resize is no
# key, and the keys typed while the notice stands are dropped: the focused
# field keeps the focus and its value.
source "$(dirname "$0")/lib.sh" "$1"

board
start
wait_menu
keys Enter
wait_for "General Setup Information"
expect_cell 7 43 "Y 11 0 0"

T resize-window -t "$SESSION" -x 60 -y 20
wait_for "Need 80 x 24; this is 60 x 20."
[ "$(row 1)" = "Need 80 x 24; this is 60 x 20." ] || fail "row 1 reads \"$(row 1)\""
screen | grep -qF "General Setup" && fail "the screen stayed beside the notice"
# Keys while it stands reach no field: Space would step the choice, Escape
# would close the form.
keys Space Down Escape
sleep 0.3

T resize-window -t "$SESSION" -x 70 -y 30
wait_for "Need 80 x 24; this is 70 x 30."
[ "$(row 1)" = "Need 80 x 24; this is 70 x 30." ] || fail "at 70 x 30 row 1 reads \"$(row 1)\""

# 79 x 24 is a column short.
T resize-window -t "$SESSION" -x 79 -y 24
wait_for "Need 80 x 24; this is 79 x 24."
keys Space
sleep 0.3

# 80 x 24 will do: rows 1 to 24 as they stood.
T resize-window -t "$SESSION" -x 80 -y 24
wait_for "General Setup Information"
wait_for "Include Local Logins.........? YES"
[ "$(text 24 71 80)" = "DEMO.CFG  " ] || fail "at 80 x 24 row 24 reads \"$(row 24)\""
[ "$(text 24 2 14)" = " ↑↓ to move. " ] || fail "at 80 x 24 row 24 reads \"$(row 24)\""
expect_cell 7 43 "Y 11 0 0"

T resize-window -t "$SESSION" -x 100 -y 30
wait_for "General Setup Information"
[ "$(text 4 1 10)$(text 4 74 81)" = "▓▓▓▓▓▓│ M┌┐▓▓▓▓▓  " ] || fail "row 4 reads \"$(row 4)\""
[ "$(text 24 71 80)" = "DEMO.CFG  " ] || fail "row 24 reads \"$(row 24)\""
[ "$(text 1 80 100)" = "$(printf '%21s' '')" ] || fail "right of the screen: \"$(text 1 80 100)\""
for r in 26 27 28 29 30; do
    [ -z "$(row $r | tr -d ' ')" ] || fail "row $r under the screen reads \"$(row $r)\""
done
expect_cell 2 1 "▓ 8 0 0"
# The focus stayed on the first field, and the form still takes its keys.
expect_cell 7 43 "Y 11 0 0"
keys Space
wait_for "Include Local Logins.........? NO"

# Back to 80 x 25 exactly, and out.
T resize-window -t "$SESSION" -x 80 -y 25
wait_text 4 74 80 "┐▓▓▓▓▓ "
[ "$(text 4 1 10)" = "▓▓▓▓▓▓│ M┌" ] || fail "row 4 reads \"$(row 4)\""
keys Escape
wait_gone "General Setup Information"
# The toggle was not saved: x asks first, and a second x quits without saving.
keys x
wait_for "Not saved. Alt-S saves, x quits without saving"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status"
echo "PASS"
