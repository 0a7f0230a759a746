# bash completion for dapplix-batch: its options, the colour list's names
# after --colour, folders after -O, and files elsewhere (pictures where an
# input goes). It needs nothing but bash itself.

_dapplix_batch_colours="clBlack clMaroon clGreen clOlive clNavy clPurple clTeal clGray clSilver
clRed clLime clYellow clBlue clFuchsia clAqua clWhite clMoneyGreen clSkyBlue clCream clMedGray
clActiveBorder clActiveCaption clAppWorkSpace clBackground clBtnFace clBtnHighlight clBtnShadow
clBtnText clCaptionText clGradientActiveCaption clGradientInactiveCaption clGrayText clHighlight
clHighlightText clHotLight clInactiveBorder clInactiveCaption clInactiveCaptionText clInfoBk
clInfoText clMenu clMenuBar clMenuHighlight clMenuText clScrollBar cl3DDkShadow cl3DLight clWindow
clWindowFrame clWindowText"

_dapplix_batch_options="--scatter --lines --frame --colour --step-back --initial -o -O --in-place
--jobs --seed --files-from --null --info --render --help --version"

# The names of the list that begin with the word, whatever its case: the
# tool takes clred for clRed.
_dapplix_batch_colours_for() {
  local word=${1,,} name
  for name in $_dapplix_batch_colours; do
    [[ ${name,,} == "$word"* ]] && COMPREPLY+=("$name")
  done
}

# Files and folders that begin with the word; with a pattern, only the
# files that match it (in any case) beside every folder.
_dapplix_batch_files() {
  local word=$1 pattern=${2-} path restore
  compopt -o filenames 2>/dev/null
  restore=$(shopt -p nocasematch)
  shopt -s nocasematch
  while IFS= read -r path; do
    if [[ -d $path || -z $pattern || $path == $pattern ]]; then
      COMPREPLY+=("$path")
    fi
  done < <(compgen -f -- "$word")
  eval "$restore"
}

_dapplix_batch_folders() {
  compopt -o filenames 2>/dev/null
  local path
  while IFS= read -r path; do COMPREPLY+=("$path"); done < <(compgen -d -- "$1")
}

_dapplix_batch() {
  COMPREPLY=()
  local word=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]-}
  local at
  # After "--" every word is a file.
  for ((at = 1; at < COMP_CWORD; ++at)); do
    if [[ ${COMP_WORDS[at]} == -- ]]; then
      _dapplix_batch_files "$word" '*.@(bmp|ico|emf|wmf)'
      return 0
    fi
  done
  # --option=VALUE: bash splits at '=', so the option is two words back.
  if [[ $previous == = && COMP_CWORD -ge 2 ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $word == = ]]; then
    previous=${COMP_WORDS[COMP_CWORD - 1]}
    word=
  fi
  case $previous in
    --colour) _dapplix_batch_colours_for "$word"; return 0 ;;
    -O) _dapplix_batch_folders "$word"; return 0 ;;
    -o | --files-from) _dapplix_batch_files "$word"; return 0 ;;
    --scatter | --lines | --frame | --seed | --jobs) return 0 ;;
  esac
  if [[ $word == -* ]]; then
    local option
    for option in $_dapplix_batch_options; do
      [[ $option == "$word"* ]] && COMPREPLY+=("$option")
    done
    return 0
  fi
  if [[ $COMP_CWORD -gt 1 && ${COMP_WORDS[1]} == --info ]]; then
    _dapplix_batch_files "$word"
  else
    _dapplix_batch_files "$word" '*.@(bmp|ico|emf|wmf)'
  fi
  return 0
}

complete -F _dapplix_batch dapplix-batch
