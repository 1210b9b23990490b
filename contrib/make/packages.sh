#!/bin/sh
# The Debian packages that a make target needs: those missing are installed,
# so that `make demo` and `make test` on a fresh machine go on by
# themselves.
#
#   contrib/make/packages.sh PACKAGE...
#
# A package counts as there only when dpkg has it installed (one removed but
# not purged, which keeps its configuration files, is missing). The missing
# ones are installed with apt-get, as root or through `sudo -n`: fakeroot's
# root (FAKEROOTKEY set) is no root. Where that cannot be done (not root and
# no `sudo -n`, KALLOBEE_NO_INSTALL=1, apt-get failing) the script says which
# command installs them (as root, or through sudo where there is a sudo) and
# exits 1, and the target stops there. Every script of the project that
# installs packages does it through this one.
set -u
# The names are words, never patterns.
set -f

missing=
for package in "$@"; do
    # A Debian package's name: lower-case letters, digits, + - and ., from a
    # letter or digit on; anything else reaches no apt-get.
    case $package in
        *[!a-z0-9+.-]* | [!a-z0-9]* | '')
            echo "Not a Debian package name: '$package'" >&2
            exit 2
            ;;
    esac
    status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) || status=
    [ "$status" = installed ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0
missing=${missing# }

stop() {
    echo "Missing Debian packages: $missing"
    if command -v sudo > /dev/null 2>&1; then
        echo "Install them with: sudo apt-get install $missing"
    else
        echo "Install them as root with: apt-get install $missing"
    fi
    exit 1
}

case ${KALLOBEE_NO_INSTALL:-} in
    '' | 0) ;;
    *) stop ;;
esac
if [ "$(id -u)" = 0 ] && [ -z "${FAKEROOTKEY:-}" ]; then
    as_root=
elif command -v sudo > /dev/null 2>&1 && sudo -n true > /dev/null 2>&1; then
    as_root="sudo -n"
else
    stop
fi

echo "Installing: $missing"
# $as_root and $missing are split into words on purpose: the names of
# Debian packages hold no blank.
$as_root apt-get update || stop
$as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=120 $missing || stop
for package in $missing; do
    status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) || status=
    [ "$status" = installed ] || stop
done
