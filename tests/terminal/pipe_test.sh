# A generation run whose standard output or standard error is a pipe that no
# one reads any more (a report piped to a program that has ended): a run
# that writes nothing there ends as it would anyway, and one that must say
# something there fails with its own status, not killed by SIGPIPE.
# Every other failed write of standard output still says why.
source "$(dirname "$0")/lib.sh" "$1"

# A log that ends inside a record, right after its header: the run meets
# the end of the log (the console's "End of Log") and writes the bulletin.
board
printf -- '----------------------------------------\r\n12:04 Tilda Brack [20] - Eastmoor, QK at 2400 bps 05/11/93\r\n' \
    > "$WORK/ACTIVITY.LOG"
(cd "$WORK" && closed_stdout "$KALLOBEE" DEMO.CFG < /dev/null 2> "$WORK/err")
status=$?
[ "$status" = 0 ] || fail "(closed standard output) exit status $status, expected 0"
grep -qF "Tilda Brack" "$WORK/LASTCALL.BBS" || fail "(closed standard output) the bulletin was not written"
[ ! -s "$WORK/err" ] || fail "(closed standard output) standard error holds \"$(cat "$WORK/err")\""

# A fatal error says so on standard error; closed, the status stays 1.
rm "$WORK/ACTIVITY.LOG" "$WORK/LASTCALL.BBS"
(cd "$WORK" && closed_stderr "$KALLOBEE" DEMO.CFG < /dev/null > "$WORK/out")
status=$?
[ "$status" = 1 ] || fail "(closed standard error) exit status $status, expected 1"
[ ! -e "$WORK/LASTCALL.BBS" ] || fail "(closed standard error) a bulletin was written"
# The program's own text on a closed standard output: a reader that closed
# the pipe wants no more, so the run fails (status 1) without a word.
for args in "--help" "--version" "--explain DEMO.CFG"; do
    board
    cp "$EXAMPLES/ACTIVITY.LOG" "$WORK/"
    (cd "$WORK" && closed_stdout "$KALLOBEE" $args < /dev/null 2> "$WORK/err")
    status=$?
    [ "$status" = 1 ] || fail "($args to a closed pipe) exit status $status, expected 1"
    [ ! -s "$WORK/err" ] || fail "($args to a closed pipe) standard error holds \"$(cat "$WORK/err")\""
done
(cd "$WORK" && "$KALLOBEE" --help > /dev/full 2> "$WORK/err")
[ "$(cat "$WORK/err")" = "kallobee: Unable to write 'standard output': No space left on device" ] ||
    fail "(--help to a full disk) standard error holds \"$(cat "$WORK/err")\""
echo "PASS"
