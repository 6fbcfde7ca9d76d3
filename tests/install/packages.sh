#!/usr/bin/env bash
# The Debian packages from scripts/package.sh: each one's architecture,
# dependencies and exact contents (dpkg-deb -c). As root, when neither
# package is installed yet, they are installed for real with dpkg -i, then
# `fxhost list` and `melt -query transitions` must work with no environment
# variables, and dpkg -r must leave no file behind. Exit 77 (skipped) for
# that part when not root; FX_SKIP_DPKG=1 skips it as well.
#   packages.sh BUILD_DIR [previews]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
previews=${2:-}
tmp=$(mktemp -d)
installed=0
cleanup() {
  [ $installed -eq 0 ] || dpkg -r fxplugins mlt-fx >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$here/../../scripts/package.sh" "$build" "$tmp/out" >"$tmp/package.log" 2>&1 ||
  { cat "$tmp/package.log"; echo "FAIL: scripts/package.sh"; exit 1; }
fx=$(ls "$tmp"/out/fxplugins_*_i386.deb 2>/dev/null)
mlt=$(ls "$tmp"/out/mlt-fx_*_amd64.deb 2>/dev/null)
[ -f "$fx" ] && [ -f "$mlt" ] || { ls -l "$tmp/out"; echo "FAIL: two packages wanted"; exit 1; }

moduledir=$(pkg-config --variable=moduledir mlt-framework-7)
ids=(crosszoom megazoom flyon puzzle waves xtc strange net zebra dreamland)
wantFx=(usr/bin/fxhost usr/bin/fxbench usr/lib/fxplugins/libhostfield.so
        usr/lib/fxplugins/libhostimage.so usr/share/man/man1/fxhost.1.gz)
wantMlt=("${moduledir#/}/libmltfx.so")
for id in "${ids[@]}"; do
  wantFx+=("usr/lib/fxplugins/${id}fx.so")
  wantMlt+=("usr/share/kdenlive/transitions/fx.$id.xml")
  [ -z "$previews" ] || wantMlt+=("usr/share/kdenlive/transitions/previews/fx.$id.gif")
done
contents() {  # deb, wanted files...
  local deb=$1
  shift
  diff <(printf '%s\n' "$@" | sort) \
    <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) >"$tmp/c.diff" ||
    { bad "$(basename "$deb") contents (< wanted, > found):"; cat "$tmp/c.diff"; }
}
contents "$fx" "${wantFx[@]}"
contents "$mlt" "${wantMlt[@]}"
# Owned by root, executables executable.
dpkg-deb -c "$fx" >"$tmp/fx.list"
dpkg-deb -c "$mlt" >"$tmp/mlt.list"
awk '$2 != "root/root" {exit 1}' "$tmp/fx.list" "$tmp/mlt.list" || bad "files not owned by root"
grep -q '^-rwxr-xr-x .*\./usr/bin/fxhost$' "$tmp/fx.list" || bad "fxhost is not 0755"

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$fx" Architecture)" = i386 ] || bad "fxplugins is not i386"
[ "$(field "$mlt" Architecture)" = amd64 ] || bad "mlt-fx is not amd64"
for dep in libc6 libpng16-16 libstdc++6 zlib1g; do
  [[ ", $(field "$fx" Depends)" == *", $dep "* ]] || bad "fxplugins does not depend on $dep: $(field "$fx" Depends)"
done
for dep in libc6 libmlt7 libstdc++6; do
  [[ ", $(field "$mlt" Depends)" == *", $dep "* ]] || bad "mlt-fx does not depend on $dep: $(field "$mlt" Depends)"
done
[[ $(field "$fx" Depends) != *lib32* ]] || bad "fxplugins depends on an amd64 lib32 package"
# The packaged tools look in /usr/lib/fxplugins from wherever they are.
dpkg-deb -x "$fx" "$tmp/x"
readelf -d "$tmp/x/usr/bin/fxhost" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/fxplugins:/usr/lib/fxplugins\]' ||
  bad "fxhost's run path: $(readelf -d "$tmp/x/usr/bin/fxhost" | grep RUNPATH)"

if [ $failures -ne 0 ]; then exit 1; fi
if [ "$(id -u)" -ne 0 ] || [ "${FX_SKIP_DPKG:-0}" = 1 ]; then
  echo "packages: contents good; installing skipped (needs root; FX_SKIP_DPKG=${FX_SKIP_DPKG:-0})"
  exit 77
fi
for p in fxplugins mlt-fx; do
  if dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -q installed; then
    echo "packages: contents good; $p is installed already, so not installing over it"
    exit 77
  fi
done
[ ! -e /usr/bin/fxhost ] && [ ! -e /usr/lib/fxplugins ] && [ ! -e "$moduledir/libmltfx.so" ] || {
  echo "packages: contents good; files of an unpackaged install are in the way"; exit 77; }

# One package test at a time on this machine; dpkg takes its own lock too.
exec 9>/tmp/fx-package-test.lock
flock -w 300 9 || { echo "FAIL: no lock"; exit 1; }
installed=1
dpkg -i "$fx" "$mlt" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; bad "dpkg -i"; }
clean=(env -i PATH=/usr/bin:/bin HOME="$tmp")
n=$("${clean[@]}" fxhost list 2>&1 | grep -c 'fx ')
[ "$n" -eq 10 ] || bad "fxhost list shows $n plug-ins after installing, not 10"
"${clean[@]}" fxhost --quiet render flyonfx --frames 3 --set mode=1 -o "$tmp/got.y4m" &&
  "$build/bin/fxhost" --quiet render flyonfx --frames 3 --set mode=1 -o "$tmp/want.y4m" &&
  cmp -s "$tmp/want.y4m" "$tmp/got.y4m" || bad "the installed fxhost renders differently"
mkdir -p "$tmp/elsewhere"
cp /usr/bin/fxhost "$tmp/elsewhere/fxhost"
ln -s /usr/bin/fxhost "$tmp/elsewhere/link"
for tool in "$tmp/elsewhere/fxhost" "$tmp/elsewhere/link"; do
  [[ $("${clean[@]}" "$tool" --version 2>&1) == *"plug-ins: /usr/lib/fxplugins "* ]] ||
    bad "$tool: $("${clean[@]}" "$tool" --version 2>&1)"
done
n=$("${clean[@]}" melt -query transitions 2>/dev/null | grep -c '^  - fx\.')
[ "$n" -eq 10 ] || bad "melt lists $n of the ten after installing"
"${clean[@]}" MANPATH=/usr/share/man man -w fxhost >/dev/null 2>&1 || bad "man -w fxhost finds no page"
dpkg -r fxplugins mlt-fx >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; bad "dpkg -r"; }
installed=0
for f in /usr/bin/fxhost /usr/bin/fxbench /usr/lib/fxplugins "$moduledir/libmltfx.so" \
         /usr/share/kdenlive/transitions/fx.flyon.xml /usr/share/man/man1/fxhost.1.gz; do
  [ ! -e "$f" ] || bad "$f is left after dpkg -r"
done
[ $failures -eq 0 ] && echo "packages: contents good; installed, used and removed" || exit 1
