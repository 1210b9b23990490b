# kallobee-view on a real terminal: the bulletin full-screen in its colours,
# page by page. Any key goes on at a pause, q or Esc ends, at the end a key
# ends (under a notice that says so, unless the bulletin ends at a pause),
# and the normal screen comes back with the shell under it.
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$VIEW" ] || { echo "FAIL: no kallobee-view beside $KALLOBEE" >&2; exit 1; }
PROMPT="Press any key to continue"
NOTICE="End of bulletin: any key ends."

view() { start_command "env TERM=xterm-256color LANG=C.UTF-8 '$VIEW' '$GOLDENS/$1'"; }

# The normal screen is back, the shell under it, with status $1.
ended() {
    local status
    status=$(exit_status)
    [ "$status" = "$1" ] || fail "kallobee-view ended with status $status, expected $1"
    [ "$(row 1)" = "normal screen before setup" ] || fail "the normal screen did not come back"
    [ "$(row 2)" = "[exit $1]" ] || fail "the shell's line is not under the normal screen's"
}

# 15 callers: the first page whole at the first pause, in its colours.
view T15.BBS
wait_for "$PROMPT"
[ "$(row 2)" = "▓▓░▒▓┌───────────────────────────────────────────────────────────────┐▓▒░▓▓" ] ||
    fail "the top rule reads \"$(row 2)\""
[ "$(text 5 45 52)" = "04/16/93" ] || fail "the first column bar does not show the date of row 1"
[ "$(text 6 8 30)" = "03:39 │ Gus Fenwick (No" ] || fail "the first caller row reads \"$(text 6 8 30)\""
[ "$(text 25 1 25)" = "$PROMPT" ] || fail "the prompt is not on the last row"
expect_cell 1 1 "▓ 8 0 0"          # dark grey
expect_cell 2 3 "░ 4 0 0"          # the border blue on black
expect_cell 2 6 "┌ 10 4 0"         # the box light green on blue
expect_cell 3 32 "L 11 4 0"        # the title yellow on blue
expect_cell 5 8 "O 0 6 0"          # the labels black on cyan
expect_cell 8 58 "* 1 4 0"         # the lost-carrier marker red on blue
expect_cell 18 6 "░ 8 0 0"         # the shadow
expect_cell 20 1 "* 8 0 0"         # the page-end marker
expect_cell 25 1 "P 7 0 0"
# An extended key goes on as well: the second page over the first, the
# prompt taken away and put back at the second pause.
keys Down
wait_text 5 45 52 "07/07/93"
wait_for "$PROMPT"
[ "$(text 6 8 30)" = "17:29 │ Hana Tester (Po" ] || fail "the second page's first row reads \"$(text 6 8 30)\""
[ "$(text 11 1 20)" = "▓▓░▒▓│       │      " ] || fail "row 11 is no filler row"
[ "$(text 21 1 1)" = "*" ] || fail "the second page's marker is not on row 21"
expect_cell 5 57 "│ 10 4 0"         # the first page's column bar stays on the right
# The bulletin ends at that pause: one key more ends the program, and no
# notice came.
screen | grep -qF "$NOTICE" && fail "a bulletin that ends at a pause shows the end notice"
keys x
ended 0

# q and Esc end at a pause.
for key in q Escape; do
    view T15.BBS
    wait_for "$PROMPT"
    keys "$key"
    ended 0
done

# Ten callers: no pause; the end waits for a key with the whole page shown
# and the notice at the start of the last row, black on light grey. Any key
# ends, an extended one as one key.
for key in Enter Down; do
    view T10.BBS
    wait_for "$NOTICE"
    sleep 0.3
    [ "$(text 15 8 12)" = "18:30" ] || fail "the tenth row is not on row 15"
    [ "$(text 25 1 31)" = "$NOTICE " ] || fail "the last row reads \"$(text 25 1 80)\""
    expect_cell 25 1 "E 0 7 0"
    expect_cell 25 30 ". 0 7 0"
    screen | grep -qF "$PROMPT" && fail "the end of the bulletin shows the pause prompt"
    screen | grep -qF "[exit" && fail "kallobee-view did not wait at the end of the bulletin"
    keys "$key"
    ended 0
done

# The notice stands over what the bulletin left on the last row, and only
# over its own 30 columns.
{ printf '\r\n%.0s' $(seq 24); printf '@1E@%s' "$(printf 'Z%.0s' $(seq 50))"; } > "$WORK/ROW25.BBS"
start_command "env TERM=xterm-256color LANG=C.UTF-8 '$VIEW' '$WORK/ROW25.BBS'"
wait_for "$NOTICE"
[ "$(text 25 1 51)" = "${NOTICE}ZZZZZZZZZZZZZZZZZZZZ " ] || fail "the last row reads \"$(text 25 1 80)\""
expect_cell 25 1 "E 0 7 0"
expect_cell 25 31 "Z 11 4 0"  # yellow on blue, as the bulletin set it
expect_cell 25 50 "Z 11 4 0"
keys a
ended 0

# Interrupted, it leaves the terminal as it found it and ends with the
# signal's status (the shell traps SIGINT so that it goes on after it).
start_command "trap true INT; env TERM=xterm-256color LANG=C.UTF-8 '$VIEW' '$GOLDENS/T15.BBS'"
wait_for "$PROMPT"
keys C-c
ended 130
keys 'echo typed-after'
wait_for "typed-after" 2
echo "PASS"
