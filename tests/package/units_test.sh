#!/usr/bin/env bash
# The systemd units as installed (by the install test, under a prefix with a
# blank and one with a % and a $) pass systemd-analyze verify without a
# word: the program they start exists where its escaped name says, the man
# pages they name are there, every key is known. And the service runs as
# the board's user, never as root.
source "$(dirname "$0")/lib.sh" "$@"

if ! command -v systemd-analyze > /dev/null; then
    echo "SKIP: systemd-analyze is not installed (Debian package systemd)"
    exit 77
fi

for prefix in "$SCRATCH/pre fix" "$SCRATCH/odd %i \$HOME"; do
    units=$prefix/lib/systemd/system
    [ -f "$units/kallobee@.service" ] || fail "the install test left no units in $units"
    for unit in kallobee@.service kallobee@.timer kallobee@.path; do
        out=$(MANPATH=$prefix/share/man systemd-analyze verify "$units/$unit" 2>&1)
        status=$?
        [ "$status" = 0 ] && [ -z "$out" ] || fail "systemd-analyze verify $units/$unit (status $status): $out"
    done
done

UNITS="$SCRATCH/pre fix/lib/systemd/system"
service=$UNITS/kallobee@.service
setting() { sed -n "s/^$1=//p" "$service"; }
[ "$(setting Type)" = oneshot ] || fail "the service is not a oneshot run"
user=$(setting User)
[ -n "$user" ] && [ "$user" != root ] && [ "$user" != 0 ] || fail "the service runs as '$user'"
grep -qx 'OnCalendar=.*' "$UNITS/kallobee@.timer" || fail "the timer has no OnCalendar"
grep -qx 'PathChanged=/.*' "$UNITS/kallobee@.path" || fail "the path unit watches no file"

# The service's first step refuses root, whoever User= names in the end: run
# it as systemd would (a literal dollar is $$ there), as this user.
pre=$(setting ExecStartPre | sed 's/\$\$/$/g; s/%i/NIGHTLY/g')
[ -n "$pre" ] || fail "the service has no check before it starts"
eval "$pre" 2> "$SCRATCH/pre.err"
status=$?
if [ "$(id -u)" = 0 ]; then
    [ "$status" = 1 ] || fail "as root, the check before the start gave status $status"
    grep -q "not run as root" "$SCRATCH/pre.err" || fail "as root, the check said: $(cat "$SCRATCH/pre.err")"
else
    [ "$status" = 0 ] || fail "as user $(id -un), the check before the start gave status $status"
fi
echo "PASS"
