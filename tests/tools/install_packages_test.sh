#!/usr/bin/env bash
# tools/install-packages against stand-ins for dpkg-query, apt-get, sudo and
# id on PATH: nothing is installed for real. Each case gives the user, whether
# sudo -n works, the packages dpkg-query finds missing and the kinds asked
# for; its standard output, standard error, exit status and the commands run
# through the stand-ins are compared whole.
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
[ "$1" != "$STUB_APT_FAILS" ] || exit 100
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

failures=0
# check NAME UID SUDO MISSING KINDS APT_FAILS STATUS STDOUT STDERR CALLS
check() {
    local name=$1 kinds=$5 status=$7 out=$8 err=$9 calls=${10}
    : >"$stubs/log"
    local got_out got_err got_status got_calls
    # shellcheck disable=SC2086 # the kinds are words of their own
    got_out=$(PATH="$stubs:$PATH" STUB_LOG="$stubs/log" STUB_UID=$2 STUB_SUDO=$3 STUB_MISSING=$4 \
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

INSTALL="env DEBIAN_FRONTEND=noninteractive apt-get install -y"
INSTALLED="DEBIAN_FRONTEND=noninteractive apt-get install -y"

check all_there 1000 refused "" "run test" "" 0 "" "" ""
check all_there_as_root 0 works "" "" "" 0 "" "" ""
check test_package_missing_for_run 1000 refused "zsh libgtest-dev" "run" "" 0 "" "" ""

check missing_as_root 0 refused "nlohmann-json3-dev zsh" "run" "" 0 \
"Installing the missing Debian packages: nlohmann-json3-dev
+ apt-get update
+ $INSTALL nlohmann-json3-dev" "" \
"apt-get update
$INSTALLED nlohmann-json3-dev"

check missing_with_sudo 1000 works "nlohmann-json3-dev zsh" "run test" "" 0 \
"Installing the missing Debian packages: nlohmann-json3-dev zsh
+ sudo -n apt-get update
+ sudo -n $INSTALL nlohmann-json3-dev zsh" "" \
"sudo -n true
sudo -n apt-get update
apt-get update
sudo -n $INSTALL nlohmann-json3-dev zsh
$INSTALLED nlohmann-json3-dev zsh"

check one_missing_without_sudo 1000 refused "nlohmann-json3-dev" "run" "" 1 "" \
"Error: the Debian package nlohmann-json3-dev is missing, and installing it needs root or sudo without a password. As root, run:
    apt-get install nlohmann-json3-dev" \
"sudo -n true"

check missing_without_sudo 1000 refused "nlohmann-json3-dev zsh" "run test" "" 1 "" \
"Error: the Debian packages nlohmann-json3-dev zsh are missing, and installing them needs root or sudo without a password. As root, run:
    apt-get install nlohmann-json3-dev zsh" \
"sudo -n true"

check every_kind_without_kinds 0 refused "cmake lintian" "" "" 0 \
"Installing the missing Debian packages: cmake lintian
+ apt-get update
+ $INSTALL cmake lintian" "" \
"apt-get update
$INSTALLED cmake lintian"

check install_fails 0 refused "nlohmann-json3-dev" "run" install 100 \
"Installing the missing Debian packages: nlohmann-json3-dev
+ apt-get update
+ $INSTALL nlohmann-json3-dev" "" \
"apt-get update
$INSTALLED nlohmann-json3-dev"

[ "$failures" = 0 ]
