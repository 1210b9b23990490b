# An idle setup screen sleeps between its looks at the keyboard: over a few
# seconds of waiting it uses almost no processor time, while its clock runs.
source "$(dirname "$0")/lib.sh" "$1"

# cpu_ticks PID: user and system time so far, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat") || fail "no process $1"
    set -- ${stat##*) }
    echo $(( ${12} + ${13} ))
}

# idle_share PID SECONDS: the processor time used meanwhile, in per cent.
idle_share() {
    local hz before after
    hz=$(getconf CLK_TCK)
    before=$(cpu_ticks "$1")
    sleep "$2"
    after=$(cpu_ticks "$1")
    echo $(( (after - before) * 100 / (hz * $2) ))
}

board
start
wait_menu
pid=$(kallobee_pid) || fail "kallobee's process was not found"
clock=$(text 1 55 78)

share=$(idle_share "$pid" 3)
[ "$share" -le 10 ] || fail "the idle main menu used $share% of a processor"
[ "$(text 1 55 78)" != "$clock" ] || fail "the clock stood still while the menu waited"

# A form waits through the kit's key reader.
keys Enter
wait_for "General Setup Information"
share=$(idle_share "$pid" 3)
[ "$share" -le 10 ] || fail "the idle general form used $share% of a processor"

keys Escape
wait_gone "General Setup Information"
keys x
status=$(exit_status)
[ "$status" = 1 ] || fail "the setup program ended with status $status"
echo "PASS"
