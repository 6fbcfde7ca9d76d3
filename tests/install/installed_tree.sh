#!/usr/bin/env bash
# The installed tree: `cmake --install BUILD --prefix TMP` puts every file
# where it belongs and nothing else; the installed fxhost, a symbolic link
# to it and copies of it find the plug-ins; the installed fxbench does too;
# melt loads the installed module; a copy that finds no plug-ins says where
# it looked.
#   installed_tree.sh BUILD_DIR [previews]
set -uo pipefail
build=$1
previews=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
bad() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }

moduledir=$(pkg-config --variable=moduledir mlt-framework-7)
mltprefix=$(pkg-config --variable=prefix mlt-framework-7)
module=${moduledir#"$mltprefix"/}
ids=(crosszoom megazoom flyon puzzle waves xtc strange net zebra dreamland)
want=(bin/fxhost bin/fxbench lib/fxplugins/libhostfield.so lib/fxplugins/libhostimage.so
      share/man/man1/fxhost.1 "$module/libmltfx.so")
for id in "${ids[@]}"; do
  want+=("lib/fxplugins/${id}fx.so" "share/kdenlive/transitions/fx.$id.xml")
  [ -z "$previews" ] || want+=("share/kdenlive/transitions/previews/fx.$id.gif")
done
diff <(printf '%s\n' "${want[@]}" | sort) <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  >"$tmp/files.diff" || { bad "installed files (< wanted, > found):"; cat "$tmp/files.diff"; }
for id in "${ids[@]}"; do
  cmp -s "$build/mlt/kdenlive/fx.$id.xml" "$prefix/share/kdenlive/transitions/fx.$id.xml" ||
    bad "fx.$id.xml differs from the build's"
done
grep -q '^\.SS render' "$prefix/share/man/man1/fxhost.1" || bad "the manual page has no render section"

# fxhost as installed, through a link elsewhere, copied into the same tree
# and copied anywhere with its host libraries on the loader's path: each
# lists the ten from the installed folder and renders like the build's tool.
"$build/bin/fxhost" --quiet render flyonfx --frames 3 --set mode=1 -o "$tmp/want.y4m" ||
  bad "the build's fxhost cannot render"
mkdir -p "$tmp/links" "$tmp/copies"
ln -s "$prefix/bin/fxhost" "$tmp/links/fxhost"
cp "$prefix/bin/fxhost" "$prefix/bin/fxhost-copy"
cp "$prefix/bin/fxhost" "$tmp/copies/fxhost"
run() {  # label, LD_LIBRARY_PATH, tool
  local label=$1 ldpath=$2 tool=$3
  local out
  out=$(env -u FXHOST_PLUGINS ${ldpath:+LD_LIBRARY_PATH=$ldpath} "$tool" --version 2>&1)
  [[ $out == *"plug-ins: $prefix/lib/fxplugins (beside the tool)"* ]] ||
    bad "$label: plug-in folder: $out"
  n=$(env -u FXHOST_PLUGINS ${ldpath:+LD_LIBRARY_PATH=$ldpath} "$tool" list 2>&1 | grep -c 'fx ')
  [ "$n" -eq 10 ] || bad "$label: fxhost list shows $n plug-ins, not 10"
  env -u FXHOST_PLUGINS ${ldpath:+LD_LIBRARY_PATH=$ldpath} "$tool" --quiet render flyonfx \
    --frames 3 --set mode=1 -y -o "$tmp/got.y4m" && cmp -s "$tmp/want.y4m" "$tmp/got.y4m" ||
    bad "$label: fxhost render differs from the build's"
}
# An unrelated plugins/ folder where the build tree has its plug-ins
# (PREFIX/bin/../plugins) is passed over: it holds no host library.
mkdir "$prefix/plugins"
run "installed fxhost" "" "$prefix/bin/fxhost"
run "a link to it" "" "$tmp/links/fxhost"
run "a copy beside it" "" "$prefix/bin/fxhost-copy"
run "a copy elsewhere" "$prefix/lib/fxplugins" "$tmp/copies/fxhost"
rm "$prefix/bin/fxhost-copy"
rmdir "$prefix/plugins"

# A copy that starts (its host libraries found) but has no plug-ins near:
# one line naming the folder it looked in, not a relative path.
mkdir -p "$tmp/bare"
cp "$prefix"/lib/fxplugins/libhost*.so "$tmp/bare/"
out=$(env -u FXHOST_PLUGINS LD_LIBRARY_PATH="$tmp/bare" "$tmp/copies/fxhost" list 2>&1)
status=$?
[ $status -eq 1 ] && [[ $out == *"no plug-ins found (looked in $tmp/bare)"* ]] ||
  bad "a copy with no plug-ins (status $status): $out"
out=$(env -u FXHOST_PLUGINS LD_LIBRARY_PATH="$tmp/bare" "$tmp/copies/fxhost" render flyonfx 2>&1)
[[ $out == *"plug-in flyonfx not found in $tmp/bare"* ]] || bad "render with no plug-ins: $out"

# A copy of the build's fxhost anywhere starts and finds the build's plug-ins.
cp "$build/bin/fxhost" "$tmp/copies/build-fxhost"
out=$(env -u FXHOST_PLUGINS "$tmp/copies/build-fxhost" --version 2>&1)
[[ $out == *"plug-ins: $(cd "$build/plugins" && pwd -P) (beside the tool)"* ]] ||
  bad "a copy of the build's fxhost: $out"

"$prefix/bin/fxbench" --frames 1 --size 64x64 flyonfx >/dev/null 2>"$tmp/bench.err" ||
  { bad "the installed fxbench:"; cat "$tmp/bench.err"; }

# melt with the installed module (beside the system's modules).
cmake -DSYSTEM_DIR="$moduledir" -DMODULE="$prefix/$module/libmltfx.so" -DOUT="$tmp/repository" \
  -P "$(dirname "$0")/../../mlt/repository.cmake"
n=$(MLT_REPOSITORY=$tmp/repository melt -query transitions 2>/dev/null | grep -c '^  - fx\.')
[ "$n" -eq 10 ] || bad "melt lists $n of the installed module's transitions, not 10"

[ $failures -eq 0 ] && echo "installed tree: all good" || exit 1
