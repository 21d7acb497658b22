#!/usr/bin/env bash
# Page canvas + picture encoders against Poppler's Cairo renderer: every
# page of every corpus PDF painted and written as the converter's pictures
# (150 dpi) by page_picture, and as JPEG at 150 dpi by
# `pdftocairo -jpeg -r 150`, in the same run. Prints CPU seconds (user +
# system, best of ROUNDS runs; steadier than wall time on a shared machine)
# and peak memory per document, and the overall ratio.
#   bench/graphics/run.sh BUILD_DIR
set -euo pipefail
BUILD=$(realpath "${1:-build}")
ROUNDS=${ROUNDS:-3}
tool="$BUILD/bin/page_picture"
[ -x "$tool" ] || cmake --build "$BUILD" --target page_picture >/dev/null
corpus=$(sed -n 's/^VARNEL_CORPUS_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
command -v pdftocairo >/dev/null || { echo "graphics bench: pdftocairo missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best CPU time (s) and peak RSS (KiB) of ROUNDS runs of a command
measure() {
  local best="" rss=0 t m u s
  for _ in $(seq "$ROUNDS"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    /usr/bin/time -f "%U %S %M" -o "$work/t" "$@" >/dev/null 2>&1 || true
    read -r u s m <"$work/t"
    t=$(awk "BEGIN{print $u + $s}")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$best $rss"
}

printf "%-34s %6s %9s %9s %9s %9s\n" document pages ours_cpu cairo_cpu ours_MiB cairo_MiB
total_ours=0 total_cairo=0
while IFS= read -r pdf; do
  name=$(basename "$pdf" .pdf)
  pw=()
  [ "$name" = libreoffice-writer-password ] && pw=(--password=openpassword)
  pages=$(pdfinfo -upw openpassword "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  read -r ours ours_rss < <(measure "$tool" "${pw[@]}" "$pdf" "$work/out")
  cpw=()
  [ ${#pw[@]} -gt 0 ] && cpw=(-upw openpassword)
  read -r cairo cairo_rss < <(measure pdftocairo -jpeg -r 150 "${cpw[@]}" "$pdf" "$work/out/p")
  printf "%-34s %6s %9s %9s %9d %9d\n" "$name" "$pages" "$ours" "$cairo" $((ours_rss / 1024)) $((cairo_rss / 1024))
  total_ours=$(awk "BEGIN{print $total_ours + $ours}")
  total_cairo=$(awk "BEGIN{print $total_cairo + $cairo}")
done < <(find "$corpus" -name '*.pdf' | sort)
echo "total CPU: ours ${total_ours}s, pdftocairo ${total_cairo}s, ratio ours/pdftocairo $(awk "BEGIN{printf \"%.2f\", $total_ours / $total_cairo}")"
