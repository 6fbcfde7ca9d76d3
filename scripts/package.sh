#!/usr/bin/env bash
# Builds the Debian packages from a finished build:
#   fxplugins (i386)  fxhost, fxbench, the ten plug-ins with the host
#                     libraries in /usr/lib/fxplugins/, the manual page
#   mlt-fx (amd64)    the MLT module in MLT's module folder and the
#                     Kdenlive descriptors (and previews, when built)
#
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]    (default: build, BUILD_DIR/packages)
#
# The tree is `cmake --install BUILD_DIR --prefix /usr` into a staging
# folder; every installed file must land in one of the two packages. The
# dependencies come from dpkg-shlibdeps, on the libraries each binary
# needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$build/packages}

fail() { echo "package.sh: $*" >&2; exit 1; }
[ -x "$build/bin/fxhost" ] || fail "$build/bin/fxhost is missing: build first (cmake --build $build)"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || fail "$tool is missing (apt-get install dpkg-dev)"
done

version=$("$build/bin/fxhost" --version | sed -n '1s/^fxhost //p')
[ -n "$version" ] || fail "cannot read the version from $build/bin/fxhost --version"
moduledir=$(pkg-config --variable=moduledir mlt-framework-7)
mltprefix=$(pkg-config --variable=prefix mlt-framework-7)
[ "$mltprefix" = /usr ] || fail "MLT's prefix is $mltprefix, not /usr"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work/all cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# Moves PATH (relative to /) from the staging tree into package PKG.
take() {  # pkg path
  local from=$work/all/$2
  [ -e "$from" ] || fail "the install has no /$2"
  mkdir -p "$(dirname "$work/$1/$2")"
  mv "$from" "$work/$1/$2"
}
take fxplugins usr/bin/fxhost
take fxplugins usr/bin/fxbench
take fxplugins usr/lib/fxplugins
take fxplugins usr/share/man/man1/fxhost.1
gzip -9n "$work/fxplugins/usr/share/man/man1/fxhost.1"
take mlt-fx "${moduledir#/}/libmltfx.so"
take mlt-fx usr/share/kdenlive
left=$(find "$work/all" -type f -o -type l)
[ -z "$left" ] || fail "installed files in no package: ${left//$work\/all/}"

# The tools' absolute run path names the packaged folder, whatever prefix
# the build was configured with (the new path is no longer than the old
# one, which CMake can rewrite in place), so a copy of /usr/bin/fxhost
# elsewhere still starts and finds the plug-ins beside libhostfield.so.
echo 'file(RPATH_SET FILE "${F}" NEW_RPATH "$ORIGIN/../lib/fxplugins:/usr/lib/fxplugins")' \
  >"$work/rpath.cmake"
for t in fxhost fxbench; do
  cmake -DF="$work/fxplugins/usr/bin/$t" -P "$work/rpath.cmake" >/dev/null ||
    fail "cannot set the run path of $t"
done

# Binaries keep their symbols but not their debug sections; the plug-ins
# stay exactly as built (hosts read their notes and compare their bytes).
strip --strip-debug "$work/fxplugins/usr/bin/fxhost" "$work/fxplugins/usr/bin/fxbench" \
  "$work/mlt-fx/${moduledir#/}/libmltfx.so"

# Library dependencies of a package's binaries, as a Depends value.
shlibdeps() {  # pkg private-lib-dir elf...
  local pkg=$1 private=$2
  shift 2
  mkdir -p "$work/shl-$pkg/debian"
  printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$pkg" "$pkg" \
    >"$work/shl-$pkg/debian/control"
  (cd "$work/shl-$pkg" && dpkg-shlibdeps -O ${private:+-l"$private"} "$@" 2>"$work/shl-$pkg.log") |
    sed -n 's/^shlibs:Depends=//p' || { cat "$work/shl-$pkg.log" >&2; fail "dpkg-shlibdeps failed for $pkg"; }
}
p=$work/fxplugins
fxdeps=$(shlibdeps fxplugins "$p/usr/lib/fxplugins" "$p/usr/bin/fxhost" "$p/usr/bin/fxbench" \
  "$p"/usr/lib/fxplugins/*.so)
m=$work/mlt-fx
mltdeps=$(shlibdeps mlt-fx "" "$m/${moduledir#/}/libmltfx.so")
[ -n "$fxdeps" ] && [ -n "$mltdeps" ] || fail "no dependencies found"

control() {  # pkg arch depends extra-fields summary description
  mkdir -p "$work/$1/DEBIAN"
  {
    echo "Package: $1"
    echo "Version: $version"
    echo "Architecture: $2"
    echo "Maintainer: fxteam <fxteam@localhost>"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$work/$1" | cut -f1)"
    echo "Depends: $3"
    [ -z "$4" ] || printf '%s\n' "$4"
    echo "Section: video"
    echo "Priority: optional"
    echo "Description: $5"
    printf '%s\n' "$6" | fold -s -w 72 | sed 's/^/ /; s/ *$//'
  } >"$work/$1/DEBIAN/control"
  (cd "$work/$1" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
    xargs -0 md5sum >DEBIAN/md5sums)
}
control fxplugins i386 "$fxdeps" "Suggests: ffmpeg, mlt-fx" \
  "ten video transition plug-ins and the fxhost tool" \
  "The ten 32-bit transition plug-ins with the host picture libraries they load, fxhost (render, sheet, join, list and info) and the fxbench benchmark. fxhost finds the plug-ins in /usr/lib/fxplugins from its own path; ffmpeg is needed only for media other than PNG and Y4M."
control mlt-fx amd64 "$mltdeps" "Recommends: melt
Enhances: kdenlive, shotcut" \
  "the ten transitions as an MLT module, with Kdenlive descriptors" \
  "The MLT module fx (transitions fx.crosszoom to fx.dreamland, native x86-64 builds of the same operators) in MLT's module folder, so melt and editors built on the system's MLT list them, and a descriptor per transition for Kdenlive that shows every parameter as a list, a number or a check box."

mkdir -p "$out"
for pkg in fxplugins mlt-fx; do
  arch=$(sed -n 's/^Architecture: //p' "$work/$pkg/DEBIAN/control")
  find "$work/$pkg" -type d -exec chmod 0755 {} +
  dpkg-deb --root-owner-group -Zgzip --build "$work/$pkg" "$out/${pkg}_${version}_$arch.deb" >/dev/null
  echo "$out/${pkg}_${version}_$arch.deb"
done
