#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zunvar with the given paths.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/build.sh build
exec build/zunvar "$@"
