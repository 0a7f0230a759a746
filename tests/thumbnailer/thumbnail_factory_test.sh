#!/usr/bin/env bash
# GNOME's thumbnail factory, as Nautilus uses it, makes thumbnails of the
# LibreOffice and Inkscape EMF and WMF files with the thumbnailer installed
# into a prefix: the entry found through XDG_DATA_DIRS, the program run in
# the factory's own bubblewrap sandbox. The entry claims every name of EMF
# and WMF and no type another installed thumbnailer draws already.
#   tests/thumbnailer/thumbnail_factory_test.sh BUILD_FOLDER METAFILE_FOLDER
set -euo pipefail
build=$1
metafiles=$2
here=$(cd "$(dirname "$0")" && pwd)
# Debian's Python, which python3-gi serves, whatever python3 comes first.
python=/usr/bin/python3
if ! "$python" -c 'import gi; gi.require_version("GnomeDesktop", "3.0")' 2>/dev/null; then
  echo "skipped: no GNOME thumbnail factory (python3-gi, gir1.2-gnomedesktop-3.0)"
  exit 77
fi
system_bwrap=$(command -v bwrap) || {
  echo "skipped: no bubblewrap"
  exit 77
}
# A container may forbid the namespaces a sandbox needs; the factory then
# makes no thumbnail of any kind there.
"$system_bwrap" --ro-bind / / --unshare-all true 2>/dev/null || {
  echo "skipped: bubblewrap cannot make a sandbox on this machine"
  exit 77
}
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The factory binds its output folder as the sandbox's /tmp, where a bound
# prefix from /tmp would leave its mount point: the prefix lies in the build.
work=$(mktemp -d "$(cd "$build" && pwd)/thumbnail-factory.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/thumbnailers/dapplix.thumbnailer
[[ -f $entry ]] || fail "no thumbnailer entry installed"

# A package installs under /usr, which the sandbox shows; the prefix is
# shown too by a bwrap found first in PATH, which also notes each sandbox.
mkdir -p "$work/bin" "$work/home" "$work/run/user"
chmod 700 "$work/run/user"
cat >"$work/bin/bwrap" <<SHIM
#!/bin/sh
echo "\$*" >>"$work/sandboxes"
exec "$system_bwrap" --ro-bind "$prefix" "$prefix" "\$@"
SHIM
chmod +x "$work/bin/bwrap"
export PATH="$work/bin:$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share:/usr/share"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache
# A runtime folder the sandbox does not show, nor its parent, as on a desktop.
export XDG_RUNTIME_DIR=$work/run/user

head -c 5000 "$metafiles/libreoffice.emf" >"$work/cut.emf"
files=("$metafiles"/{libreoffice,inkscape}.{emf,wmf})
for size in normal large; do
  side=128
  [[ $size == large ]] && side=256
  "$python" "$here/thumbnail_factory.py" "$size" "${files[@]}" "$work/cut.emf" \
    >"$work/made" 2>"$work/said" || fail "the factory ended with $?: $(cat "$work/said")"
  # A thumbnailer that leaves files in the sandbox's folder is warned of.
  [[ ! -s $work/said ]] || fail "the factory said: $(cat "$work/said")"
  for file in "${files[@]}"; do
    read -r _ mime width height colours < <(grep -F "$file " "$work/made") || true
    [[ $mime == image/emf || $mime == image/wmf ]] || fail "$file is not seen as EMF or WMF: $mime"
    # All four are wider than tall; the factory scales nothing down that fits.
    if [[ ${width:-} != "$side" ]] || ((height >= side || height < side / 2 || colours < 16)); then
      fail "$size thumbnail of $file: $(grep -F "$file " "$work/made")"
    fi
  done
  grep -q "^$work/cut.emf image/emf failed: " "$work/made" ||
    fail "a damaged file gave a thumbnail: $(grep -F cut.emf "$work/made")"
done
sandboxes=$(grep -c 'dapplix-thumbnailer -s' "$work/sandboxes" || true)
((sandboxes == 10)) || fail "the thumbnailer ran in $sandboxes sandboxes, not 10"

# Every name shared-mime-info gives EMF and WMF, and no type that another
# thumbnailer (gdk-pixbuf's for BMP and icons) already claims.
mime_types() { sed -n 's/^MimeType=//p' "$1" | tr ';' '\n' | sed '/^$/d' | sort -u; }
ours=$(mime_types "$entry")
for type in image/emf image/wmf $(awk '$2 == "image/emf" || $2 == "image/wmf" { print $1 }' \
                                    /usr/share/mime/aliases); do
  grep -qx "$type" <<<"$ours" || fail "the entry lacks $type"
done
for other in /usr/share/thumbnailers/*.thumbnailer; do
  [[ -f $other ]] || continue
  shared=$(comm -12 <(echo "$ours") <(mime_types "$other"))
  [[ -z $shared ]] || fail "the entry claims what $(basename "$other") draws: $shared"
done

if ((failures > 0)); then
  echo "$failures thumbnail factory check(s) failed" >&2
  exit 1
fi
echo "GNOME's thumbnail factory drew ${#files[@]} metafiles at 128 and 256 pixels in its sandbox"
