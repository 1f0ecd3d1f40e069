# fish completion for recipe-convert: its options, file names after the options that take a file,
# and the usual code pages after --code-page.

complete -c recipe-convert -s i -l items -r -F -d 'Item data file'
complete -c recipe-convert -s s -l source -r -F -d 'Source recipe file (C2)'
complete -c recipe-convert -s o -l dest -r -F -d 'Destination recipe file (C1)'
complete -c recipe-convert -l check -d 'Read, convert and report; write nothing'
complete -c recipe-convert -l log -r -F -d 'Write the whole status log to FILE too'
complete -c recipe-convert -s q -l quiet -d 'Show only errors and skipped lines'
complete -c recipe-convert -l code-page -x -a 'UTF-8 ISO-8859-1 ISO-8859-15 CP1252 CP1251 KOI8-R SHIFT_JIS CP932 GBK CP936 GB18030 CP949 EUC-KR BIG5 CP950 EUC-JP' -d 'Files in this code page'
complete -c recipe-convert -s h -l help -d 'Show the usage'
complete -c recipe-convert -l version -d 'Show the version'
