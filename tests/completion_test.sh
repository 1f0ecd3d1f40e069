#!/bin/bash
# recipe-convert's bash completion offers its options, file names after an option that takes a
# file, and code pages after --code-page.
set -eu
source "$1/cli/completions/recipe-convert.bash"
complete_words() {  # the words on the line; prints what completion offers for the last
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _recipe_convert
  printf '%s\n' "${COMPREPLY[@]}"
}
status=0
expect() {  # what, the offer, a word it must hold
  if ! printf '%s\n' "$2" | grep -qx -- "$3"; then
    echo "completion of $1 lacks $3: $(echo $2)" >&2
    status=1
  fi
}
expect "--c" "$(complete_words recipe-convert --c)" --check
expect "--c" "$(complete_words recipe-convert --c)" --code-page
expect "--code-page C" "$(complete_words recipe-convert --code-page C)" CP1252
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/items.txt"
expect "-i FOLDER/it" "$(complete_words recipe-convert -i "$folder/it")" "$folder/items.txt"
exit $status
