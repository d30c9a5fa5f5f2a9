#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine.
#   scripts/setup.sh run   installs the packages, builds, opens the window on a demo folder
#   scripts/setup.sh test  installs the packages, builds, runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-}

# What the two programs need to build and run.
run_packages=(cmake g++ make qt6-base-dev qtkeychain-qt6-dev libcurl4-openssl-dev libssl-dev cmark)
# And what the tests, benchmarks and fuzzers need besides.
test_packages=("${run_packages[@]}" ccache ninja-build clang-format libgtest-dev libgmock-dev googletest libbenchmark-dev clang clang-14 libclang-rt-14-dev
               xvfb xauth python3-pyftpdlib python3-openssl gnome-keyring dbus
               libsecret-tools imagemagick chromium openssl desktop-file-utils
               openssh-server openssh-client python3-paramiko
               faketime lftp appstream lintian man-db dpkg-dev
               cron systemd)
# browser_pages_bench drives Chromium from node.
test_packages+=(nodejs)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# build ON|OFF: with or without the tests and benchmarks (the fuzzers need clang and
# stay off; scripts/fuzz.sh builds them).
build() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$root/build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUORVANE_BUILD_TESTS="$1" -DQUORVANE_BUILD_BENCH="$1" -DQUORVANE_BUILD_FUZZ=OFF
    cmake --build "$root/build" -j"$(nproc)"
}

case "$what" in
run)
    install_packages "${run_packages[@]}"
    build OFF
    demo=${2:-$HOME/quorvane-demo}
    [ -e "$demo/roster.txt" ] || "$root/build/src/quorvane-update" demo "$demo"
    exec "$root/build/src/quorvane-updater" "$demo"
    ;;
test)
    install_packages "${test_packages[@]}"
    build ON
    exec "$root/scripts/run-tests.sh" "$root/build"
    ;;
*)
    echo "usage: $0 run [DEMO-FOLDER] | test" >&2
    exit 2
    ;;
esac
