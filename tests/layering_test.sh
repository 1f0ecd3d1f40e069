#!/bin/sh
# The layers include only those below them: app -> ui, cli, web -> session -> engine. The engine
# includes no front end and no session; the session no front end and no toolkit (Qt, windows.h);
# the front ends none of each other (the page takes the form's toolkit-free layout, ui/form1_layout.hpp,
# as both windows do). Each offending include is named with its file and line.
set -eu
root=$1
status=0
# folder, the pattern of what it may not include, what that is
check() {
  found=$(cd "$root" && find "$1" -name '*.hpp' -o -name '*.cpp' -o -name '*.in' |
    xargs grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*$2" 2>/dev/null || true)
  if [ -n "$found" ]; then
    echo "$1 includes $3:" >&2
    echo "$found" >&2
    status=1
  fi
}
check engine '"(session|ui|cli|web|app)/' 'a layer above it'
check session '"(ui|cli|web|app)/' 'a front end'
check session '<(Q[A-Za-z]+|windows\.h|qt[a-z/]*\.h)>' 'a toolkit header'
check cli '"(ui|web|app)/' 'another front end'
check ui '"(cli|web|app)/' 'another front end'
[ -d "$root/web" ] && check web '"(ui/(qt|win32)|cli|app)/' 'another front end'
exit $status
