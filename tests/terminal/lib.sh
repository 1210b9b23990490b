# Helpers of the terminal tests: the real kallobee binary in a tmux session of
# its own (a fresh server socket, so that no other session is touched), keys
# sent to it, and its screen read back with its colours.
#
# A test script sources this file with the binary's path as its argument:
#   source "$(dirname "$0")/lib.sh" "$1"

set -u

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "FAIL: give the path of the kallobee binary" >&2
    exit 1
fi
KALLOBEE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
VIEW=$(dirname "$KALLOBEE")/kallobee-view
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
EXAMPLES=$(cd "$HERE/../../examples" && pwd)
GOLDENS=$(cd "$HERE/../fixtures/run/expected" && pwd)

if ! command -v tmux > /dev/null; then
    echo "FAIL: tmux is not installed (Debian package tmux)" >&2
    exit 1
fi

SOCKET="kallobee-test-$$-$RANDOM"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kallobee-term-XXXXXX")
SESSION=
STARTS=0

T() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
    T kill-server > /dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
    rm -rf "$WORK"
}
trap cleanup EXIT

# The board of the examples in the scratch directory: trelko.ini naming DEMO.CFG.
board() { cp "$EXAMPLES/trelko.ini" "$EXAMPLES/DEMO.CFG" "$WORK/"; }

# start [TERM [ENV...]]: runs the setup program in an 80 x 25 session with
# TERM (xterm-256color unless given) and any further VAR=value; when it ends,
# the pane shows "[exit N]" and stays. A marker line stands on the normal
# screen before the program starts.
start() {
    local term=${1:-xterm-256color}
    [ $# -gt 0 ] && shift
    start_command "env TERM=$term LANG=C.UTF-8 $* '$KALLOBEE'"
}

# start_command COMMAND: the same with a command line of its own.
# Each start has a session of its own; the earlier ones stay until the end.
start_command() {
    STARTS=$((STARTS + 1))
    SESSION=kb$STARTS
    T new-session -d -s "$SESSION" -x 80 -y 25 \
        "cd '$WORK' && echo 'normal screen before setup'; $1; echo \"[exit \$?]\"; sleep 600"
}

screen() { T capture-pane -p -t "$SESSION"; }
# paste FILE: its bytes typed into the session at once, as a terminal pastes them.
paste() { T load-buffer "$1" && T paste-buffer -d -t "$SESSION"; }
screen_e() { T capture-pane -p -e -t "$SESSION"; }
keys() { T send-keys -t "$SESSION" "$@"; }
row() { screen | sed -n "${1}p"; }
# text ROW FROM TO: the characters of columns FROM to TO of a row (cut counts bytes).
text() {
    row "$1" | perl -CSD -e 'my ($f, $t) = @ARGV; my $l = <STDIN> // ""; chomp $l; $l .= " " x 200;
                             print substr($l, $f - 1, $t - $f + 1), "\n"' "$2" "$3"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- the screen ---" >&2
    screen >&2 2> /dev/null
    exit 1
}

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
    local text=$1 tries=$(( ${2:-5} * 20 ))
    while [ "$tries" -gt 0 ]; do
        screen 2> /dev/null | grep -qF -- "$text" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    fail "the screen never showed: $text"
}

# wait_text ROW FROM TO VALUE [SECONDS]: until columns FROM to TO of a row read VALUE.
wait_text() {
    local tries=$(( ${5:-5} * 20 )) got
    while [ "$tries" -gt 0 ]; do
        got=$(text "$1" "$2" "$3")
        [ "$got" = "$4" ] && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    fail "row $1, columns $2 to $3 read \"$got\", expected \"$4\""
}

# wait_gone TEXT [SECONDS]: until the screen no longer shows TEXT.
wait_gone() {
    local text=$1 tries=$(( ${2:-5} * 20 ))
    while [ "$tries" -gt 0 ]; do
        screen 2> /dev/null | grep -qF -- "$text" || return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    fail "the screen still shows: $text"
}

# The menu drawn and waiting.
wait_menu() { wait_for "Main Menu"; wait_for "to exit."; }

# cell ROW COL: the character of a cell and its colours as "c fg bg bold",
# read from the escape sequences of capture-pane -e (fg and bg 0 to 15, or
# "d" for the terminal's default colour).
cell() {
    screen_e | perl -CSD -e '
        my ($row, $col) = @ARGV;
        my ($fg, $bg, $bold) = ("d", "d", 0);
        my $y = 0;
        while (my $line = <STDIN>) {
            chomp $line;
            $y++;
            my $x = 0;
            while (length $line) {
                if ($line =~ s/^\e\[([0-9;]*)m//) {
                    my @p = split /;/, $1;
                    @p = (0) unless @p;
                    while (@p) {
                        my $n = shift @p;
                        if ($n == 0) { ($fg, $bg, $bold) = ("d", "d", 0) }
                        elsif ($n == 1) { $bold = 1 }
                        elsif ($n == 22) { $bold = 0 }
                        elsif ($n >= 30 && $n <= 37) { $fg = $n - 30 }
                        elsif ($n == 39) { $fg = "d" }
                        elsif ($n >= 40 && $n <= 47) { $bg = $n - 40 }
                        elsif ($n == 49) { $bg = "d" }
                        elsif ($n >= 90 && $n <= 97) { $fg = $n - 90 + 8 }
                        elsif ($n >= 100 && $n <= 107) { $bg = $n - 100 + 8 }
                        elsif (($n == 38 || $n == 48) && @p >= 2 && $p[0] == 5) {
                            shift @p; my $c = shift @p;
                            if ($n == 38) { $fg = $c } else { $bg = $c }
                        }
                    }
                    next;
                }
                if ($line =~ s/^\e[^a-zA-Z]*[a-zA-Z]//) { next }
                my $c = substr($line, 0, 1, "");
                $x++;
                if ($y == $row && $x == $col) { print "$c $fg $bg $bold\n"; exit 0 }
            }
            if ($y == $row) { print "  $fg $bg $bold\n"; exit 0 }   # past the line end: a blank
        }
        print "? ? ? ?\n";
    ' "$1" "$2"
}

# expect_cell ROW COL "c fg bg bold"
expect_cell() {
    local got
    got=$(cell "$1" "$2")
    [ "$got" = "$3" ] || fail "cell ($2, $1) is \"$got\", expected \"$3\""
}

# wait_cell ROW COL "c fg bg bold" [SECONDS]: until the cell is so. Keys are
# taken in order, so once a key's effect shows, every key before it was taken.
wait_cell() {
    local tries=$(( ${4:-5} * 20 )) got
    while [ "$tries" -gt 0 ]; do
        got=$(cell "$1" "$2")
        [ "$got" = "$3" ] && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    fail "cell ($2, $1) is \"$got\", expected \"$3\""
}

# The colours of a cell without its character: "fg bg bold".
colours() { cell "$1" "$2" | perl -CSD -pe 's/^. //'; }

expect_colours() {
    local got
    got=$(colours "$1" "$2")
    [ "$got" = "$3" ] || fail "cell ($2, $1) has colours \"$got\", expected \"$3\""
}

# wait_bg ROW COL BG [SECONDS]: until a cell has that background (a blank's
# foreground may be the terminal's default, as the terminal erased it).
wait_bg() {
    local tries=$(( ${4:-5} * 20 )) got
    while [ "$tries" -gt 0 ]; do
        got=$(colours "$1" "$2" | cut -d' ' -f2)
        [ "$got" = "$3" ] && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    fail "cell ($2, $1) has background \"$got\", expected \"$3\""
}

# The status the program ended with, once the pane shows it.
exit_status() {
    wait_for "[exit " 5
    screen | sed -n 's/^\[exit \([0-9]*\)\]$/\1/p' | tail -n 1
}

# closed_stdout COMMAND...: runs it with standard output a pipe whose reading
# end is already closed, and SIGPIPE at its default, as a shell starts it.
closed_stdout() {
    perl -e 'pipe(my $r, my $w) or die "pipe: $!"; close $r; open(STDOUT, ">&", $w) or die "dup: $!";
             close $w; $SIG{PIPE} = "DEFAULT"; exec { $ARGV[0] } @ARGV or die "exec: $!"' -- "$@"
}

# closed_stderr COMMAND...: the same for standard error.
closed_stderr() {
    perl -e 'pipe(my $r, my $w) or die "pipe: $!"; close $r; open(STDERR, ">&", $w) or die "dup: $!";
             close $w; $SIG{PIPE} = "DEFAULT"; exec { $ARGV[0] } @ARGV or die "exec: $!"' -- "$@"
}

# The process id of the running kallobee (the pane's shell runs it as a child).
kallobee_pid() {
    local shell
    shell=$(T display-message -p -t "$SESSION" '#{pane_pid}')
    for p in /proc/[0-9]*; do
        [ -r "$p/stat" ] || continue
        local stat
        stat=$(cat "$p/stat" 2> /dev/null) || continue
        local rest=${stat##*) }
        local ppid
        ppid=$(echo "$rest" | cut -d' ' -f2)
        if [ "$ppid" = "$shell" ] && grep -q kallobee "$p/cmdline" 2> /dev/null; then
            basename "$p"
            return 0
        fi
    done
    return 1
}
