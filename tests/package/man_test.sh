#!/usr/bin/env bash
# The man pages format without a warning from groff, carry the project's
# version, and kallobee.1 describes every option that `kallobee --help` lists.
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
KALLOBEE=$4

command -v groff > /dev/null || fail "groff is not installed (Debian package groff-base)"
for page in "$SRC"/doc/kallobee.1 "$SRC"/doc/kallobee.5 "$SRC"/doc/kallobee-view.1; do
    [ -f "$page" ] || fail "$page is missing"
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z -rLL=78n "$page" 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    head -n 1 "$page" | grep -qF "\"Kallobee $VERSION\"" || fail "$(basename "$page") does not name Kallobee $VERSION: $(head -n 1 "$page")"
done

# Each option of the help, long and short, stands in OPTIONS as groff writes
# it (\- for each hyphen).
page=$SRC/doc/kallobee.1
options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page")
[ -n "$options" ] || fail "kallobee.1 has no OPTIONS section"
help=$("$KALLOBEE" --help) || fail "kallobee --help failed"
listed=$(grep -oE '^ +(-[A-Za-z], )?--[a-z-]+' <<< "$help" | tr -d ' ,')
[ "$(wc -l <<< "$listed")" -ge 5 ] || fail "found too few options in the help: $listed"
for option in $(grep -oE -- '--[a-z-]+' <<< "$listed") $(grep -oE -- '^-[A-Za-z]' <<< "$listed"); do
    groffed=${option//-/\\-}
    grep -qF -- "$groffed" <<< "$options" || fail "kallobee.1 OPTIONS does not describe $option"
done
echo "PASS"
