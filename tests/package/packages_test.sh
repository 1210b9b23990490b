#!/usr/bin/env bash
# The targets that need Debian packages install the missing ones and go on:
# "Installing: ...", apt-get update once, then one apt-get install, as root
# or through sudo -n; where they cannot (not root and no sudo -n, fakeroot's
# root without sudo, KALLOBEE_NO_INSTALL=1, apt-get failing) they name the
# command and stop with status 1. dpkg, apt-get, sudo, id, cmake and ctest
# are stubs here that record how they were called: nothing is installed.
source "$(dirname "$0")/lib.sh" "$@"

STUBS=$SCRATCH/stubs
rm -rf "$STUBS"
mkdir -p "$STUBS/common" "$STUBS/sudo" "$STUBS/tools"
CALLS=$SCRATCH/calls
DB=$SCRATCH/db
export CALLS DB

# The package database: one "NAME STATUS" a line, the last one of a name
# counting. dpkg-query prints the status as dpkg keeps it; dpkg -s, as the real one does, succeeds for any
# package it knows, also one removed but not purged ("config-files").
cat > "$STUBS/common/dpkg-query" << 'EOF'
#!/bin/bash
found=
while read -r name status; do [ "$name" = "${!#}" ] && found=$status; done < "$DB"
[ -n "$found" ] && { printf '%s' "$found"; exit 0; }
echo "dpkg-query: no packages found matching ${!#}" >&2
exit 1
EOF
cat > "$STUBS/common/dpkg" << 'EOF'
#!/bin/bash
[ "$1" = -s ] || exit 2
while read -r name status; do [ "$name" = "$2" ] && exit 0; done < "$DB"
exit 1
EOF
# apt-get records its arguments, the frontend it was given and whether sudo
# ran it; an install adds its packages to the database unless told to fail.
cat > "$STUBS/common/apt-get" << 'EOF'
#!/bin/bash
echo "apt-get $* [frontend=${DEBIAN_FRONTEND:-} via=${VIA:-direct}]" >> "$CALLS"
[ "${APT_FAILS:-}" = "$1" ] && exit 100
if [ "$1" = install ]; then
    for a in "$@"; do
        case $a in install | -y | --no-install-recommends | -o | DPkg::*) ;; *) echo "$a installed" >> "$DB" ;; esac
    done
fi
exit 0
EOF
cat > "$STUBS/common/id" << 'EOF'
#!/bin/bash
[ "$1" = -u ] && echo "$FAKE_UID"
EOF
for tool in cmake ctest; do
    printf '#!/bin/bash\necho "%s $*" >> "$CALLS"\n' "$tool" > "$STUBS/common/$tool"
done
# sudo -n: with SUDO=works it runs the command, with SUDO=password it wants
# a password it may not ask for.
cat > "$STUBS/sudo/sudo" << 'EOF'
#!/bin/bash
echo "sudo $*" >> "$CALLS"
[ "$1" = -n ] && [ "$SUDO" = works ] || { echo "sudo: a password is required" >&2; exit 1; }
shift
VIA=sudo exec "$@"
EOF
chmod +x "$STUBS"/*/*
for tool in env true; do ln -s "$(type -P "$tool")" "$STUBS/tools/$tool"; done

failures=0
check() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL: $case_name: $1:" >&2
        diff <(echo "$2") <(echo "$3") >&2
        failures=$((failures + 1))
    fi
}

install_line="apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120"
# Through sudo where there is a sudo, else as root.
stopped_sudo="Missing Debian packages: tmux lintian
Install them with: sudo apt-get install tmux lintian"
stopped_root="Missing Debian packages: tmux lintian
Install them as root with: apt-get install tmux lintian"

# name | uid | FAKEROOTKEY | sudo: none, works, password | KALLOBEE_NO_INSTALL |
# apt-get's failing step | the database | status | output | calls (; between)
trim() {
    local s=$1
    s=${s#"${s%%[! ]*}"}
    printf '%s' "${s%"${s##*[! ]}"}"
}
while IFS='|' read -r case_name uid fakeroot sudo no_install apt_fails db status output calls; do
    [ -n "$case_name" ] || continue
    case_name=$(trim "$case_name") uid=$(trim "$uid") fakeroot=$(trim "$fakeroot") sudo=$(trim "$sudo")
    no_install=$(trim "$no_install") apt_fails=$(trim "$apt_fails") output=$(trim "$output")
    printf '%s\n' $db | tr ':' ' ' > "$DB"
    : > "$CALLS"
    path=$STUBS/common:$STUBS/tools
    [ "$sudo" = none ] || path=$STUBS/common:$STUBS/sudo:$STUBS/tools
    actual=$(env -i PATH="$path" CALLS="$CALLS" DB="$DB" FAKE_UID="$uid" SUDO="$sudo" APT_FAILS="$apt_fails" \
        ${fakeroot:+FAKEROOTKEY=$fakeroot} ${no_install:+KALLOBEE_NO_INSTALL=$no_install} \
        /bin/sh "$SRC/contrib/make/packages.sh" cmake tmux lintian 2>&1)
    actual_status=$?
    check "status" "$status" "$actual_status"
    output=${output//\\n/$'\n'}
    if [ "$sudo" = none ]; then stopped=$stopped_root; else stopped=$stopped_sudo; fi
    output=${output//STOPPED/$stopped}
    [ "$output" != INSTALLED ] || output="Installing: tmux lintian"
    check "output" "$output" "$actual"
    check "calls" "$(tr ';' '\n' <<< "$calls" | sed 's/^ *//; s/ *$//' | grep .)" "$(cat "$CALLS")"
done << EOF
all there, nothing asked      |0   |  |none    | |       |cmake:installed tmux:installed lintian:installed|0|                |
root installs                 |0   |  |none    | |       |cmake:installed|0|INSTALLED|apt-get update [frontend= via=direct]; $install_line tmux lintian [frontend=noninteractive via=direct]
root, sudo there but not used |0   |  |works   | |       |cmake:installed|0|INSTALLED|apt-get update [frontend= via=direct]; $install_line tmux lintian [frontend=noninteractive via=direct]
removed, not purged, is missing|0  |  |none    | |       |cmake:installed tmux:config-files lintian:not-installed|0|INSTALLED|apt-get update [frontend= via=direct]; $install_line tmux lintian [frontend=noninteractive via=direct]
a user through sudo -n        |1000|  |works   | |       |cmake:installed|0|INSTALLED|sudo -n true; sudo -n apt-get update; apt-get update [frontend= via=sudo]; sudo -n env DEBIAN_FRONTEND=noninteractive $install_line tmux lintian; $install_line tmux lintian [frontend=noninteractive via=sudo]
fakeroot is no root           |0   |k1|works   | |       |cmake:installed|0|INSTALLED|sudo -n true; sudo -n apt-get update; apt-get update [frontend= via=sudo]; sudo -n env DEBIAN_FRONTEND=noninteractive $install_line tmux lintian; $install_line tmux lintian [frontend=noninteractive via=sudo]
fakeroot without sudo stops   |0   |k1|none    | |       |cmake:installed|1|STOPPED|
a user without sudo stops     |1000|  |none    | |       |cmake:installed|1|STOPPED|
sudo asking a password stops  |1000|  |password| |       |cmake:installed|1|STOPPED|sudo -n true
KALLOBEE_NO_INSTALL=1 stops   |0   |  |none    |1|       |cmake:installed|1|STOPPED|
KALLOBEE_NO_INSTALL=0 installs|0   |  |none    |0|       |cmake:installed tmux:installed|0|Installing: lintian|apt-get update [frontend= via=direct]; $install_line lintian [frontend=noninteractive via=direct]
apt-get update failing stops  |0   |  |none    | |update |cmake:installed|1|Installing: tmux lintian\nSTOPPED|apt-get update [frontend= via=direct]
apt-get install failing stops |0   |  |none    | |install|cmake:installed|1|Installing: tmux lintian\nSTOPPED|apt-get update [frontend= via=direct]; $install_line tmux lintian [frontend=noninteractive via=direct]
EOF

# Through make: each target asks for its packages first and runs nothing
# before they are there; make test installs its own, systemd among them
# (the units' checks must never be skipped where it could), and goes on.
target_make() { # log, then the command; the database as set, as root
    (cd "$SRC" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u MAKEOVERRIDES -u KALLOBEE_NO_INSTALL -u DEBIAN_FRONTEND \
        PATH="$STUBS/common:$PATH" FAKE_UID=0 "${@:2}") > "$1" 2>&1
}
LOG=$SCRATCH/make.log
while read -r target wanted; do
    case_name="make $target without its packages"
    : > "$DB"
    : > "$CALLS"
    if target_make "$LOG" env KALLOBEE_NO_INSTALL=1 make "$target" BUILD="$SCRATCH/build"; then
        check "status" "1" "0"
        continue
    fi
    line=$(grep '^Missing Debian packages: ' "$LOG") || {
        check "output" "Missing Debian packages: ..." "$(cat "$LOG")"
        continue
    }
    for package in $wanted; do
        case $package in
            !*) ! grep -qw -- "${package#!}" <<< "$line" || check "packages" "no ${package#!}" "$line" ;;
            *) grep -qw -- "$package" <<< "$line" || check "packages" "$package among them" "$line" ;;
        esac
    done
    check "calls" "" "$(cat "$CALLS")"
    [ "$target" != test ] || test_packages=${line#Missing Debian packages: }
done << 'TARGETS'
demo      cmake make g++ pkg-config libncurses-dev !libgtest-dev
test      cmake g++ libncurses-dev libgtest-dev tmux lintian groff-base dpkg-dev systemd strace
sanitize  libgtest-dev systemd clang libclang-rt-dev
fuzz      clang libclang-rt-dev
deb       cmake g++ dpkg-dev !libgtest-dev
install   cmake g++ libncurses-dev !libgtest-dev
check     cmake g++ libncurses-dev libgtest-dev tmux !lintian !dpkg-dev !systemd
lint      cmake g++ libncurses-dev libgtest-dev clang clang-tidy-14 !lintian
format    clang-format-14 !cmake !clang-tidy-14
format-check clang-format-14 !cmake !clang-tidy-14
TARGETS

case_name="make test on a fresh machine"
: > "$DB"
: > "$CALLS"
target_make "$LOG" make test BUILD="$SCRATCH/build" JOBS=3 || check "status" 0 "$? $(cat "$LOG")"
packages=$(sed -n 's/^Installing: //p' "$LOG")
grep -qw systemd <<< "$packages" || check "installed" "systemd among them" "$packages"
check "calls" "apt-get update [frontend= via=direct]
$install_line $packages [frontend=noninteractive via=direct]
cmake -S . -B $SCRATCH/build -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=ON -DKALLOBEE_LTO=OFF
cmake --build $SCRATCH/build -j3
ctest --test-dir $SCRATCH/build --output-on-failure --no-tests=error -j3" "$(cat "$CALLS")"

# make check installs fewer packages (none of the package tests'), and runs
# only the unit and terminal tests.
case_name="make check on a fresh machine"
: > "$DB"
: > "$CALLS"
target_make "$LOG" make check BUILD="$SCRATCH/build" JOBS=3 || check "status" 0 "$? $(cat "$LOG")"
packages=$(sed -n 's/^Installing: //p' "$LOG")
check "installed" "cmake make g++ pkg-config libncurses-dev libgtest-dev tmux ansilove" "$packages"
check "calls" "apt-get update [frontend= via=direct]
$install_line $packages [frontend=noninteractive via=direct]
cmake -S . -B $SCRATCH/build -DKALLOBEE_WERROR=ON -DKALLOBEE_TESTS=ON -DKALLOBEE_LTO=OFF
cmake --build $SCRATCH/build -j3
ctest --test-dir $SCRATCH/build --output-on-failure --no-tests=error -j3 -L ^(unit|terminal)\$" "$(cat "$CALLS")"

# A package removed but not purged keeps its entry in dpkg's database, and
# dpkg -s still succeeds for it.
case_name="make test with GoogleTest removed but not purged"
printf '%s installed\n' $test_packages > "$DB"
echo "libgtest-dev config-files" >> "$DB"
: > "$CALLS"
target_make "$LOG" env KALLOBEE_NO_INSTALL=1 make test BUILD="$SCRATCH/build" && check "status" 1 0
if PATH="$STUBS/common:$PATH" command -v sudo > /dev/null; then how="Install them with: sudo"; else how="Install them as root with:"; fi
check "output" "Missing Debian packages: libgtest-dev
$how apt-get install libgtest-dev" "$(grep -v "^make: " "$LOG")"

# A name that is no Debian package's reaches no apt-get, and is no pattern.
for name in 'lib*' '-y' 'Tmux' 'tmux;id' ''; do
    case_name="the name '$name'"
    : > "$CALLS"
    actual=$(env -i PATH="$STUBS/common:$STUBS/tools" CALLS="$CALLS" DB="$DB" FAKE_UID=0 \
        /bin/sh "$SRC/contrib/make/packages.sh" tmux "$name" 2>&1)
    check "status" 2 "$?"
    check "output" "Not a Debian package name: '$name'" "$actual"
    check "calls" "" "$(cat "$CALLS")"
done

[ "$failures" = 0 ] || fail "$failures of the checks above"
echo "PASS"
