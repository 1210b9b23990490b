# What a new sysop types, into the real program on two terminal types: no key
# lands in a field that was not focused, a name is taken as typed or refused
# out loud, Esc in an edit puts the old text back, and the exclusions typed in
# mixed case and with letters beyond ASCII reject the right records of a real
# run.
source "$(dirname "$0")/lib.sh" "$1"

sep='----------------------------------------'
# One record of the log, CR LF ended; the header line as printf takes it.
record() { printf '%s\r\n'"$1"'\r\n      Read mail\r\n      Logged: 4 min\r\n' "$sep"; }

# Row 24 from column 2 to the name field, trailing blanks cut.
status_line() { text 24 2 66 | sed 's/ *$//'; }

for term in xterm-256color linux; do
    # The focused field's yellow on black: with 8 colours, brown and bold.
    focus="11 0 0"
    [ "$term" = linux ] && focus="3 0 1"
    rm -rf "${WORK:?}"/*
    board
    # An older file's choice in lower case, which Space must still change.
    tr -d '\r' < "$EXAMPLES/DEMO.CFG" | sed '4s/.*/no/' | sed 's/$/\r/' > "$WORK/DEMO.CFG"
    {
        printf 'Activity log of the Saltmarsh board\r\n'
        record '08:00 Tobin Marsh [20] - Kelp Harbor, QX at 2400 bps 04/12/95'
        record '08:10 TOBIN MARSH [20] - Kelp Harbor, QX at 2400 bps 04/12/95'
        record '08:20 H\x86kan \x99lund [20] - Kelp Harbor, QX at 2400 bps 04/12/95'
        record '08:30 Wila Strand [20] - Kelp Harbor, QX at 9600 bps 04/12/95'
        record '08:40 \x8fsa Lind [20] - Kelp Harbor, QX at 9600 bps 04/12/95'
        printf '%s\r\n' "$sep"
    } > "$WORK/activity.log"
    start "$term"
    wait_menu

    # The choices: Space on "no" sets YES; y chooses YES, a and Q ring the
    # bell; the focus stays on the field throughout.
    keys Enter
    wait_for "General Setup Information"
    wait_for "Include Local Logins.........? no"
    keys Space
    wait_for "Include Local Logins.........? YES"
    keys y a Q
    sleep 0.3
    wait_cell 7 43 "Y $focus"
    keys Down n o
    wait_for "Pause at end of bulletin.....? NO "
    sleep 0.3
    wait_cell 8 43 "N $focus"       # o is no word of the pause: the focus stays

    # A log path of 66 characters: the field takes 60 and waits for Enter;
    # the rest never reaches the bulletin path.
    keys Down
    keys -l 'c:\bbs\logs\this\path\runs\on\past\the\sixty\columns\of\its\field'
    wait_for "Enter ends the edit.  [ESC] puts the old text back."
    keys Enter
    wait_gone "Enter ends the edit."
    [ "$(text 12 13 24)" = "LASTCALL.BBS" ] || fail "($term) the bulletin path reads \"$(text 12 13 30)\""
    # Esc in an edit puts the path back; the focus stays on it.
    keys Up
    keys -l 'q:\wrong'
    wait_for 'q:\wrong_'
    keys Escape
    wait_gone 'q:\wrong'
    wait_cell 10 13 "c $focus"
    # The path the run reads.
    keys -l 'ACTIVITY.LOG'
    keys Enter
    wait_for "activity.log"
    # 100 callers: the third digit rings; Enter takes 10 and the focus goes
    # back to the first field, the log path untouched.
    keys Down 1 0 0 Enter
    wait_cell 7 43 "Y $focus"
    [ "$(text 13 43 45)" = "10 " ] || fail "($term) the count reads \"$(text 13 43 50)\""
    # Esc in the count's edit keeps 10, with no note.
    keys Up 9 5 Escape
    wait_cell 13 43 "1 $focus"
    [ "$(text 13 43 58)" = "10              " ] || fail "($term) the count reads \"$(text 13 43 60)\""
    keys Escape
    wait_gone "General Setup Information"

    # The user names: mixed case and code page 437 letters kept as typed; an
    # entry of 27 characters keeps 25 and leaves the next entry alone; Esc in
    # an edit puts the entry back.
    keys Down Enter
    wait_for "Name Excludes"
    keys Enter
    keys -l 'Tobin Marsh'
    keys Enter
    keys -l 'Håkan Ölund'
    keys Enter
    keys -l 'abcdefghijklmnopqrstuvwxyzQ'
    keys Enter
    keys Up Up Up Up Up              # to the last entry
    keys -l 'Åsa Lind'
    keys Enter                       # and on to the first
    keys -l 'zz'
    wait_for "│ zz_"
    keys Escape
    wait_gone "│ zz_"
    wait_cell 7 17 "S $focus"        # entry 1 as it was, still selected
    [ "$(text 8 17 41)" = "Tobin Marsh              " ] || fail "($term) entry 2 reads \"$(text 8 17 41)\""
    [ "$(text 9 17 27)" = "Håkan Ölund" ] || fail "($term) entry 3 reads \"$(text 9 17 41)\""
    keys Escape
    wait_gone "Name Excludes"

    # The save dialog: names refused out loud keep the focus on the name;
    # "weekly.cfg" gives WEEKLY.CFG; the title is kept, accents and all.
    keys Down Down Down Enter
    wait_for "File Name:"
    keys -l 'my-board.cfg'
    keys Enter
    wait_for "A name is 1 to 8 letters or digits; .CFG is added."
    [ "$(status_line)" = "A name is 1 to 8 letters or digits; .CFG is added." ] ||
        fail "($term) row 24 reads \"$(row 24)\""
    keys -l 'abcdefghij'
    wait_gone "A name is 1 to 8"   # the next key put the help text back
    keys Enter
    wait_for "A name is 1 to 8 letters or digits; .CFG is added."
    keys -l 'weekly.cfg'
    keys Enter
    wait_cell 12 17 "T $focus"       # the title focused, as it was
    [ "$(text 12 17 51)" = "The Quiet Harbor BBS - Last Callers" ] || fail "($term) the title reads \"$(text 12 17 72)\""
    # Esc in the title's edit puts it back; in the name's edit too.
    keys -l 'Lost'
    wait_for "Lost_"
    keys Escape
    wait_for "The Quiet Harbor BBS - Last Callers"
    keys Up
    wait_cell 11 17 "W $focus"
    keys -l 'zz'
    wait_for "zz_"
    keys Escape
    wait_gone "zz_"
    wait_for "WEEKLY.CFG"
    wait_cell 11 17 "W $focus"
    keys Down
    keys -l 'Café Zürich BBS'
    keys Enter
    wait_for "Café Zürich BBS"
    keys M-s
    wait_gone "File Name:"
    wait_for "Saved WEEKLY.CFG."
    [ "$(text 24 67 78)" = "  WEEKLY.CFG" ] || fail "($term) row 24 names \"$(text 24 67 78)\""
    keys x
    status=$(exit_status)
    [ "$status" = 1 ] || fail "($term) the setup program ended with status $status"

    printf 'WEEKLY.CFG\r\n' | cmp -s - "$WORK/trelko.ini" || fail "($term) trelko.ini holds \"$(cat -A "$WORK/trelko.ini")\""
    [ -f "$WORK/WEEKLY.CFG" ] || fail "($term) no WEEKLY.CFG"
    want=$(printf 'Caf\x82 Z\x81rich BBS|activity.log|LASTCALL.BBS|YES|NO|10|SYSOP CONSOLE|Tobin Marsh|H\x86kan \x99lund|abcdefghijklmnopqrstuvwxy|||||||||||\x8fsa Lind|')
    got=$(tr -d '\r' < "$WORK/WEEKLY.CFG" | sed -n '1,21p' | tr '\n' '|')
    [ "$got" = "$want" ] || fail "($term) WEEKLY.CFG holds \"$got\""
    cmp -s <(tr -d '\r' < "$EXAMPLES/DEMO.CFG" | sed '4s/.*/no/') <(tr -d '\r' < "$WORK/DEMO.CFG") ||
        fail "($term) DEMO.CFG was changed"

    # The run: the names as excluded are left out, the same name in capitals
    # is listed.
    (cd "$WORK" && "$KALLOBEE" WEEKLY.CFG > /dev/null 2>&1) || fail "($term) the run of WEEKLY.CFG failed"
    LC_ALL=C grep -q 'TOBIN MARSH' "$WORK/LASTCALL.BBS" || fail "($term) TOBIN MARSH is not listed"
    LC_ALL=C grep -q 'Wila Strand' "$WORK/LASTCALL.BBS" || fail "($term) Wila Strand is not listed"
    LC_ALL=C grep -q 'Tobin Marsh' "$WORK/LASTCALL.BBS" && fail "($term) Tobin Marsh is listed"
    LC_ALL=C grep -q "$(printf 'H\x86kan')" "$WORK/LASTCALL.BBS" && fail "($term) Håkan Ölund is listed"
    LC_ALL=C grep -q "$(printf '\x8fsa')" "$WORK/LASTCALL.BBS" && fail "($term) Åsa Lind is listed"
done
echo "PASS"
