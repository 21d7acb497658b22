#!/bin/sh
# The library exports exactly the converter entry points, the status queries,
# the stop and the password setter.
set -eu
lib="$1"
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
expected="ConvertPdfToHtml ConvertPdfToSwf ConvertPdfToText ConvertPdfToWord ConvertPdfToWordEx TranspageLastExitStatus TranspageLastOutcome TranspageSetPassword TranspageStop "
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
