#!/usr/bin/env bash
# The systemd units as installed (by the install test, under a prefix with a
# blank and one with a % and a $) pass systemd-analyze verify without a
# word: the program they start exists where its escaped name says, the man
# pages they name are there, every key is known. The service is locked down
# (systemd-analyze security rates it 3.0 at most), may write the board's
# directory that it enters, makes files that the BBS can read, and runs as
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

# The rating needs an instance; at most 3.0 passes --threshold=30.
copy=$SCRATCH/security/kallobee@X.service
rm -rf "$SCRATCH/security"
mkdir -p "$SCRATCH/security"
cp "$service" "$copy"
systemd-analyze security --offline=yes --threshold=30 "$copy" > "$SCRATCH/security.txt" 2>&1
status=$?
exposure=$(grep -o 'Overall exposure level for kallobee@X.service: [0-9.]* [A-Z]*' "$SCRATCH/security.txt")
[ -n "$exposure" ] || { cat "$SCRATCH/security.txt" >&2; fail "systemd-analyze security gave no rating"; }
echo "$exposure"
[ "$status" = 0 ] || { grep '✗' "$SCRATCH/security.txt" >&2; fail "the service is exposed above 3.0: $exposure"; }

setting() { sed -n "s/^$1=//p" "$service"; }
[ "$(setting Type)" = oneshot ] || fail "the service is not a oneshot run"
user=$(setting User)
[ -n "$user" ] && [ "$user" != root ] && [ "$user" != 0 ] || fail "the service runs as '$user'"
[ "$(setting UMask)" = 0022 ] || fail "the service's files are not readable by the BBS: UMask=$(setting UMask)"
[ "$(setting ProtectSystem)" = strict ] || fail "ProtectSystem=$(setting ProtectSystem)"
[ "$(setting ProtectHome)" = read-only ] || fail "ProtectHome=$(setting ProtectHome): a board under /home is not readable"
# systemd does not expand ${KALLOBEE_DIR} in ReadWritePaths=: the board's
# directory stands there as it is.
board=$(setting Environment | sed -n 's/^KALLOBEE_DIR=//p')
[ -n "$board" ] || fail "the service sets no KALLOBEE_DIR"
setting ReadWritePaths | tr ' ' '\n' | grep -qxF -- "$board" || fail "the board $board is not among ReadWritePaths=$(setting ReadWritePaths)"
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
