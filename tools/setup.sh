#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
PACKAGES=(build-essential cmake ninja-build pkg-config libgtk-3-dev scite geany-common libchm-dev
          gdb git xterm xvfb xauth xdotool libgtest-dev libgmock-dev libbenchmark-dev fp-utils
          clang libclang-rt-14-dev gcc-multilib ccache
          mingw-w64 wine64 locales)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
