#!/bin/sh
# The README's examples of the three files are the files in examples/, line for line: the code
# block after the paragraph that names each file.
set -eu
root=$1
status=0
check() {  # heading of the paragraph, file
  expected=$(tr -d '\r' < "$root/$2")
  shown=$(awk -v heading="$1" '
    index($0, heading) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$root/README.md")
  if [ "$shown" != "$expected" ]; then
    echo "README: the example after \"$1\" is not $2" >&2
    status=1
  fi
}
check "**Item data file**" examples/item_pch.txt
check "**Source recipe file**" examples/recipe_client.txt
check "**Destination recipe file**" examples/expected/recipe.txt
exit $status
