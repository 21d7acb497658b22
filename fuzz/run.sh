#!/usr/bin/env bash
# Runs the libFuzzer targets for a bounded time each, seeded from the sample
# PDFs and the robustness suite's hand-made documents.
#   fuzz/run.sh <fuzz build folder> <seconds per target> [target...]
# Findings (crashes, timeouts, out-of-memory inputs) land in
# <build>/fuzz-<target>/findings; the grown corpus in .../corpus.
# With RELEASE_BIN set to a folder holding the release wordmill and pdf2swf,
# every timeout and slow input is converted again by the release program:
# sanitizers make some of the PDF core's allocation patterns (growing by
# realloc) quadratic, and only what is slow in release is a real hang.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wordmill_fuzzer pdf2swf_fuzzer)
corpus_dir="$(sed -n 's/^VARNEL_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")"

# Seeds: the smaller samples (large ones slow every mutation down) and the
# hand-made hostile documents, written once into the build folder.
seeds="$build/fuzz-seeds"
if [ ! -d "$seeds" ]; then
  tmp="$(mktemp -d "$build/fuzz-seeds.XXXXXX")"
  find "$corpus_dir" -name '*.pdf' -size -200k -exec cp {} "$tmp/" \;
  python3 - "$here/../tests/robustness" "$tmp" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import cases
for name, data in cases.handmade():
    if len(data) <= 200000:
        open(os.path.join(sys.argv[2], name + ".pdf"), "wb").write(data)
PY
  mv -T "$tmp" "$seeds" 2>/dev/null || rm -rf "$tmp"  # another run made it first
fi

count() { find "$work/findings" -maxdepth 1 -name "$1-*" | wc -l; }

for t in "${targets[@]}"; do
  work="$build/fuzz-$t"
  mkdir -p "$work/corpus" "$work/findings"
  echo "== $t for $seconds s (log: $work/log.txt)"
  # Fork mode keeps going after a finding and counts crashes, timeouts and
  # out-of-memory inputs; each is saved under findings/.
  (cd "$work" && ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    nice -n 19 "$build/bin/$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=300000 \
      -artifact_prefix="$work/findings/" -print_final_stats=1 \
      "$work/corpus" "$seeds" > "$work/log.txt" 2>&1) || true
  rm -rf "$work"/pdf2swf-out-*  # output folders of children that crashed
  grep -E '^#[0-9]+: cov' "$work/log.txt" | tail -n 1 || true
  echo "findings: crash $(count crash), timeout $(count timeout), oom $(count oom), slow $(count slow-unit)"
  if [ -n "${RELEASE_BIN:-}" ]; then
    slow_in_release=0
    scratch="$(mktemp -d)"
    for f in "$work"/findings/timeout-* "$work"/findings/slow-unit-*; do
      [ -e "$f" ] || continue
      case "$t" in
        wordmill_fuzzer) cmd=("$RELEASE_BIN/wordmill" "input=$f" "output=$scratch/out.rtf") ;;
        pdf2swf_fuzzer) cmd=("$RELEASE_BIN/pdf2swf" -q -z "$f" -o "$scratch/out.swf") ;;
      esac
      status=0
      (cd "$scratch" && timeout 30 "${cmd[@]}" >/dev/null 2>&1) || status=$?
      if [ "$status" -eq 124 ]; then
        echo "  also over 30 s in the release program: $f"
        slow_in_release=$((slow_in_release + 1))
      fi
    done
    rm -rf "$scratch"
    echo "timeouts and slow inputs still over 30 s in release: $slow_in_release"
  fi
done
