#!/bin/sh
# Stands in for a converter: records how it was started into the folder
# $FAKE_RECORD, writes "made" into the file its last argument names (with
# $FAKE_SUFFIX added) when $FAKE_WRITE is set, sleeps when $FAKE_SLEEP is,
# then ends as $FAKE_EXIT / $FAKE_SIGNAL say.
rec="$FAKE_RECORD"
if [ -n "$rec" ]; then
  : > "$rec/args"
  for a in "$@"; do printf '%s\0' "$a" >> "$rec/args"; done
  printf '%s' "$0" > "$rec/program"
  pwd -P > "$rec/cwd"
  # Read before redirecting: $$ is this shell, whose descriptors are asked for.
  for fd in 0 1 2; do
    target=$(readlink "/proc/$$/fd/$fd")
    printf '%s\n' "$target" > "$rec/fd$fd"
  done
  # What any user could read about this process while it runs, and what
  # came on standard input.
  cat "/proc/$$/cmdline" > "$rec/cmdline"
  cat "/proc/$$/environ" > "$rec/environ"
  cat > "$rec/stdin"
  if [ -n "$FAKE_LEAK_FD" ] && [ -e "/proc/$$/fd/$FAKE_LEAK_FD" ]; then : > "$rec/leaked"; fi
  printf '%s' "$FAKE_MARK" > "$rec/env"
fi
# Concurrency check: the exit status is the last argument's final component.
if [ -n "$FAKE_EXIT_FROM_LAST" ]; then
  for last in "$@"; do :; done
  sleep 0.3
  exit "${last##*/}"
fi
if [ -n "$FAKE_WRITE" ]; then
  for last in "$@"; do :; done
  printf 'made' > "$last$FAKE_SUFFIX"
fi
if [ -n "$FAKE_SLEEP" ]; then exec sleep "$FAKE_SLEEP"; fi
if [ -n "$FAKE_SIGNAL" ]; then kill -s "$FAKE_SIGNAL" $$; sleep 5; fi
exit "${FAKE_EXIT:-0}"
