#!/usr/bin/env bash
# The bash completion of dapplix-batch, as bash calls it for a Tab: every
# option the tool's help lists, the colour list's names in any case after
# --colour (also as --colour=), folders after -O, pictures where an input
# goes, and files after "--".
#   tests/batch/completion_test.sh TOOL COMPLETION_SCRIPT
set -uo pipefail
tool=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$script"
# What a Tab after these words offers, one a line, sorted.
offered() {
  COMP_WORDS=(dapplix-batch "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _dapplix_batch
  ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
}
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@" | tr '\n' ' ')
  [[ $got == "$want" ]] || fail "after '$*' offered '$got', not '$want'"
}

[[ $(complete -p dapplix-batch) == *"-F _dapplix_batch dapplix-batch" ]] || fail "not registered"

options=$(offered -)
for option in $("$tool" --help | grep -o -- '--[a-z][a-z-]*' | sort -u) -o -O; do
  grep -qx -- "$option" <<<"$options" || fail "'-' does not offer $option"
done
expect "--scatter --seed --step-back " --s
expect "--in-place --info --initial " --in

# The list's 50 names, each as --help prints it.
help=$("$tool" --help)
colours=$(offered --colour "")
[[ $(wc -l <<<"$colours") -eq 50 ]] || fail "--colour offers $(wc -l <<<"$colours") names, not 50"
for colour in $colours; do
  grep -qw -- "$colour" <<<"$help" || fail "--help does not list $colour"
done
expect "clRed " --colour clr
expect "clBtnFace clBtnHighlight clBtnShadow clBtnText " --colour CLBTN
expect "cl3DDkShadow cl3DLight " --colour = cl3
expect "" --scatter ""

cd "$work" || exit 1
mkdir scans out.d
touch a.bmp B.BMP c.ico d.wmf notes.txt scans/e.bmp -- -x.txt -y.bmp
expect "-y.bmp B.BMP a.bmp c.ico d.wmf out.d scans " ""
expect "out.d scans " -O ""
expect "-x.txt -y.bmp B.BMP a.bmp c.ico d.wmf notes.txt out.d scans " -o ""
expect "scans/e.bmp " scans/
expect "-y.bmp " in.bmp -- -

if ((failures > 0)); then
  echo "$failures completion check(s) failed" >&2
  exit 1
fi
echo "completion: options, colours and files as expected"
