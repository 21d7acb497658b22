#!/usr/bin/env bash
# wordmill against the least work any converter of its kind must do: for
# every corpus PDF, wordmill's time next to pdftotext + pdftocairo -jpeg -r 72
# (text out, every page as a JPEG), and wordmill's peak memory.
#
#   bench/wordmill/run.sh [BUILD_DIR] [CORPUS_DIR]
#
# Each command runs REPEAT times (default 3); the fastest run counts.
# Targets: ratio <= 0.8 over the whole corpus, peak memory < 200 MB on the
# largest file.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
HERE=$(dirname "$(realpath "$0")")
CORPUS=$(realpath "${2:-$HERE/../../../shared/corpus}")
WORDMILL="$BUILD/bin/wordmill"
REPEAT=${REPEAT:-3}
[ -x "$WORDMILL" ] || { echo "no $WORDMILL; build the wordmill target first" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# best_of CMD...: prints "seconds peak_kB" of the fastest of REPEAT runs.
best_of() {
  local best="" mem=0 i t m
  for ((i = 0; i < REPEAT; i++)); do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>&1 || true
    read -r t m <"$WORK/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    [ "$m" -gt "$mem" ] && mem=$m
    rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  done
  echo "$best $mem"
}

printf "%-34s %5s %9s %9s %9s %7s %9s\n" file pages wordmill pdftotext pdftocairo ratio "peak MB"
total_w=0 total_b=0 largest=0 largest_mem=0 largest_name=""
mkdir -p "$WORK/out"
while IFS= read -r pdf; do
  name=$(basename "$pdf")
  pw=() upw=()
  if [ "$name" = libreoffice-writer-password.pdf ]; then pw=(--pswd=openpassword); upw=(-upw openpassword); fi
  pages=$(pdfinfo "${upw[@]}" "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
  read -r tw mw < <(best_of "$WORDMILL" "input=$pdf" "output=$WORK/out/x.rtf" "${pw[@]}")
  read -r tt _ < <(best_of pdftotext "${upw[@]}" "$pdf" "$WORK/out/x.txt")
  read -r tc _ < <(best_of pdftocairo "${upw[@]}" -jpeg -r 72 "$pdf" "$WORK/out/p")
  ratio=$(awk -v w="$tw" -v a="$tt" -v b="$tc" 'BEGIN { s = a + b; printf "%.2f", (s > 0 ? w / s : 0) }')
  printf "%-34s %5s %8.2fs %8.2fs %8.2fs %7s %9.1f\n" "${name:0:34}" "$pages" "$tw" "$tt" "$tc" "$ratio" \
    "$(awk -v m="$mw" 'BEGIN { print m / 1024 }')"
  total_w=$(awk -v a="$total_w" -v b="$tw" 'BEGIN { print a + b }')
  total_b=$(awk -v a="$total_b" -v b="$tt" -v c="$tc" 'BEGIN { print a + b + c }')
  size=$(stat -L -c %s "$pdf")
  if [ "$size" -gt "$largest" ]; then largest=$size largest_mem=$mw largest_name=$name; fi
done < <(find "$CORPUS" -name '*.pdf' | sort)

printf "%-34s %5s %8.2fs %19.2fs %7s\n" TOTAL "" "$total_w" "$total_b" \
  "$(awk -v w="$total_w" -v b="$total_b" 'BEGIN { printf "%.2f", w / b }')"
printf "largest file: %s, wordmill peak memory %.1f MB\n" "$largest_name" "$(awk -v m="$largest_mem" 'BEGIN { print m / 1024 }')"
