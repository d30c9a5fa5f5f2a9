#!/usr/bin/env bash
# Runs every test of a build folder inside a private D-Bus session with an unlocked
# gnome-keyring, so the password tests meet a real Secret Service; then a short
# fuzzing pass over the file readers (left out with QUORVANE_FUZZ=0).
set -euo pipefail
build=${1:?build folder}
root="$(cd "$(dirname "$0")/.." && pwd)"
keyring_home=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$keyring_home" "$runtime"' EXIT

export XDG_DATA_HOME="$keyring_home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
export QTEST_FUNCTION_TIMEOUT=60000 LANG=C.UTF-8
# The keyring tests fail, rather than skip, when the session below has no Secret Service.
export QUORVANE_REQUIRE_KEYRING=1
unset DISPLAY WAYLAND_DISPLAY

dbus-run-session -- bash -c '
    echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    ctest --test-dir "$0" --output-on-failure -j"$(nproc)" --timeout 600
' "$build"

# QUORVANE_FUZZ=0 leaves the fuzzing out (a second run of the suite in another build).
if [ "${QUORVANE_FUZZ:-1}" != 0 ] && [ -x "$root/scripts/fuzz.sh" ]; then
    "$root/scripts/fuzz.sh" 30
fi
