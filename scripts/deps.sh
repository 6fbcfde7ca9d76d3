#!/usr/bin/env bash
# Makes sure the packages the build and the tests need are installed.
# As root it installs what is missing with apt-get; otherwise it prints the
# exact commands to run and exits non-zero. Nothing to do: returns at once.
set -euo pipefail

# 32-bit toolchain, zlib and libpng for i386, the test framework's sources,
# valgrind with the i386 C library symbols it needs for 32-bit programs,
# ffmpeg (run as a child process for media we do not read ourselves), and
# MLT's headers and melt for the native MLT module, and chromium with
# Node.js for the gallery's test in a real browser.
packages=(
  gcc-multilib g++-multilib lib32z1-dev make cmake pkg-config googletest
  libpng-dev:i386 libc6-dbg:i386 valgrind
  ffmpeg g++ libmlt-dev libmlt++-dev melt
  chromium nodejs
)
# Packaging and its tests: the i386 C++ library the packaged tools depend on
# (the package test installs the packages for real), dpkg-dev for their
# dependencies (scripts/package.sh), libxml2 to read the Kdenlive
# descriptors as Kdenlive does.
packages+=(libstdc++6:i386 dpkg-dev libxml2-dev)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

need_i386=0
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  [ $need_i386 -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update" >&2
  echo "  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
[ $need_i386 -eq 1 ] && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
