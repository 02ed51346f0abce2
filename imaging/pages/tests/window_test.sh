#!/usr/bin/env bash
# A person at ScanStation under Xvfb, on the simulated feeder with seven sheets: several pages into one PDF, arranged
# first. Duplex order, a turn, a drag, Shift-click, Delete with its question and the magnifier; OK writes the pages in
# that order and turn. Then Help opens its page through the desktop's opener, Escape is Cancel with its question, and
# a confirmed Cancel writes nothing. Screenshots are kept in $PAGES_SHOTS when it is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/browser.sh"
need_tools Xvfb xdotool qpdf ppmmake pnmtopng pngtopnm pamcut pnmtopnm
logs=("$OLVEX_HOME/scanstation.log")
stage=$OLVEX_STAGE
probe=$1
screen_shot=$2
app=$stage/Applications/ScanStation.app
shots=${PAGES_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../../../apps/scanstation/tests/display.supp:print_suppressions=0

display_start

# The screen as it shows, top windows included.
shot() { "$screen_shot" "$shots/$1.png" || fail "the screen could not be read"; }
# pixel NAME X Y: the colour at a point of a shot, as "R G B".
pixel() { pngtopnm "$shots/$1.png" | pamcut -left "$2" -top "$3" -width 1 -height 1 | pnmtopnm -plain | tail -1 | xargs; }
# near "R G B" "R G B": every channel within 24 of the other's.
near() {
  local a=($1) b=($2) i
  for i in 0 1 2; do ((${a[i]} - ${b[i]} <= 24 && ${b[i]} - ${a[i]} <= 24)) || return 1; done
}
# geometry WINDOW: "X Y WIDTH HEIGHT" on the screen.
geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 && sleep 0.4; }
pages_waiting() { ls "$OLVEX_HOME"/TemporaryItems/scan-pages-*/page*.raw 2>/dev/null | wc -l; }
# status_line: what the scan window's status line says, selected with a triple click and copied to the clipboard.
status_line() {
  xdotool mousemove --window "$scanner" 30 662 click --repeat 3 --delay 30 1 key ctrl+c
  "$probe" clipboard
}

# Seven sheets, each its own colour.
for i in 1 2 3 4 5 6 7; do
  ppmmake "rgb:$(printf %02x $((i * 35)))/80/$(printf %02x $((255 - i * 30)))" 425 550 | pnmtopng >"$OLVEX_HOME/sheet$i.png"
done
mkdir -p "$OLVEX_HOME/out"
sheets=()
for i in 1 2 3 4 5 6 7; do sheets+=(--page "$OLVEX_HOME/sheet$i.png"); done
# ScanStation on a feeder with the seven sheets, launched into the folder "out" with prefix Scan from 1.
start() {
  "$stage/bin/olvex-sim" --model feeder "${sheets[@]}" --page-dpi 50 -- \
    "$probe" launch "$app" "Sim Feeder" "$OLVEX_HOME/out" Scan 1 >>"$OLVEX_HOME/scanstation.log" 2>&1 &
  program=$!
  wait_for '[[ -n $(window "Sim Feeder") ]]' 30 || fail "the scan window did not open"
  scanner=$(window "Sim Feeder")
  xdotool windowfocus --sync "$scanner"
  xdotool key alt+f && sleep 0.2 && xdotool key Down && sleep 0.3 && xdotool key alt+a && sleep 0.3
}
stop() {
  "$probe" quit || fail "the quit event was not delivered"
  wait_for '! running_child "$program"' 20 || fail "ScanStation did not end"
  program=
}
start

# The feeder, 100 dpi: several pages into a PDF, arranged first.
scan_pages() {
  xdotool key alt+d && sleep 0.3 && xdotool key Home && sleep 0.3 && xdotool key Down && sleep 0.5
  xdotool key alt+r && sleep 0.2 && xdotool key Home && sleep 0.3
  xdotool key alt+s
  # Both sides of four sheets: the seven pages and a blank back. A page's file is there from its first row, and Save
  # pages does nothing until the scan has ended, so the count is taken only once the window says that they all wait.
  # A reading cut short (a triple click that a loaded display took as a double one copies a word) is read again.
  said=
  wait_for 'said=$(status_line) && [[ $said == "8 pages wait. Scan more, or press Save pages." ]]' 60 ||
    fail "the feeder's pages did not arrive: the window said $said"
}
scan_pages
count=$(pages_waiting)
((count == 8)) || fail "the window said that 8 pages wait, and $count are in the work folder"
shot scanned
keys_to "$scanner" alt+g
wait_for '[[ -n $(window "Arrange the pages") ]]' 30 || fail "the arrangement dialog did not open"
arrange=$(window "Arrange the pages")
sleep 2
shot arrange-opened

# Cells are 120 by 164 pixels from (20, 40), five to a row.
cell_x() { echo $((20 + ($1 - 1) % 5 * 120 + 60)); }
cell_y() { echo $((40 + ($1 - 1) / 5 * 164 + 60)); }
# click_page WINDOW N: clicks the page in cell N and takes the pointer off the pages at once. Resting on a page for
# two seconds brings up the magnifier beside it, and on a loaded machine it came up over the button clicked next.
click_page() {
  xdotool mousemove --window "$1" "$(cell_x "$2")" "$(cell_y "$2")" click 1 mousemove --window "$1" 700 500 && sleep 0.4
}
click "$arrange" 647 339                                         # duplex: 1 n 2 n-1 ...
click "$arrange" 647 339                                         # and off again, nothing moved by hand: no question
shot arrange-duplex-off
[[ -z $(window "PageMerger") ]] || fail "duplex off asked, though no page was moved by hand"
click "$arrange" 647 339                                         # duplex on
click_page "$arrange" 1
click "$arrange" 710 231                                         # page 1 turned right
# Page 2 is third now. Dragged, it shows as its own picture, in the colour of its thumbnail: its sheet's colour, which
# the dialog draws there once it has taken the clicks.
page_colour="$((2 * 35)) 128 $((255 - 2 * 30))"
read -r dialog_x dialog_y _ <<<"$(geometry "$arrange")"
third=("$((dialog_x + $(cell_x 3)))" "$((dialog_y + $(cell_y 3)))")
shown=
wait_for 'shot arrange-turned && shown=$(pixel arrange-turned "${third[@]}") && near "$shown" "$page_colour"' 10 ||
  fail "the third thumbnail shows $shown, not page 2's $page_colour"
xdotool mousemove --window "$arrange" "$(cell_x 3)" "$(cell_y 3)" mousedown 1
sleep 0.2
xdotool mousemove --window "$arrange" 200 110 && sleep 0.2 && xdotool mousemove --window "$arrange" 26 105
wait_for '[[ -n $(window "Drag picture") ]]' 10 || fail "no picture followed the dragged page"
dragged=$(window "Drag picture")
# It follows the pointer as the dialog takes the moves, and is drawn a moment after it shows.
drag_colour=
wait_for 'read -r x y width height <<<"$(geometry "$dragged")" && shot arrange-dragging &&
  drag_colour=$(pixel arrange-dragging $((x + width / 2)) $((y + height / 2))) &&
  near "$drag_colour" "$page_colour"' 10 || fail "the drag picture shows $drag_colour, not the page's $page_colour"
xdotool mouseup 1 && sleep 0.5                                   # page 2 first: 2 1 n n-1 ...
shot arrange-dropped
click_page "$arrange" 3
xdotool keydown shift && sleep 0.3
click_page "$arrange" 4
xdotool keyup shift && sleep 0.4
shot arrange-shift-click
click "$arrange" 710 191                                         # pages n and n-1 turned left
keys_to "$arrange" Right && sleep 0.3                            # from the anchor, 3, to position 4: page n-1
keys_to "$arrange" Delete
wait_for '[[ -n $(window "PageMerger") ]]' 10 || fail "Delete did not ask first"
sleep 1
shot question
keys_to "$(window "PageMerger")" Return && sleep 0.6
# The pointer rests on a page: the magnifier shows it, and goes when the pointer moves.
xdotool mousemove --window "$arrange" "$(cell_x 2)" "$(cell_y 2)" && sleep 0.3
xdotool mousemove --window "$arrange" "$(cell_x 2)" "$(($(cell_y 2) + 1))"
wait_for '[[ -n $(window "Page") ]]' 10 || fail "the magnifier did not come"
sleep 1
shot magnifier
xdotool mousemove --window "$arrange" 700 500
wait_for '[[ -z $(window "Page") ]]' 10 || fail "the magnifier stayed after the pointer moved"
xdotool mousemove --window "$arrange" 730 565 click 1             # OK
# The progress window is up only while the pages are written: its Cancel is pressed as soon as it shows, and the
# question that follows is declined, so that the save goes on. The save takes the press when it next looks for one,
# which on a loaded machine may be a while, and asks then, unless it has written the last page and returned first.
if timeout 10 xdotool search --sync --onlyvisible --name '^Saving pages$' mousemove --window %1 300 84 click 1 \
  >/dev/null; then
  wait_for '[[ -n $(window "PageMerger") ]] || (($(pages_waiting) == 0))' 30 || fail "the save neither asked nor ended"
fi
if [[ -n $(window "PageMerger") ]]; then
  # Both are centred on the screen: the question is moved aside, as a person would, to show the window under it.
  xdotool windowmove "$(window "PageMerger")" 40 760 && sleep 0.5
  shot progress
  keys_to "$(window "PageMerger")" Escape
else
  echo "the pages were written before the progress window's Cancel could be pressed"
fi
wait_for '[[ -f $OLVEX_HOME/out/Scan001.pdf ]]' 30 || fail "OK wrote no PDF"
# The PDF is written in its place, and is whole once the save has returned; the pages are put away then, a moment after
# the file appears, and on a loaded machine only after the checks below had begun.
wait_for '(($(pages_waiting) == 0))' 30 || fail "the work folder stayed"
shot saved
qpdf --check "$OLVEX_HOME/out/Scan001.pdf" >/dev/null || fail "the PDF does not pass qpdf --check"
[[ $(qpdf --show-npages "$OLVEX_HOME/out/Scan001.pdf") == $((count - 1)) ]] || fail "the PDF does not hold $((count - 1)) pages"
rotations=""
for object in $(qpdf --show-pages "$OLVEX_HOME/out/Scan001.pdf" | sed -n 's/^page [0-9]*: \([0-9]*\) 0 R$/\1/p'); do
  rotation=$(qpdf --show-object="$object" "$OLVEX_HOME/out/Scan001.pdf" | grep -o '/Rotate [0-9]*' | cut -d' ' -f2 || true)
  rotations+="${rotation:-0} "
done
# 2 1 n n-2 ...: page 1 turned right, page n left, page n-1 deleted.
[[ $rotations == "0 90 270 0 0 0 0 " ]] || fail "the pages were not turned as shown: $rotations"
pdftoppm -r 12 -png "$OLVEX_HOME/out/Scan001.pdf" "$shots/page"

# A confirmed Cancel writes nothing and the dialog ends. A declined one keeps it open.
stop
start
scan_pages
keys_to "$scanner" alt+g
wait_for '[[ -n $(window "Arrange the pages") ]]' 30 || fail "the arrangement dialog did not open again"
arrange=$(window "Arrange the pages")
sleep 1
click "$arrange" 68 566                                          # Help
wait_for '[[ -s $seen ]]' 10 || fail "Help reached no opener"
grep -q "/Help/Help/Contents/Resources/en.lproj/pages/arranging-pages.html$" "$seen" || fail "Help opened $(cat "$seen")"
keys_to "$arrange" Escape                                       # Cancel, declined
wait_for '[[ -n $(window "PageMerger") ]]' 10 || fail "Escape did not ask whether to cancel"
keys_to "$(window "PageMerger")" Escape
wait_for '[[ -z $(window "PageMerger") ]]' 10 || fail "the question stayed"
[[ -n $(window "Arrange the pages") ]] || fail "a declined Escape closed the dialog"
click "$arrange" 627 565                                         # Cancel, declined
wait_for '[[ -n $(window "PageMerger") ]]' 10 || fail "Cancel did not ask first"
keys_to "$(window "PageMerger")" Escape
wait_for '[[ -z $(window "PageMerger") ]]' 10 || fail "the question stayed"
[[ -n $(window "Arrange the pages") ]] || fail "a declined Cancel closed the dialog"
click "$arrange" 627 565                                         # Cancel, confirmed
wait_for '[[ -n $(window "PageMerger") ]]' 10 || fail "Cancel did not ask again"
keys_to "$(window "PageMerger")" Return
wait_for '[[ -z $(window "Arrange the pages") ]]' 10 || fail "a confirmed Cancel left the dialog open"
[[ $(ls "$OLVEX_HOME/out") == Scan001.pdf ]] || fail "a cancelled save wrote a file"
# The dialog goes first; its pages are put away a moment later.
wait_for '(($(pages_waiting) == 0))' 10 || fail "the work folder stayed after the cancel"
shot cancelled
stop
echo "pages saved with turns: $rotations"
