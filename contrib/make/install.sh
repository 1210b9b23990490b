#!/bin/sh
# make install and make uninstall, from the source tree:
#
#   contrib/make/install.sh install PREFIX DESTDIR BUILD JOBS TESTS
#   contrib/make/install.sh uninstall PREFIX DESTDIR
#
# Any path may hold blanks or quotes; PREFIX must be absolute and no path may
# hold a newline (the manifest is one path a line). DESTDIR may be empty.
#
# install builds in BUILD and installs under DESTDIR/PREFIX, then records in
# DESTDIR/PREFIX/share/kallobee/install_manifest.txt, without DESTDIR, every
# file it installed and every directory it made (those end in "/"). A second
# install keeps what the first one's manifest holds and is still there.
# uninstall needs nothing but that manifest: it removes the files, then the
# directories left empty, and the manifest last.
set -eu

nl='
'
say() { printf '%s\n' "$*"; }

# $1 named $2, made absolute without following links; refused (on standard
# error, as this runs in $(...)) when it holds a newline, and for PREFIX when
# it is relative.
checked_path() {
    case $1 in *"$nl"*)
        say "$2 must not hold a newline" >&2
        exit 1
        ;;
    esac
    if [ "$2" = PREFIX ]; then
        case $1 in /*) ;; *)
            say "PREFIX must be an absolute path, not '$1'" >&2
            exit 1
            ;;
        esac
    fi
    realpath -ms -- "$1"
}

mode=$1
prefix=$(checked_path "$2" PREFIX)
destdir=
[ -z "$3" ] || destdir=$(checked_path "$3" DESTDIR)
# The prefix as the start of the paths below it ("" for "/").
base=${prefix%/}
manifest_dir=$base/share/kallobee
manifest=$destdir$manifest_dir/install_manifest.txt

install() {
    build=$(realpath -ms -- "$1")
    jobs=$2 tests=$3
    # Never the layout of the Debian package, even in a tree that make deb
    # configured; optimized at link time as a release is, even in the tree
    # that make check builds without it.
    say "cmake -S . -B '$build' -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=$tests -DKALLOBEE_DEBIAN=OFF -DKALLOBEE_LTO=ON -DCMAKE_INSTALL_PREFIX='$prefix'"
    cmake -S . -B "$build" -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS="$tests" -DKALLOBEE_DEBIAN=OFF -DKALLOBEE_LTO=ON -DCMAKE_INSTALL_PREFIX="$prefix"
    say "cmake --build '$build' --target kallobee kallobee-view -j$jobs"
    cmake --build "$build" --target kallobee kallobee-view -j"$jobs"

    # Which directories the install makes: an install into a scratch root
    # first shows every directory on the way to its files.
    probe=$build/install-probe
    rm -rf "$probe"
    DESTDIR=$probe cmake --install "$build" > /dev/null
    mkdir -p "$probe$manifest_dir"
    made=$( (cd "$probe" && find . -mindepth 1 -type d) | sed 's|^\.||' | while IFS= read -r dir; do
        [ -d "$destdir$dir" ] || say "$dir/"
    done)
    rm -rf "$probe"

    say "DESTDIR='$destdir' cmake --install '$build'"
    DESTDIR=$destdir cmake --install "$build"
    mkdir -p "$destdir$manifest_dir"

    kept=
    if [ -f "$manifest" ]; then
        kept=$(while IFS= read -r line || [ -n "$line" ]; do
            case $line in
                */) [ ! -d "$destdir$line" ] || say "$line" ;;
                /*) [ ! -e "$destdir$line" ] && [ ! -L "$destdir$line" ] || say "$line" ;;
            esac
        done < "$manifest")
    fi
    {
        { cat "$build/install_manifest.txt"; echo; say "$kept"; } | grep -v '/$' | grep . | sort -u
        { say "$made"; say "$kept"; } | grep '/$' | sort -ru
    } > "$manifest.new"
    mv -f -- "$manifest.new" "$manifest"
    say "-- Recorded the install in: $manifest"
}

# Removes each directory named on standard input that is empty, the deepest
# first.
remove_empty_dirs() {
    sort -ru | while IFS= read -r dir; do
        [ ! -d "$destdir$dir" ] || rmdir -- "$destdir$dir" 2> /dev/null || true
    done
}

uninstall() {
    if [ ! -f "$manifest" ]; then
        say "Nothing to uninstall: $manifest, which make install writes, is missing."
        exit 1
    fi
    failed=0 dirs=
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            '') ;;
            */../* | */..) say "Kept '$line' of $manifest: it climbs out with .." ;;
            /*/)
                dirs="$dirs$line$nl"
                ;;
            "$base"/*)
                if [ -e "$destdir$line" ] || [ -L "$destdir$line" ]; then
                    if rm -f -- "$destdir$line"; then say "Removed $destdir$line"; else failed=1; fi
                fi
                ;;
            /*) say "Kept '$line' of $manifest: not under $prefix" ;;
            *) say "Kept '$line' of $manifest: not an absolute path" ;;
        esac
    done < "$manifest"
    if [ "$failed" = 1 ]; then
        say "Kept $manifest: some of its files could not be removed"
        exit 1
    fi
    printf '%s' "$dirs" | remove_empty_dirs
    rm -f -- "$manifest"
    say "Removed $manifest"
    # The manifest's own directory, and those above it that the install made.
    printf '%s' "$dirs" | remove_empty_dirs
}

case $mode in
    install) install "$4" "$5" "$6" ;;
    uninstall) uninstall ;;
    *)
        say "usage: $0 install PREFIX DESTDIR BUILD JOBS TESTS | uninstall PREFIX DESTDIR" >&2
        exit 2
        ;;
esac
