#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop needs of
# it, then makes the Debian package with scripts/make-package and checks it:
# lintian finds nothing to warn of, and it holds what the install holds.
#   tests/install/install_test.sh BUILD_FOLDER EMF_FILE
set -euo pipefail
build=$1
metafile=$2
source=$(cd "$(dirname "$0")/../.." && pwd -P)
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
installed=(bin/Dapplix bin/dapplix-batch lib/dapplix/dapplix-render.so bin/dapplix-thumbnailer
           share/thumbnailers/dapplix.thumbnailer share/dapplix/fonts.conf share/man/man1/dapplix-thumbnailer.1
           "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
           share/man/man1/Dapplix.1 share/man/man1/dapplix-batch.1 "$completion" "${icons[@]}")
for file in "${installed[@]}"; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
for side in 16 256; do
  size=$(file -b "$prefix/share/icons/hicolor/${side}x${side}/apps/$app_id.png")
  [[ $size == *"$side x $side"* ]] || fail "icon of side $side is $size"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")
[[ $exec_line == "Dapplix %f" ]] || fail "the menu starts '$exec_line', not Dapplix with one file"
# "Open with" offers Dapplix for every kind of file it reads.
mime_types=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/$app_id.desktop")
for type in image/bmp image/vnd.microsoft.icon image/emf image/wmf; do
  [[ ";$mime_types" == *";$type;"* ]] || fail "the menu entry lacks the file type $type: $mime_types"
done

# The metadata must validate without a remark, but for the capital in the
# id, which the menu entry, the icon and the window's desktop name share.
validate_metadata() {
  local report
  report=$(appstreamcli validate --pedantic "$@" 2>&1) || {
    fail "AppStream metadata ($*): $report"
    return
  }
  if grep -E '^[EWIP]: ' <<<"$report" | grep -v ": cid-contains-uppercase-letter $app_id$"; then
    fail "AppStream metadata ($*): $report"
  fi
}
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
validate_metadata --no-net "$metainfo"
# A screenshot's address would be fetched, and this machine may be offline.
grep -q '<screenshot' "$metainfo" || validate_metadata "$metainfo"

# The installed tool finds its drawing module from where it lies.
"$prefix/bin/dapplix-batch" --render "$metafile" -o "$work/drawn.bmp" || fail "installed dapplix-batch cannot draw a metafile"

# Every option a program's help names is in its man page.
for program in Dapplix dapplix-batch; do
  manual=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man --nh --nj -l "$prefix/share/man/man1/$program.1" 2>&1)
  options=$("$prefix/bin/$program" --help | grep -oE -- '(^|[ [(|])--?[a-zA-Z][a-zA-Z-]*([] ,)|]|$)' |
            grep -oE -- '--?[a-zA-Z][a-zA-Z-]*' | sort -u)
  for option in $options; do
    grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|$)" <<<"$manual" || fail "$program's man page lacks $option"
  done
done

# bash-completion loads the installed completion when the command is first
# completed; it registers itself for the tool.
bash -c "source '$prefix/$completion' && complete -p dapplix-batch" | grep -q -- "-F _dapplix_batch" ||
  fail "the installed completion does not complete dapplix-batch"

# One version everywhere it is written.
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[[ $("$prefix/bin/Dapplix" --version) == "Dapplix $version" ]] ||
  fail "Dapplix --version says '$("$prefix/bin/Dapplix" --version)', debian/changelog $version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
for program in Dapplix dapplix-batch; do
  grep -q "^\.TH .* \"Dapplix $version\"" "$prefix/share/man/man1/$program.1" ||
    fail "$program's man page is not of version $version"
done

# The package, as its command makes it; with a screenshot's address that
# must be escaped in the metadata.
screenshot_url='https://orvanto.org/dapplix/screenshot.png?size=large&theme=light'
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=4}
"$source/scripts/make-package" --screenshot-url "$screenshot_url" --output "$work/package" >"$work/package.log" 2>&1 || {
  cat "$work/package.log" >&2
  fail "scripts/make-package"
}
package=$work/package/dapplix_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $package ]]; then
  fail "no package made"
else
  # Lintian's errors and warnings fail; so do its notes that a binary is not
  # stripped or binds lazily, though they are only information.
  lint_status=0
  lint=$(lintian --pedantic --display-info --fail-on error,warning "$package" 2>&1) || lint_status=$?
  lint=$(grep -v '^running with root privileges' <<<"$lint" || true)
  if ((lint_status != 0)) || grep -qE ': (hardening-no-bindnow|binary-has-unneeded-section) ' <<<"$lint"; then
    fail "lintian (status $lint_status): $lint"
  elif [[ -n $lint ]]; then
    echo "$lint"
  fi

  # The package holds what the install holds, under /usr, with man pages
  # compressed (and documents perhaps), and Debian's copyright and changelog.
  mapfile -t packaged < <(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's|^\./||')
  declare -A in_package=()
  for file in "${packaged[@]}"; do in_package[$file]=1; done
  declare -A expected=([usr/share/doc/dapplix/copyright]=1 [usr/share/doc/dapplix/changelog.gz]=1)
  while IFS= read -r file; do
    case "$file" in
      share/man/*) candidates=("usr/$file.gz") ;;
      share/doc/*) candidates=("usr/$file" "usr/$file.gz") ;;
      *) candidates=("usr/$file") ;;
    esac
    found=""
    for candidate in "${candidates[@]}"; do
      [[ -n ${in_package[$candidate]:-} ]] && found=$candidate
    done
    if [[ -n $found ]]; then
      expected[$found]=1
    else
      fail "the package lacks ${candidates[0]}, which cmake --install installs"
    fi
  done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||')
  for file in "${packaged[@]}"; do
    [[ -n ${expected[$file]:-} ]] || fail "the package holds $file, which cmake --install does not"
  done

  dpkg-deb -x "$package" "$work/unpacked"
  grep -qF "<image>${screenshot_url//&/&amp;}</image>" "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the package's metadata does not name the screenshot $screenshot_url"
  validate_metadata --no-net "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
  depends=$(dpkg-deb -f "$package" Depends)
  for library in libqt6widgets6 libqt6gui6 libspng0 libc6 qt6-qpa-plugins qt6-translations-l10n fonts-liberation2; do
    [[ $depends == *"$library"* ]] || fail "package does not depend on $library: $depends"
  done
fi

if ((failures > 0)); then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "installed and packaged: ${#installed[@]} files checked, $(basename "$package") lintian-clean"
