#!/usr/bin/env bash
# tools/install-packages against stand-ins for dpkg-query, apt-get, sudo and
# id on PATH: nothing is installed for real. Each case gives the user, whether
# sudo -n works, the packages dpkg-query finds missing, the kinds asked for
# and the word of the apt-get call that fails; its standard output, standard
# error, exit status and the commands run through the stand-ins are compared
# whole. NO_APT_GET=1 runs a case on a PATH without apt-get.
#     install_packages_test.sh <source directory>
set -uo pipefail
unset DEBIAN_FRONTEND  # so that the calls show where the script sets it
script="$1/tools/install-packages"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
for pkg; do :; done
case " $STUB_MISSING " in
*" $pkg "*) echo "dpkg-query: no packages found matching $pkg" >&2; exit 1 ;;
esac
echo "install ok installed"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "${DEBIAN_FRONTEND:+DEBIAN_FRONTEND=$DEBIAN_FRONTEND }apt-get $*" >>"$STUB_LOG"
case " $* " in
*" ${STUB_APT_FAILS:-none} "*) exit 100 ;;
esac
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STUB_LOG"
[ "$STUB_SUDO" = works ] || { echo "sudo: a password is required" >&2; exit 1; }
[ "$1" = -n ] && shift
exec "$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && echo "$STUB_UID"
EOF
chmod +x "$stubs"/*
# The stand-ins but apt-get, and the commands the script runs.
mkdir "$stubs/no-apt-get"
for tool in "$stubs"/dpkg-query "$stubs"/sudo "$stubs"/id \
    $(command -v bash env sed awk grep dirname); do
    ln -s "$tool" "$stubs/no-apt-get/"
done

failures=0
# check NAME UID SUDO MISSING KINDS APT_FAILS STATUS STDOUT STDERR CALLS
check() {
    local name=$1 kinds=$5 status=$7 out=$8 err=$9 calls=${10}
    : >"$stubs/log"
    local got_out got_err got_status got_calls
    local path="$stubs:$PATH"
    [ -z "${NO_APT_GET:-}" ] || path="$stubs/no-apt-get"
    # shellcheck disable=SC2086 # the kinds are words of their own
    got_out=$(PATH="$path" STUB_LOG="$stubs/log" STUB_UID=$2 STUB_SUDO=$3 STUB_MISSING=$4 \
        STUB_APT_FAILS=$6 "$script" $kinds 2>"$stubs/err")
    got_status=$?
    got_err=$(cat "$stubs/err")
    got_calls=$(cat "$stubs/log")
    if [ "$got_status" != "$status" ] || [ "$got_out" != "$out" ] || [ "$got_err" != "$err" ] ||
        [ "$got_calls" != "$calls" ]; then
        printf '%s: FAILED\n  status %s (expected %s)\n  stdout:\n%s\n  expected:\n%s\n' \
            "$name" "$got_status" "$status" "$got_out" "$out"
        printf '  stderr:\n%s\n  expected:\n%s\n  calls:\n%s\n  expected:\n%s\n' \
            "$got_err" "$err" "$got_calls" "$calls"
        failures=$((failures + 1))
    else
        echo "$name: ok"
    fi
}

INSTALL="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y"
INSTALLED="DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y"
LOCK_HINT="Where another apt-get (such as an unattended upgrade) held the dpkg lock for more than 5 minutes, \
run the command again once it is done."

check all_there 1000 refused "" "run test" "" 0 "" "" ""
check all_there_as_root 0 works "" "" "" 0 "" "" ""
check test_package_missing_for_run 1000 refused "zsh libgtest-dev" "run" "" 0 "" "" ""

check missing_as_root 0 refused "nlohmann-json3-dev zsh" "run" "" 0 \
"Installing the missing Debian packages: nlohmann-json3-dev
+ apt-get update
+ $INSTALL nlohmann-json3-dev" "" \
"apt-get update
$INSTALLED nlohmann-json3-dev"

# The needed ones first, then the optional ones, each group in the list's order.
check needed_then_optional_with_sudo 1000 works "librsvg2-bin zsh nlohmann-json3-dev libgtest-dev" "run test" "" 0 \
"Installing the missing Debian packages: nlohmann-json3-dev libgtest-dev zsh librsvg2-bin
+ sudo -n apt-get update
+ sudo -n $INSTALL nlohmann-json3-dev libgtest-dev
+ sudo -n $INSTALL zsh librsvg2-bin" "" \
"sudo -n true
sudo -n apt-get update
apt-get update
sudo -n $INSTALL nlohmann-json3-dev libgtest-dev
$INSTALLED nlohmann-json3-dev libgtest-dev
sudo -n $INSTALL zsh librsvg2-bin
$INSTALLED zsh librsvg2-bin"

# make package: emscripten, for the page it builds; not the browser of the page's tests.
check package_as_root 0 refused "emscripten chromium" "run package" "" 0 \
"Installing the missing Debian packages: emscripten
+ apt-get update
+ $INSTALL emscripten" "" \
"apt-get update
$INSTALLED emscripten"

check optional_alone_as_root 0 refused "ninja-build" "run" "" 0 \
"Installing the missing Debian packages: ninja-build
+ apt-get update
+ $INSTALL ninja-build" "" \
"apt-get update
$INSTALLED ninja-build"

check one_missing_without_sudo 1000 refused "nlohmann-json3-dev" "run" "" 1 "" \
"Error: the Debian package nlohmann-json3-dev is missing, and installing it needs root or sudo without a password. As root, run:
    apt-get install nlohmann-json3-dev" \
"sudo -n true"

check missing_without_sudo 1000 refused "cmake nlohmann-json3-dev" "run test" "" 1 "" \
"Error: the Debian packages cmake nlohmann-json3-dev are missing, and installing them needs root or sudo without a password. As root, run:
    apt-get install cmake nlohmann-json3-dev" \
"sudo -n true"

check needed_and_optional_without_sudo 1000 refused "nlohmann-json3-dev zsh" "run test" "" 1 "" \
"Error: the Debian package nlohmann-json3-dev is missing (and the optional zsh), and installing them needs root or sudo without a password. As root, run:
    apt-get install nlohmann-json3-dev zsh" \
"sudo -n true"

# make run without ninja-build, make test without the picture's checkers or zsh.
check optional_without_sudo 1000 refused "ninja-build" "run" "" 0 "" \
"Going on without the optional Debian package ninja-build: installing it needs root or sudo without a password (as root: apt-get install ninja-build)." \
"sudo -n true"

check optionals_without_sudo 1000 refused "librsvg2-bin libxml2-utils zsh" "run test" "" 0 "" \
"Going on without the optional Debian packages zsh libxml2-utils librsvg2-bin: installing them needs root or sudo without a password (as root: apt-get install zsh libxml2-utils librsvg2-bin)." \
"sudo -n true"

# .ci/run: every package, each one needed.
check every_kind_without_kinds 0 refused "cmake lintian zsh" "" "" 0 \
"Installing the missing Debian packages: cmake zsh lintian
+ apt-get update
+ $INSTALL cmake zsh lintian" "" \
"apt-get update
$INSTALLED cmake zsh lintian"

check every_kind_without_kinds_or_sudo 1000 refused "ninja-build" "" "" 1 "" \
"Error: the Debian package ninja-build is missing, and installing it needs root or sudo without a password. As root, run:
    apt-get install ninja-build" \
"sudo -n true"

check install_fails 0 refused "nlohmann-json3-dev" "run" install 100 \
"Installing the missing Debian packages: nlohmann-json3-dev
+ apt-get update
+ $INSTALL nlohmann-json3-dev" \
"Error: apt-get install failed (exit 100). $LOCK_HINT" \
"apt-get update
$INSTALLED nlohmann-json3-dev"

check optional_install_fails 0 refused "nlohmann-json3-dev zsh" "run test" zsh 0 \
"Installing the missing Debian packages: nlohmann-json3-dev zsh
+ apt-get update
+ $INSTALL nlohmann-json3-dev
+ $INSTALL zsh" \
"Going on without the optional Debian package zsh: apt-get install failed." \
"apt-get update
$INSTALLED nlohmann-json3-dev
$INSTALLED zsh"

check update_fails 0 refused "nlohmann-json3-dev zsh" "run test" update 100 \
"Installing the missing Debian packages: nlohmann-json3-dev zsh
+ apt-get update" "" \
"apt-get update"

check update_fails_for_optional 0 refused "ninja-build" "run" update 0 \
"Installing the missing Debian packages: ninja-build
+ apt-get update" \
"Going on without the optional Debian package ninja-build: apt-get update failed." \
"apt-get update"

# dpkg-query but no apt-get: what to install by hand, and nothing run.
NO_APT_GET=1 check no_apt_get 0 refused "cmake nlohmann-json3-dev ninja-build" "run" "" 1 "" \
"Error: the Debian packages cmake nlohmann-json3-dev are missing (and the optional ninja-build), and this system has no apt-get to install them. Install them by hand, then run the command again." \
""

NO_APT_GET=1 check no_apt_get_for_optional 1000 refused "zsh" "test" "" 0 "" \
"Going on without the optional Debian package zsh: this system has no apt-get to install it." \
""

NO_APT_GET=1 check no_apt_get_nothing_missing 1000 refused "" "run test" "" 0 "" "" ""

# Each package of the list is taken by one command, which needs it or not.
bad=$(sed -e 's/#.*//' "$1/tools/debian-packages" |
    awk 'NF && (NF != 3 || $2 !~ /^(run|test|package|ci|bench)$/ || $3 !~ /^(needed|optional)$/)')
if [ -n "$bad" ]; then
    printf 'tools/debian-packages: FAILED, rows without a command and needed or optional:\n%s\n' "$bad"
    failures=$((failures + 1))
else
    echo "list: ok"
fi

[ "$failures" = 0 ]
