#!/usr/bin/env bash
# A short fuzzing pass over the data file readers, LeadingNumber, the template
# processor and the trusted certificates: builds the libFuzzer targets with clang,
# AddressSanitizer and UBSan in a build folder of their own, then runs each on a copy
# of its seed corpus in fuzz/corpus. A crash, a broken property, a sanitizer report, a hang or runaway
# memory fails the script.
#   scripts/fuzz.sh [SECONDS]   the time shared by all targets (default 30)
set -euo pipefail
total=${1:-30}
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${QUORVANE_FUZZ_BUILD:-$root/build-fuzz}
targets=(fuzz_roster fuzz_times fuzz_invalidchrs fuzz_settings fuzz_stats fuzz_leadingnumber fuzz_page_scan fuzz_template fuzz_trusted)

generator=()
[ -f "$build/CMakeCache.txt" ] || { command -v ninja >/dev/null && generator=(-G Ninja); }
CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_BUILD_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target "${targets[@]}"

per=$(( total / ${#targets[@]} ))
[ "$per" -ge 1 ] || per=1
artifacts="$build/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for t in "${targets[@]}"; do
    # New inputs go to a scratch copy; the seed corpus in the repository stays as it is.
    mkdir -p "$work/$t"
    cp "$root/fuzz/corpus/$t/"* "$work/$t/"
    echo "fuzzing $t for ${per}s"
    if ! "$build/fuzz/$t" -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
            -artifact_prefix="$artifacts/$t-" -print_final_stats=1 "$work/$t" >"$work/$t.log" 2>&1; then
        tail -n 40 "$work/$t.log" >&2
        failed+=("$t")
    else
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t.log" | sed "s/^/  /" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs kept in $artifacts)" >&2
    exit 1
fi
echo "fuzzing passed"
