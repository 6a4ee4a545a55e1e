#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each of them
# for SECONDS (default 60), one after the other, without the right to set
# the clock. Each run starts from the kept seed corpus and the regression
# inputs, and grows a working corpus in build-fuzz/corpus/<target>.
#
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
#
# On a finding the run stops with the input that broke the target in
# build-fuzz/artifacts/<target>/; keep it in tests/fuzz/regressions/<target>/
# once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(settingsfile portsettings waits capture linediagnostics)

cxx=${TOCKSMITH_FUZZ_CXX:-clang++-14}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DTOCKSMITH_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build build-fuzz -j"$(nproc)" --target "${build_targets[@]}"

# Leaks are looked for by the sanitizer build of the test suite; here they
# would only stop a long run on Qt's one-time allocations.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$t for ${seconds}s" >&2
  if ! setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
      build-fuzz/bin/fuzz_"$t" "$corpus" tests/fuzz/corpus/"$t" tests/fuzz/regressions/"$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 2>build-fuzz/fuzz_"$t".log; then
    echo "fuzz_$t found a fault; see build-fuzz/fuzz_$t.log and $artifacts/" >&2
    tail -n 40 build-fuzz/fuzz_"$t".log >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' build-fuzz/fuzz_"$t".log >&2 || true
  fi
done
exit $status
