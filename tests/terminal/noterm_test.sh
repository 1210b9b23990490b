# Without a terminal on standard input and output the setup program refuses,
# after reading the state file: one plain line on standard error, exit status 1.
source "$(dirname "$0")/lib.sh" "$1"

board
want="kallobee: The setup program needs a terminal"

# Neither is a terminal; an empty first argument is setup mode as well.
for arg in none empty; do
    if [ "$arg" = none ]; then
        (cd "$WORK" && "$KALLOBEE" < /dev/null > "$WORK/out" 2> "$WORK/err")
    else
        (cd "$WORK" && "$KALLOBEE" "" < /dev/null > "$WORK/out" 2> "$WORK/err")
    fi
    status=$?
    [ "$status" = 1 ] || fail "($arg) exit status $status, expected 1"
    [ "$(cat "$WORK/err")" = "$want" ] || fail "($arg) standard error holds \"$(cat -A "$WORK/err")\""
    [ "$(wc -l < "$WORK/err")" = 1 ] || fail "($arg) standard error is not one line"
    [ ! -s "$WORK/out" ] || fail "($arg) standard output holds \"$(cat -A "$WORK/out")\""
done
cmp -s "$EXAMPLES/trelko.ini" "$WORK/trelko.ini" || fail "the state file was written"

# Standard input a terminal, standard output a file: still no terminal to draw on.
start_command "env TERM=xterm-256color '$KALLOBEE' > out 2> err"
status=$(exit_status)
[ "$status" = 1 ] || fail "(output to a file) exit status $status, expected 1"
[ "$(cat "$WORK/err")" = "$want" ] || fail "(output to a file) standard error holds \"$(cat -A "$WORK/err")\""
[ ! -s "$WORK/out" ] || fail "(output to a file) standard output holds \"$(cat -A "$WORK/out")\""

# A terminal type that terminfo does not know.
start_command "env TERM=no-such-terminal '$KALLOBEE' 2> err"
status=$(exit_status)
[ "$status" = 1 ] || fail "(unknown terminal) exit status $status, expected 1"
[ "$(cat "$WORK/err")" = "$want" ] || fail "(unknown terminal) standard error holds \"$(cat -A "$WORK/err")\""
screen | grep -qF "normal screen before setup" || fail "(unknown terminal) the screen was cleared"

# The state file is read first: without it, its own error comes, not the terminal's.
rm "$WORK/trelko.ini"
(cd "$WORK" && "$KALLOBEE" < /dev/null > "$WORK/out" 2> "$WORK/err")
status=$?
[ "$status" = 1 ] || fail "(no state file) exit status $status, expected 1"
[ "$(cat "$WORK/err")" = "kallobee: Unable to open the state file 'trelko.ini' in $WORK: No such file or directory; 'kallobee --init' makes one here, or give -C DIR" ] ||
    fail "(no state file) standard error holds \"$(cat -A "$WORK/err")\""
echo "PASS"
