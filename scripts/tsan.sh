#!/usr/bin/env bash
# The tests of the files, net and run libraries (the ones with threads of their own: the
# page writer, the FTP worker, the test servers) under ThreadSanitizer.
#   scripts/tsan.sh BUILD-FOLDER
# gcc's runtime is used: clang 14's aborts at the first fork (the tests start their FTP
# and SFTP servers as child processes). Before the tests, a plain race between two threads
# of ours must still be reported with the suppressions in force.
set -euo pipefail
build=${1:?build folder}
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=g++ -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_BUILD_FUZZ=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target files_tests net_tests run_tests

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# Qt's own event dispatcher in place of glib's, whose wake-ups ThreadSanitizer cannot
# follow either; a child process that only goes on to exec may start no threads.
export QT_NO_GLIB=1 QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime"
export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp"

cat >"$runtime/race.cpp" <<'CPP'
#include <chrono>
#include <thread>
int shared = 0;
int main()
{
    // Both writes fall while both threads live, so the report never depends on timing.
    std::thread t([] {
        shared = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shared = 2;
    t.join();
    return shared;
}
CPP
g++ $flags -g -o "$runtime/race" "$runtime/race.cpp"
if "$runtime/race" 2>"$runtime/race.log" || ! grep -q 'data race' "$runtime/race.log"; then
    echo "ThreadSanitizer did not report a plain race: the suppressions hide too much" >&2
    exit 1
fi

for t in files net run; do
    echo "== ${t}_tests under ThreadSanitizer"
    "$build/tests/${t}_tests" --gtest_brief=1
done
