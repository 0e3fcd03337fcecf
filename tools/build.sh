#!/usr/bin/env bash
# Configures and builds one build folder: tools/build.sh DIR [cmake options...] [targets...]
# Arguments starting with -D go to cmake, the others name ninja targets (default: all).
set -euo pipefail
dir=$1; shift
opts=(); targets=()
for a in "$@"; do
  case "$a" in -D*) opts+=("$a") ;; *) targets+=("$a") ;; esac
done
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${opts[@]}" >/dev/null
ninja -C "$dir" "${targets[@]}"
