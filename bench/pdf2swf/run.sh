#!/usr/bin/env bash
# pdf2swf against a vector converter of comparable work: every corpus PDF
# converted with the desktop program's command line (simple viewer,
# 0.5 frames/s, compressed) and by `pdftocairo -svg` (all pages, one file).
# Prints milliseconds per page (best of ROUNDS runs), peak memory, and the
# sizes of the PDF, the SWF and the SVG.
#   bench/pdf2swf/run.sh BUILD_DIR
set -euo pipefail
BUILD=$(realpath "${1:-build}")
ROUNDS=${ROUNDS:-3}
tool="$BUILD/bin/pdf2swf"
[ -x "$tool" ] || cmake --build "$BUILD" --target pdf2swf >/dev/null
corpus=$(sed -n 's/^VARNEL_CORPUS_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
command -v pdftocairo >/dev/null || { echo "pdf2swf bench: pdftocairo missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best wall time (s) and peak RSS (KiB) of ROUNDS runs of a command
measure() {
  local best="" rss=0 t m
  for _ in $(seq "$ROUNDS"); do
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>&1 || true
    read -r t m <"$work/t"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$best $rss"
}

printf "%-34s %5s %9s %9s %8s %8s %10s %10s %10s %7s\n" \
  document pages swf_ms/p svg_ms/p swf_MiB svg_MiB pdf_bytes swf_bytes svg_bytes swf/pdf
total_swf=0 total_svg=0 total_pages=0 total_pdf=0 total_swfb=0
while IFS= read -r pdf; do
  name=$(basename "$pdf" .pdf)
  pw=() cpw=()
  if [ "$name" = libreoffice-writer-password ]; then pw=(-P openpassword); cpw=(-upw openpassword); fi
  pages=$(pdfinfo "${cpw[@]}" "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
  read -r swf swf_rss < <(measure "$tool" "${pw[@]}" -s simpleviewer -s framerate=0.5 -q -z "$pdf" -o "$work/out.swf")
  read -r svg svg_rss < <(measure pdftocairo -svg "${cpw[@]}" "$pdf" "$work/out.svg")
  pdf_b=$(stat -c %s "$pdf")
  swf_b=$(stat -c %s "$work/out.swf" 2>/dev/null || echo 0)
  svg_b=$(stat -c %s "$work/out.svg" 2>/dev/null || echo 0)
  awk -v n="$name" -v p="$pages" -v a="$swf" -v b="$svg" -v ar="$swf_rss" -v br="$svg_rss" \
      -v pb="$pdf_b" -v sb="$swf_b" -v vb="$svg_b" 'BEGIN {
    printf "%-34s %5d %9.1f %9.1f %8.1f %8.1f %10d %10d %10d %7.2f\n",
      substr(n, 1, 34), p, 1000 * a / p, 1000 * b / p, ar / 1024, br / 1024, pb, sb, vb, sb / pb }'
  total_swf=$(awk "BEGIN{print $total_swf + $swf}")
  total_svg=$(awk "BEGIN{print $total_svg + $svg}")
  total_pages=$((total_pages + pages))
  total_pdf=$((total_pdf + pdf_b))
  total_swfb=$((total_swfb + swf_b))
  rm -f "$work/out.swf" "$work/out.svg"
done < <(find "$corpus" -name '*.pdf' | sort)
awk -v a="$total_swf" -v b="$total_svg" -v p="$total_pages" -v pb="$total_pdf" -v sb="$total_swfb" 'BEGIN {
  printf "all %d pages: pdf2swf %.1f ms/page, pdftocairo -svg %.1f ms/page (ratio %.2f); SWF bytes / PDF bytes %.2f\n",
    p, 1000 * a / p, 1000 * b / p, a / b, sb / pb }'
