# bash completion for recipe-convert: its options, file names after the options that take a
# file, and the code pages the system's iconv knows after --code-page.

_recipe_convert() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  case $previous in
    -i | --items | -s | --source | -o | --dest | --log)
      compopt -o filenames 2> /dev/null
      COMPREPLY=($(compgen -f -- "$current"))
      return
      ;;
    --code-page)
      COMPREPLY=($(compgen -W "UTF-8 ISO-8859-1 ISO-8859-15 CP1252 CP1251 KOI8-R SHIFT_JIS CP932 GBK CP936 GB18030 CP949 EUC-KR BIG5 CP950 EUC-JP" -- "$current"))
      return
      ;;
  esac
  COMPREPLY=($(compgen -W "-i --items -s --source -o --dest --check --log -q --quiet --code-page -h --help --version" -- "$current"))
}
complete -F _recipe_convert recipe-convert
