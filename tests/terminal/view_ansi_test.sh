# kallobee-view --ansi played by a terminal that is not ours: tmux shows
# each golden bulletin's ANSI file (and that of a bulletin of full rows and
# bright backgrounds, which the goldens lack), converted from code page 437
# to UTF-8,
# with the same characters and colours, cell by cell, as the viewer's own
# screens (--dump). Once all screens at once in a pane of 80 columns and 25
# rows a screen and one more, where nothing scrolls; then each screen alone
# in a pane of 25 rows, where the terminal scrolls after its last line end.
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$VIEW" ] || { echo "FAIL: no kallobee-view beside $KALLOBEE" >&2; exit 1; }
command -v iconv > /dev/null || { echo "FAIL: iconv is not installed (Debian package libc-bin)" >&2; exit 1; }

# cells FILE: the cells of text with SGR colours (a --dump, or capture-pane
# -e), one "glyph fg bg" a line, 80 to a row, in the ANSI.SYS terms a classic
# ANSI file can say: a bright foreground (90 to 97 in the dump) is bold with
# its dark colour, a bright background blink with its dark one, the
# terminal's default colours are light grey on black. A row shorter than 80
# (none, with capture-pane -N) ends in default blanks. The dump's separator
# lines are no rows.
cells() {
    perl -CSD -e '
        my ($fg, $bg, $bold, $blink) = (7, 0, 0, 0);
        while (my $line = <STDIN>) {
            chomp $line;
            next if $line =~ /^-- screen [0-9]+: (pause|end) --$/;
            my $x = 0;
            while (length $line) {
                if ($line =~ s/^\e\[([0-9;]*)m//) {
                    my @p = split /;/, $1;
                    @p = (0) unless @p;
                    for my $n (@p) {
                        if ($n == 0) { ($fg, $bg, $bold, $blink) = (7, 0, 0, 0) }
                        elsif ($n == 1) { $bold = 1 }
                        elsif ($n == 5) { $blink = 1 }
                        elsif ($n == 22) { $bold = 0 }
                        elsif ($n == 25) { $blink = 0 }
                        elsif ($n >= 30 && $n <= 37) { $fg = $n - 30 }
                        elsif ($n == 39) { $fg = 7 }
                        elsif ($n >= 40 && $n <= 47) { $bg = $n - 40 }
                        elsif ($n == 49) { $bg = 0 }
                        elsif ($n >= 90 && $n <= 97) { $fg = $n - 90 + 8 }
                        elsif ($n >= 100 && $n <= 107) { $bg = $n - 100 + 8 }
                        else { die "an SGR parameter of its own: $n\n" }
                    }
                    next;
                }
                die "another escape sequence: $line\n" if $line =~ /^\e/;
                my $c = substr($line, 0, 1, "");
                print "$c ", ($bold ? $fg | 8 : $fg), " ", ($blink ? $bg | 8 : $bg), "\n";
                $x++;
            }
            die "a row of $x cells\n" if $x > 80;
            print "  7 0\n" for $x + 1 .. 80;
        }
    ' < "$1"
}

# The pane of the session as text with its colours, all its rows.
capture() { T capture-pane -p -e -N -t "$1" -S 0 -E "$(($2 - 1))"; }

# play NAME ROWS FILE: FILE's bytes, converted, in a pane of 80 x ROWS by cat,
# which the pane's terminal gets as they are (no LF made CR LF on the way);
# waits until cat has ended.
play() {
    local utf8=$WORK/$1.utf8
    iconv -f CP437 -t UTF-8 < "$3" > "$utf8" || fail "iconv could not convert $3"
    T new-session -d -s "$1" -x 80 -y "$2" "stty -opost; cat '$utf8'; touch '$WORK/$1.played'; sleep 600"
    local tries=100
    while [ ! -e "$WORK/$1.played" ] && [ "$tries" -gt 0 ]; do
        sleep 0.05
        tries=$((tries - 1))
    done
    [ -e "$WORK/$1.played" ] || fail "cat of $3 did not end"
    [ "$(T display-message -p -t "$1" '#{pane_width}x#{pane_height}')" = "80x$2" ] || fail "the pane is not 80 x $2"
}

# same WHAT EXPECTED GOT: the two cell lists are the same, else the first
# cells that differ, by row and column.
same() {
    cmp -s "$2" "$3" && return 0
    diff "$2" "$3" | perl -ne 'if (/^([0-9]+)[acd,]/) { my $n = $1 - 1; printf "row %d, column %d:\n", $n / 80 + 1, $n % 80 + 1 } print' |
        head -n 12 >&2
    fail "$1: the terminal's cells are not the viewer's (above: the first that differ, viewer's < terminal's >)"
}

# Full rows: coloured, of blanks, and followed by an empty row; a bright
# background; and a second screen whose last row is full (of the blanks the
# console scrolled in), which scrolls nothing when the screen is played alone.
x80=$(printf 'x%.0s' $(seq 80))
{
    printf '@1E@%s\r\n@9C@bright background@07@ on a row of its own\r\n' "$x80"
    printf '@4F@%80s@07@light grey after a full row@PAUSE@\r\n' ''
    printf '@1E@'
    printf '\r\n%.0s' $(seq 20)
    printf '%s' "$x80"
} > "$WORK/FULL.BBS"

for golden in "$GOLDENS"/*.BBS "$WORK/FULL.BBS"; do
    name=$(basename "$golden" .BBS)
    "$VIEW" --without-sauce --ansi "$WORK/$name.ans" "$golden" || fail "kallobee-view --ansi $name.BBS failed"
    "$VIEW" --dump "$golden" > "$WORK/$name.dump" || fail "kallobee-view --dump $name.BBS failed"
    cells "$WORK/$name.dump" > "$WORK/$name.want" || fail "the dump of $name.BBS could not be read"
    screens=$(grep -c '^-- screen ' "$WORK/$name.dump")
    [ "$(wc -l < "$WORK/$name.want")" = $((2000 * screens)) ] || fail "the dump of $name.BBS is not $screens screens"

    # All screens one below the other, and the row the last line end went to.
    rows=$((25 * screens + 1))
    play "$name" "$rows" "$WORK/$name.ans"
    capture "$name" "$rows" > "$WORK/$name.pane"
    cells "$WORK/$name.pane" > "$WORK/$name.got" || fail "the pane of $name could not be read"
    { cat "$WORK/$name.want"; for _ in $(seq 80); do echo "  7 0"; done; } > "$WORK/$name.want1"
    same "$name.BBS, its $screens screens in $rows rows" "$WORK/$name.want1" "$WORK/$name.got"

    # Each screen alone: its bytes are its 25 rows, each ending at its CR LF
    # or, full, after its 80th cell and the reset that follows it.
    perl -e '
        my ($file, $out) = @ARGV;
        open(my $in, "<:raw", $file) or die "$file: $!";
        local $/;
        my $bytes = <$in>;
        my ($rows, $col, $screen, $piece) = (0, 0, 1, "");
        my $put = sub {
            open(my $o, ">:raw", "$out.$screen") or die "$out.$screen: $!";
            print $o $piece;
            ($piece, $rows) = ("", 0);
            $screen++;
        };
        while (length $bytes) {
            if ($bytes =~ s/^(\e\[[0-9;]*m)//) { $piece .= $1; next }
            if ($bytes =~ s/^\r\n//) { $piece .= "\r\n"; $col = 0; $put->() if ++$rows == 25; next }
            $piece .= substr($bytes, 0, 1, "");
            if (++$col == 80) {
                $col = 0;
                $piece .= $1 if $bytes =~ s/^(\e\[0m)//;
                $put->() if ++$rows == 25;
            }
        }
        die "bytes after the last screen\n" if length $piece;
        print $screen - 1, "\n";
    ' "$WORK/$name.ans" "$WORK/$name.screen" > "$WORK/$name.count" || fail "$name.ans could not be cut into screens"
    [ "$(cat "$WORK/$name.count")" = "$screens" ] || fail "$name.ans holds $(cat "$WORK/$name.count") screens, not $screens"
    for n in $(seq "$screens"); do
        piece=$WORK/$name.screen.$n
        play "$name-$n" 25 "$piece"
        capture "$name-$n" 25 > "$piece.pane"
        cells "$piece.pane" > "$piece.got" || fail "the pane of $name screen $n could not be read"
        # After a last row that ends in CR LF the terminal scrolled once: the
        # screen's rows 2 to 25 on top, under them a row blank in the colours
        # in force after the reset.
        first=$(((n - 1) * 2000 + 1))
        if [ "$(tail -c 2 "$piece" | od -An -c | tr -d ' ')" = '\r\n' ]; then
            { tail -n +$((first + 80)) "$WORK/$name.want" | head -n 1920; for _ in $(seq 80); do echo "  7 0"; done; } > "$piece.want"
        else
            tail -n +"$first" "$WORK/$name.want" | head -n 2000 > "$piece.want"
        fi
        same "$name.BBS, screen $n alone in 25 rows" "$piece.want" "$piece.got"
        T kill-session -t "$name-$n"
    done
    T kill-session -t "$name"
done
echo "PASS"
