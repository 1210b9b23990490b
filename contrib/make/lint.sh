#!/bin/sh
# make lint: clang-tidy 14 with the checks of .clang-tidy over every source
# file of trelko/, tests/, fuzz/ and bench/, and the project's headers they
# include.
#
#   contrib/make/lint.sh BUILD JOBS
#
# clang-tidy reads how each file is compiled from a compile database, which
# only clang's own options suit (GCC's -fno-fat-lto-objects and -Wno-restrict
# are unknown to it). So BUILD is a tree of its own, configured with clang++,
# without link-time optimization and -Werror, and never built; the fuzz
# targets, which exist only in a fuzzing build, come from a second such tree
# in BUILD/fuzzing. Files are checked JOBS at a time. A finding in a header
# is shown once, however many files include it. Any finding, or a source
# file that neither tree compiles, makes the script exit 1.
set -u

build=$1
jobs=$2
tool=clang-tidy-14
command -v "$tool" > /dev/null 2>&1 || {
    echo "$tool is not installed (Debian package clang-tidy-14)"
    exit 1
}
fuzzing=$build/fuzzing
configure() { # tree, then the options that differ
    tree=$1
    shift
    mkdir -p "$tree"
    CXX=clang++ cmake -S . -B "$tree" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKALLOBEE_LTO=OFF -DKALLOBEE_WERROR=OFF \
        "$@" > "$tree/configure.log" 2>&1 || {
        cat "$tree/configure.log"
        echo "Configuring $tree for clang-tidy failed"
        exit 1
    }
}
configure "$build" -DKALLOBEE_TESTS=ON
configure "$fuzzing" -DKALLOBEE_FUZZ=ON -DKALLOBEE_TESTS=OFF

out=$build/tidy
rm -rf "$out"
mkdir -p "$out"
# Each file with the tree that compiles it, as "TREE<TAB>FILE" a line; the
# paths of this tree hold no tab or newline.
list=$out/files.txt
: > "$list"
missing=0
for file in $(find trelko tests fuzz bench -name '*.cpp' | LC_ALL=C sort); do
    case $file in fuzz/*) tree=$fuzzing ;; *) tree=$build ;; esac
    if grep -qF "\"file\": \"$(pwd)/$file\"" "$tree/compile_commands.json"; then
        printf '%s\t%s\n' "$tree" "$file" >> "$list"
    else
        echo "$file: not compiled in $tree, so clang-tidy cannot check it"
        missing=$((missing + 1))
    fi
done
echo "clang-tidy: $(wc -l < "$list") files, $jobs at a time"

# One report a file, and clang-tidy's status, which is not 0 where the file
# does not compile, as its last line.
tr '\t' '\n' < "$list" | xargs -d '\n' -n 2 -P "$jobs" sh -c '
    report=$0/$(printf "%s" "$2" | tr / _).txt
    clang-tidy-14 -p "$1" --quiet "$2" > "$report" 2> "$report.err"
    echo "status $? $2" >> "$report"
' "$out"

# The findings, each with the lines under it (the source, the caret, its
# notes), once each; then what clang-tidy said of a file it could not read.
for report in "$out"/*.txt; do
    [ "$report" = "$list" ] || cat "$report"
done | awk -v out="$out" '
    /^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { seen = ($0 in shown); shown[$0] = 1; if (!seen) n++ }
    /^status [0-9]+ / {
        if ($2 != 0) { failed[$3] = 1; failures++ }
        seen = 1
        next
    }
    !seen { print }
    END {
        for (file in failed) {
            print file ": clang-tidy failed:"
            name = file
            gsub("/", "_", name)
            report = out "/" name ".txt.err"
            while ((getline line < report) > 0) print line
        }
        print "#", n + 0, failures + 0
    }
' > "$out/findings.log"
sed '$d' "$out/findings.log"
set -- $(tail -n 1 "$out/findings.log")
count=$2 failed=$3
if [ "$count" -gt 0 ] || [ "$failed" -gt 0 ] || [ "$missing" -gt 0 ]; then
    echo "clang-tidy: findings $count, files it could not read $failed, files not compiled in its trees $missing"
    exit 1
fi
echo "clang-tidy: no finding"
