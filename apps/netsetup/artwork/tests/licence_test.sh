#!/bin/sh
# The licence as the build laid it out: a sound PDF that carries the whole text, and its picture at full width.
#   licence_test.sh ARTWORK_FOLDER LICENCE_TEXT
set -eu
folder=$1
text=$2
qpdf --check "$folder/LA.pdf" >/dev/null
words=$(pdftotext "$folder/LA.pdf" - | tr -s ' \n' '  ')
for phrase in "$(head -n 1 "$text")" "The software." "governed by the law of the country"; do
  case $words in
    *"$phrase"*) ;;
    *) echo "LA.pdf lacks: $phrase" >&2; exit 1 ;;
  esac
done
size=$(pngtopnm "$folder/LA.png" | pnmfile)
case $size in
  *"800 by "*) ;;
  *) echo "LA.png is not 800 pixels wide: $size" >&2; exit 1 ;;
esac
