#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop needs of
# it, then builds the Debian package and checks what it holds.
#   tests/install/install_test.sh BUILD_FOLDER EMF_FILE
set -euo pipefail
build=$1
metafile=$2
app_id=org.orvanto.Dapplix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

icons=()
for side in 16 24 32 48 64 128 256; do
  icons+=("share/icons/hicolor/${side}x${side}/apps/$app_id.png")
done
completion=share/bash-completion/completions/dapplix-batch
installed=(bin/Dapplix bin/dapplix-batch lib/dapplix/dapplix-render.so
           "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
           share/man/man1/dapplix-batch.1 "$completion" "${icons[@]}")
for file in "${installed[@]}"; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
for side in 16 256; do
  size=$(file -b "$prefix/share/icons/hicolor/${side}x${side}/apps/$app_id.png")
  [[ $size == *"$side x $side"* ]] || fail "icon of side $side is $size"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "AppStream metadata: $(appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml")"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")
[[ $exec_line == "Dapplix %f" ]] || fail "the menu starts '$exec_line', not Dapplix with one file"
# "Open with" offers Dapplix for every kind of file it reads.
mime_types=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/$app_id.desktop")
for type in image/bmp image/vnd.microsoft.icon image/emf image/wmf; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the menu entry lacks the file type $type: $mime_types"
done

# The installed tool finds its drawing module from where it lies.
"$prefix/bin/dapplix-batch" --render "$metafile" -o "$work/drawn.bmp" || fail "installed dapplix-batch cannot draw a metafile"

# Every option the tool lists is in its man page.
for option in $("$prefix/bin/dapplix-batch" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "${option//-/\\\\-}" "$prefix/share/man/man1/dapplix-batch.1" || fail "man page lacks $option"
done

# bash-completion loads the installed completion when the command is first
# completed; it registers itself for the tool.
bash -c "source '$prefix/$completion' && complete -p dapplix-batch" | grep -q -- "-F _dapplix_batch" ||
  fail "the installed completion does not complete dapplix-batch"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack"
}
packages=("$work"/package/dapplix_*.deb)
[[ -f ${packages[0]} ]] || fail "no package made"
contents=$(dpkg-deb -c "${packages[0]}" | awk '{ print $6 }')
for file in bin/Dapplix bin/dapplix-batch lib/dapplix/dapplix-render.so \
            "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" "$completion" \
            "${icons[@]}"; do
  grep -qx "./usr/$file" <<<"$contents" || fail "package lacks /usr/$file"
done
depends=$(dpkg-deb -f "${packages[0]}" Depends)
for library in libqt6widgets6 libqt6gui6 libspng0 libc6 qt6-qpa-plugins qt6-translations-l10n fonts-liberation2; do
  [[ $depends == *"$library"* ]] || fail "package does not depend on $library: $depends"
done

if ((failures > 0)); then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "installed and packaged: ${#installed[@]} files, $(basename "${packages[0]}")"
