#!/usr/bin/env bash
# The batch mode against converting one file after another: the whole corpus
# folder (PDFs in subfolders) to RTF through `varnel --convert --kind rtf`
# (one converter per core) next to wordmill run on each file in turn, and the
# two sets of outputs, in the same mirrored tree, compared byte for byte.
#
#   bench/batch/run.sh [BUILD_DIR] [CORPUS_DIR]
#
# Each side runs REPEAT times (default 3); the fastest run counts.
# Target: batch time <= 0.6 x the one-by-one time on two cores, same outputs.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
HERE=$(dirname "$(realpath "$0")")
CORPUS=$(realpath "${2:-$HERE/../../../shared/corpus}")
VARNEL="$BUILD/bin/varnel"
WORDMILL="$BUILD/bin/wordmill"
REPEAT=${REPEAT:-3}
for p in "$VARNEL" "$WORDMILL"; do
  [ -x "$p" ] || { echo "no $p; build first" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mapfile -t PDFS < <(find "$CORPUS" -type f -iname '*.pdf' | sort)

one_by_one() {
  local pdf sub
  for pdf in "${PDFS[@]}"; do
    sub=$(dirname "${pdf#"$CORPUS"/}")
    mkdir -p "$WORK/seq/$sub"
    "$WORDMILL" "input=$pdf" "output=$WORK/seq/$sub/$(basename "$pdf").RTF" >/dev/null 2>&1 || true
  done
}

batch() {
  # Exit 1 is expected: the encrypted sample needs its password.
  "$VARNEL" --convert --kind rtf --out "$WORK/batch" "$CORPUS" 2>/dev/null || true
}

# best SIDE: the fastest of REPEAT runs of function SIDE, in seconds.
best() {
  local side=$1 best="" i s e t
  for ((i = 0; i < REPEAT; i++)); do
    rm -rf "$WORK/seq" "$WORK/batch" && mkdir -p "$WORK/seq"
    s=$(date +%s.%N)
    "$side"
    e=$(date +%s.%N)
    t=$(awk -v a="$s" -v b="$e" 'BEGIN { printf "%.2f", b - a }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    [ "$side" = one_by_one ] && { rm -rf "$WORK/seq.keep"; cp -r "$WORK/seq" "$WORK/seq.keep"; }
    [ "$side" = batch ] && { rm -rf "$WORK/batch.keep"; cp -r "$WORK/batch" "$WORK/batch.keep"; }
  done
  echo "$best"
}

echo "${#PDFS[@]} PDF files, $(nproc) cores, best of $REPEAT, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(other work on the machine takes cores from the batch: read the ratio with the load)"
t_seq=$(best one_by_one)
t_batch=$(best batch)
ratio=$(awk -v a="$t_batch" -v b="$t_seq" 'BEGIN { printf "%.2f", a / b }')
printf "one after another (wordmill per file): %8.2fs\n" "$t_seq"
printf "varnel --convert --kind rtf:            %8.2fs\n" "$t_batch"
printf "ratio:                                  %8s (target <= 0.60)\n" "$ratio"

same=yes
if ! diff -r -q "$WORK/seq.keep" "$WORK/batch.keep" >"$WORK/diff" 2>&1; then
  same=no
  cat "$WORK/diff"
fi
echo "outputs: $(find "$WORK/batch.keep" -type f | wc -l) files, identical: $same"
awk -v r="$ratio" 'BEGIN { exit !(r <= 0.60) }' && [ "$same" = yes ]
