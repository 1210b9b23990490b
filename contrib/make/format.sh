#!/bin/sh
# make format and make format-check: the style of .clang-format over every
# source file and header of trelko/, tests/, fuzz/ and bench/.
#
#   contrib/make/format.sh apply     rewrites the files that differ from it
#   contrib/make/format.sh check     names them and exits 1, changing nothing
#
# The style is made for clang-format 14: another version formats some lines
# otherwise, so only clang-format-14 is used, and where it is missing the
# script says which clang-format it found and stops.
set -u

tool=clang-format-14
if ! command -v "$tool" > /dev/null 2>&1; then
    if command -v clang-format > /dev/null 2>&1; then
        found="found only $(clang-format --version | head -n 1)"
    else
        found="found no clang-format at all"
    fi
    echo "The style is made for $tool, which is not installed: $found (Debian package clang-format-14)"
    exit 1
fi
version=$("$tool" --version | head -n 1)
case $version in
    *" version 14."*) ;;
    *)
        echo "The style is made for clang-format 14; $tool says: $version"
        exit 1
        ;;
esac

# The paths below the source tree hold no blank (find prints them relative).
files=$(find trelko tests fuzz bench -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort)
case ${1:-} in
    apply)
        "$tool" -i --style=file $files
        ;;
    check)
        differ=0
        for file in $files; do
            if ! "$tool" --style=file --dry-run -Werror "$file" > /dev/null 2>&1; then
                lines=$("$tool" --style=file "$file" | diff "$file" - | grep -c '^<')
                echo "$file: $lines lines differ from the style"
                differ=$((differ + 1))
            fi
        done
        if [ "$differ" -gt 0 ]; then
            echo "$differ files differ from .clang-format's style: make format rewrites them"
            exit 1
        fi
        echo "Every file is in .clang-format's style"
        ;;
    *)
        echo "usage: $0 apply|check" >&2
        exit 2
        ;;
esac
