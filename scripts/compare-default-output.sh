#!/usr/bin/env bash
# Converts every PDF of the shared corpora with two wordmill builds and
# compares the RTF byte for byte: a change meant for an optional mode must
# leave the default output as it was.
# Usage: compare-default-output.sh OLD_WORDMILL NEW_WORDMILL [CORPUS_DIR...]
# Default corpora: ../shared/corpus and ../shared/corpus-debian beside the
# repository. Exit 0 when every output is identical, 1 otherwise.
set -uo pipefail

old=${1:?old wordmill}
new=${2:?new wordmill}
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dirs=("$@")
[ ${#dirs[@]} -gt 0 ] || dirs=("$here/../shared/corpus" "$here/../shared/corpus-debian")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0
differ=0
while IFS= read -r -d '' pdf; do
  name=$(basename "$pdf" .pdf)
  "$old" input="$pdf" output="$work/old.rtf" >/dev/null 2>&1
  a=$?
  "$new" input="$pdf" output="$work/new.rtf" >/dev/null 2>&1
  b=$?
  # Neither writing a file (a refused document) is the same output.
  if [ ! -e "$work/old.rtf" ] && [ ! -e "$work/new.rtf" ] && [ $a -eq $b ]; then
    same=$((same + 1))
  elif [ $a -ne $b ] || ! cmp -s "$work/old.rtf" "$work/new.rtf"; then
    echo "DIFFERS: $pdf (exit $a vs $b)"
    differ=$((differ + 1))
  else
    same=$((same + 1))
  fi
  rm -f "$work/old.rtf" "$work/new.rtf"
done < <(find "${dirs[@]}" -name '*.pdf' -print0 | sort -z)
echo "identical: $same, different: $differ"
[ $differ -eq 0 ]
