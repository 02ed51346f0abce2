#!/usr/bin/env bash
# pictures_test: the screenshot helpers of display.sh read every picture that pngtopnm and xwdtopnm may give, grey
# and 16-bit ones among them, and take a picture that is cut short, or smaller than the part asked about, for "not
# yet": a plain false, with nothing on standard error, where a failed test's reason is looked for.
set -euo pipefail
source "$(dirname "$0")/../display.sh"
need_tools ppmmake pgmmake pnmpaste pamdepth pnmtopng pngtopnm pnmcut ppmhist python3
pictures=$OLVEX_HOME/pictures
mkdir -p "$pictures"

# A light grey window with a black box of 20 by 8 at 10,4: pnmtopng keeps a picture without colour as grey, which
# pngtopnm gives back as a PGM. With one red pixel the same picture stays in colour.
ppmmake rgb:ef/ef/ef 100 40 >"$pictures/plain.ppm"
ppmmake rgb:00/00/00 20 8 | pnmpaste - 10 4 "$pictures/plain.ppm" >"$pictures/text.ppm"
ppmmake rgb:ff/00/00 1 1 | pnmpaste - 99 39 "$pictures/text.ppm" >"$pictures/colour.ppm"
pnmtopng <"$pictures/plain.ppm" >"$pictures/plain.png"
pnmtopng <"$pictures/text.ppm" >"$pictures/grey.png"
pnmtopng <"$pictures/colour.ppm" >"$pictures/colour.png"
pamdepth 65535 "$pictures/text.ppm" | pnmtopng -force >"$pictures/deep.png"
# A picture cut short: a PNG without compression, so that its first half holds the header and the box.
pnmtopng -force -compression 0 <"$pictures/colour.ppm" | head -c 6000 >"$pictures/short.png"
[[ $(pngtopnm "$pictures/grey.png" | head -c 2) == P5 ]] || fail "the grey fixture is not grey"
[[ $(pngtopnm "$pictures/deep.png" | sed -n 3p) == 65535 ]] || fail "the deep fixture has 8 bits"

# check EXPECTED WHAT COMMAND...: COMMAND succeeds when EXPECTED is yes and fails when it is no, saying nothing.
check() {
  local status=0
  "${@:3}" 2>"$OLVEX_HOME/stderr" || status=$?
  [[ ! -s $OLVEX_HOME/stderr ]] || fail "$2 said: $(cat "$OLVEX_HOME/stderr")"
  case $1 in
    yes) ((status == 0)) || fail "$2 was false" ;;
    no) ((status == 1)) || fail "$2 was not plainly false: status $status" ;;
  esac
}
# Where the box lies, in a part of the size of a dialog's caption, and a part beyond the picture's right edge.
box=(5 2 60 18)
for case in "yes grey.png" "yes colour.png" "yes deep.png" "no plain.png" "no short.png"; do
  read -r expected file <<<"$case"
  check "$expected" "the text in $file" picture_has_text "$pictures/$file" "${box[@]}"
  check no "the text beyond $file" picture_has_text "$pictures/$file" 90 2 60 18
done
check yes "the drawing in the grey picture" picture_drawn "$pictures/grey.png" "${box[@]}"
check no "the drawing in the plain picture" picture_drawn "$pictures/plain.png" "${box[@]}"
check no "the drawing beyond the grey picture" picture_drawn "$pictures/grey.png" 90 2 60 18
check no "the drawing in the short picture" picture_drawn "$pictures/short.png" "${box[@]}"
# A picture whose header promises more rows than it holds, as a window that shrank while it was taken gives one.
pnmcut -left 5 -top 2 -width 60 -height 18 "$pictures/text.ppm" | head -c 2000 >"$pictures/short.ppm"
check no "the text in the short picture" python3 "$display_support/picture_pixels.py" dark 20 <"$pictures/short.ppm"

# The icon of a message's corner, by its colour, whatever the picture's depth; none in a grey or a short picture.
icon() { python3 "$display_support/picture_pixels.py" icon <"$1"; }
for case in "red ff/00/00" "yellow ff/d0/00" "blue 20/40/e0"; do
  read -r colour value <<<"$case"
  ppmmake "rgb:$value" 10 10 | pnmpaste - 8 8 "$pictures/plain.ppm" >"$pictures/$colour.ppm"
  pamdepth 65535 "$pictures/$colour.ppm" >"$pictures/$colour-deep.ppm"
  for file in "$colour.ppm" "$colour-deep.ppm"; do
    [[ $(icon "$pictures/$file" 2>&1) == "$colour" ]] || fail "the icon of $file is $(icon "$pictures/$file" 2>&1)"
  done
done
pgmmake 0.5 80 80 >"$pictures/grey.pgm"
{ printf 'P6\n# made by hand\n5 5\n255\n' && ppmmake rgb:ff/00/00 5 5 | tail -c 75; } >"$pictures/commented.ppm"
[[ $(icon "$pictures/commented.ppm" 2>&1) == red ]] || fail "the picture with a comment shows no red icon"
# Cut short after the rows of the icon: a picture that is not whole is not looked at.
head -c 5000 "$pictures/red.ppm" >"$pictures/short-red.ppm"
for file in grey.pgm short-red.ppm plain.png; do
  [[ -z $(icon "$pictures/$file" 2>&1) ]] || fail "the $file picture shows the icon $(icon "$pictures/$file" 2>&1)"
done
echo passed
