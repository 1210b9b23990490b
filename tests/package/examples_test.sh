#!/usr/bin/env bash
# The examples of kallobee(1) as installed (by the install test, under a
# prefix with a blank and one with a % and a $) work as printed: the crontab
# line, run as cron runs it (its PATH, its % rule, sh), writes the bulletin;
# the drop-in's ExecStartPost=, split into words as systemd splits them and
# run from /, makes the board's web page from it, and where systemd-analyze
# is there the service with that drop-in passes its verify. The example's
# directories become scratch ones.
source "$(dirname "$0")/lib.sh" "$@"

# The words of a systemd command line, into `words`: blanks part them,
# double quotes hold blanks, a backslash takes the next character as it
# stands, %% is one %. (The drop-in's line uses nothing else.)
systemd_words() {
    local line=$1 word= c i quoted=0 started=0
    words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$c" = '\' ]; then
            i=$((i + 1))
            word+=${line:i:1}
            started=1
        elif ((quoted)); then
            if [ "$c" = '"' ]; then quoted=0; else word+=$c; fi
        elif [ "$c" = '"' ]; then
            quoted=1 started=1
        elif [ "$c" = ' ' ]; then
            ((started)) && words+=("${word//%%/%}")
            word= started=0
        else
            word+=$c started=1
        fi
    done
    ((started)) && words+=("${word//%%/%}")
    return 0
}

for prefix in "$SCRATCH/pre fix" "$SCRATCH/odd %i \$HOME"; do
    page=$prefix/share/man/man1/kallobee.1
    [ -f "$page" ] || fail "the install test left no $page"
    text=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou -rLL=200n "$page") || fail "groff failed on $page"
    work=$SCRATCH/examples
    rm -rf "$work"
    mkdir -p "$work/board" "$work/www"
    cp "$prefix"/share/doc/kallobee/examples/* "$work/board/"
    cp "$work/board/DEMO.CFG" "$work/board/NIGHTLY.CFG"

    # cron: a % not after a backslash would end the command there.
    line=$(grep -E '^ +[0-9]+ [0-9]+ \* \* \* ' <<< "$text") || fail "$page has no crontab line"
    [ "$(wc -l <<< "$line")" = 1 ] || fail "$page has more than one crontab line: $line"
    command=$(sed -E 's/^ +[0-9]+ [0-9]+ \* \* \* +//' <<< "$line")
    if sed 's/\\%//g' <<< "$command" | grep -q %; then fail "the crontab line holds a bare %: $command"; fi
    command=${command//\\%/%}
    grep -qF ' -C /home/harbor/board ' <<< "$command" || fail "the crontab line enters no board: $command"
    command=${command/ -C \/home\/harbor\/board / -C $(printf %q "$work/board") }
    (cd / && env -i PATH=/usr/bin:/bin HOME=/nonexistent sh -c "$command") > "$work/cron.out" 2>&1 ||
        fail "the crontab line ($command) failed: $(cat "$work/cron.out")"
    [ ! -s "$work/cron.out" ] || fail "the crontab line said: $(cat "$work/cron.out")"
    [ -s "$work/board/LASTCALL.BBS" ] || fail "the crontab line wrote no bulletin"

    # The drop-in: from the [Service] line before its ReadWritePaths= to the
    # end of the example, the command's continued lines joined as systemd
    # joins them.
    dropin=$(awk '/^ *ReadWritePaths=\/srv\/www/ { print prev; on = 1 } on && /^ *$/ { exit } on { print } { prev = $0 }' <<< "$text" |
        sed 's/^ *//')
    [ "$(head -n 1 <<< "$dropin")" = "[Service]" ] || fail "the web page's drop-in is not a [Service] one: $dropin"
    post=$(sed -e ':a' -e '/\\$/N; s/\\\n/ /; ta' <<< "$dropin" | sed -n 's/^ExecStartPost=//p' | tr -s ' ')
    [ -n "$post" ] || fail "$page has no ExecStartPost= example"
    systemd_words "$post"
    [ "${words[0]}" = "$prefix/bin/kallobee-view" ] || fail "ExecStartPost= runs '${words[0]}', not the installed kallobee-view"
    for i in "${!words[@]}"; do
        words[i]=${words[i]/#\/home\/harbor\/board\//$work/board/}
        words[i]=${words[i]/#\/srv\/www\/harbor\//$work/www/}
    done
    (cd / && env -i PATH=/usr/bin:/bin "${words[@]}") > "$work/post.out" 2>&1 ||
        fail "ExecStartPost= (${words[*]}) failed: $(cat "$work/post.out")"
    pages=$(cd "$work/www" && ls)
    [ "$pages" = lastcall.html ] || fail "ExecStartPost= made '$pages' in the web page's directory"
    grep -qF '<title>Harbor Light BBS</title>' "$work/www/lastcall.html" || fail "the web page lacks the example's title"
    if grep -qi 'press any key' "$work/www/lastcall.html"; then fail "the web page shows the pause prompt"; fi

    # systemd reads the drop-in as the example gives it, and finds the
    # program it names.
    if command -v systemd-analyze > /dev/null; then
        unit=$work/unit/kallobee@.service
        mkdir -p "$work/unit"
        { cat "$prefix/lib/systemd/system/kallobee@.service"; echo; printf '%s\n' "$dropin"; } > "$unit"
        out=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify of the service with the drop-in: $out"
        [ -z "$out" ] || fail "systemd-analyze verify of the service with the drop-in said: $out"
    fi
done
echo "PASS"
