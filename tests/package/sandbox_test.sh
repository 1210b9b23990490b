#!/usr/bin/env bash
# One run of the installed program (the install test's, under a prefix with
# a blank) in the service's own sandbox, where systemd is the init system:
# systemd-run with every setting of the unit's [Service] section but the
# user, the board and the commands, which become this test's. The run
# writes the bulletin into the board's directory, readable by others; a
# bulletin outside the directories it may write is refused by the file
# system.
source "$(dirname "$0")/lib.sh" "$@"

skip() {
    echo "SKIP: $*"
    exit 77
}
[ -d /run/systemd/system ] || skip "systemd is not the init system here (no /run/systemd/system): no service can be started"
[ "$(id -u)" = 0 ] || skip "starting a system service takes root, and this runs as $(id -un)"
command -v systemd-run > /dev/null || skip "systemd-run is not installed (Debian package systemd)"
id nobody > /dev/null 2>&1 || skip "there is no user nobody to run the service as"

prefix="$SCRATCH/pre fix"
service=$prefix/lib/systemd/system/kallobee@.service
program=$prefix/bin/kallobee
[ -f "$service" ] && [ -x "$program" ] || fail "the install test left no install in $prefix"
setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -x "$program" ||
    skip "user nobody cannot reach $program (a directory above it is closed to others)"

work=$SCRATCH/sandbox
case $work in
    /tmp/* | /var/tmp/*) skip "the scratch tree lies under /tmp or /var/tmp, which the service's PrivateTmp= hides" ;;
esac
rm -rf "$work"
mkdir -p "$work/board" "$work/outside"
cp "$prefix"/share/doc/kallobee/examples/* "$work/board/"
cp "$work/board/DEMO.CFG" "$work/board/NIGHTLY.CFG"
# The same configuration with the bulletin in a directory the run may not
# write, though its user could (a relative path: the field holds 79 bytes).
sed '3s|.*|../outside/LASTCALL.BBS\r|' "$work/board/DEMO.CFG" > "$work/board/OUTSIDE.CFG"
chown -R nobody: "$work/board" "$work/outside"

properties=()
while IFS= read -r line; do
    case $line in
        '' | '#'* | User=* | Environment=* | ExecStart=* | ExecStartPre=* | ReadWritePaths=*) ;;
        *) properties+=(-p "$line") ;;
    esac
done < <(sed -n '/^\[Service\]/,/^\[/p' "$service" | grep -v '^\[')
[ "${#properties[@]}" -ge 20 ] || fail "found too few settings in $service: ${properties[*]}"

run() { # configuration
    systemd-run --wait --pipe --quiet --collect "${properties[@]}" -p User=nobody \
        -p "ReadWritePaths=$work/board" -- "$program" -C "$work/board" -v -- "$1"
}
run NIGHTLY.CFG > "$work/run.out" 2> "$work/run.err" < /dev/null || fail "the sandboxed run failed: $(cat "$work/run.err")"
grep -q "listed in 'LASTCALL.BBS'" "$work/run.err" || fail "the sandboxed run said: $(cat "$work/run.err")"
[ -s "$work/board/LASTCALL.BBS" ] || fail "the sandboxed run wrote no bulletin"
[ "$(stat -c %U "$work/board/LASTCALL.BBS")" = nobody ] || fail "the bulletin is $(stat -c %U "$work/board/LASTCALL.BBS")'s"
(($(stat -c '%#a' "$work/board/LASTCALL.BBS") & 04)) || fail "others may not read the bulletin: mode $(stat -c %a "$work/board/LASTCALL.BBS")"

if run OUTSIDE.CFG > "$work/outside.out" 2> "$work/outside.err" < /dev/null; then
    fail "the sandboxed run wrote a bulletin outside ReadWritePaths="
fi
grep -q "Read-only file system" "$work/outside.err" || fail "the run outside ReadWritePaths= said: $(cat "$work/outside.err")"
[ ! -e "$work/outside/LASTCALL.BBS" ] || fail "a bulletin appeared outside ReadWritePaths="
echo "PASS"
