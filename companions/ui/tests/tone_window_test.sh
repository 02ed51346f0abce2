#!/usr/bin/env bash
# A person at ScanStation under Xvfb adjusts a scan with all four of ToneStudio's dialogs, then scans: the saved
# file's bands must be the page's colours through the tables that this test computes anew from the blocks that the
# window logged for the scan. The window hands the tables to the scanner, which puts them to use, so the bands show
# them applied exactly once. Then each dialog opens beside the scan window, where it leaves the preview in sight, its
# Help opens its page through the desktop's opener and Escape closes it, and each opens the next from its own
# buttons. A pipette's wait ends on Scan and on Escape. Screenshots are kept in $TONE_SHOTS when that is set. The
# places below are of the dialogs moved to 60, 80 on the screen.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/browser.sh"
need_tools Xvfb xdotool xwd xwdtopnm python3
logs=("$OLVEX_HOME/scanstation.log")
stage=$OLVEX_STAGE
probe=$1
app=$stage/Applications/ScanStation.app
check=$(dirname "$0")/tone_scan_check.py
shots=${TONE_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/Desktop"
export OLVEX_TONE_LOG=$OLVEX_HOME/tone.log

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../../../apps/scanstation/tests/display.supp:print_suppressions=0

display_start

# drag X1 Y1 X2 Y2 [X3 Y3]: presses, moves in steps to each point in turn, releases.
drag() {
  local x=$1 y=$2 i
  xdotool mousemove "$x" "$y" mousedown 1
  shift 2
  while (($# >= 2)); do
    for i in 1 2 3 4 5 6; do
      xdotool mousemove $((x + ($1 - x) * i / 6)) $((y + ($2 - y) * i / 6))
      sleep 0.05
    done
    x=$1 y=$2
    shift 2
  done
  xdotool mouseup 1
}
# type_into DIALOG X Y TEXT: a click at the right end of a box of that dialog puts the caret after its text, which
# goes; then TEXT, once the dialog has the keyboard.
type_into() {
  xdotool mousemove "$2" "$3" click 1
  keys_to "$(window "$1")" BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 60 "$4"
}
opened() { wait_for "[[ -n \$(window \"$1\") ]]" 20 || fail "$1 did not open"; }
# to_corner TITLE: the dialog moved to 60, 80, where the places below lie.
to_corner() { xdotool windowmove --sync "$(window "$1")" 60 80 && sleep 0.3; }
# beside TITLE: the dialog lies wholly right of the scan window, off its preview.
beside() {
  local X Y WIDTH HEIGHT SCREEN WINDOW right
  eval "$(xdotool getwindowgeometry --shell "$scanner")"
  right=$((X + WIDTH))
  eval "$(xdotool getwindowgeometry --shell "$(window "$1")")"
  ((X >= right)) || fail "$1 opened at $X, $Y, over the scan window, whose right edge is at $right"
}
# click_in TITLE X Y: a click at that place of the dialog.
click_in() { xdotool mousemove --window "$(window "$1")" "$2" "$3" click 1; }
closed() { wait_for "[[ -z \$(window \"$1\") ]]" 20 || fail "$1 did not close"; }

python3 "$check" write "$OLVEX_HOME/page.ppm"
"$stage/bin/olvex-sim" --model office --tone-tables --page "$OLVEX_HOME/page.ppm" --page-dpi 100 -- \
  "$app/Contents/Linux/ScanStation" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
# With one scanner installed ScanStation takes it at once; with several it asks.
wait_for '[[ -n $(window "Select Scanner") || -n $(window "Sim Office") ]]' 30 || fail "ScanStation did not start"
if [[ -n $(window "Select Scanner") ]]; then
  chooser=$(window "Select Scanner")
  picture_pnm "$chooser" >"$shots/select.ppm"
  read -r x y < <("$probe" row "$shots/select.ppm" "Sim Office") || fail "no row for Sim Office"
  xdotool mousemove --window "$chooser" "$x" "$y" click --repeat 2 --delay 80 1
fi
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open"
scanner=$(window "Sim Office")
xdotool mousemove --window "$scanner" 200 300
keys_to "$scanner" alt+r Home  # 50 dpi
xdotool key alt+p
sleep 6
# The buttons under the preview, in the scan window.
under_preview() { xdotool mousemove --window "$scanner" "$1" 599 click 1; }

# Levels, moved aside to bare the page: the master input highlight dragged to 205, gamma 2 typed (committed when the
# focus leaves it), red, the output-image button held, and the shadow pipette on the page's fourth band.
under_preview 68
opened Levels
xdotool windowmove --sync "$(window Levels)" 560 80
dx=500
sleep 0.5
drag $((dx + 416)) 243 $((dx + 370)) 243
type_into Levels $((dx + 322)) 263 2
xdotool mousemove $((dx + 205)) 263 click 1
xdotool mousemove $((dx + 79)) 187 click 1
xdotool mousemove $((dx + 526)) 392 mousedown 1
sleep 0.8
shot levels-output
xdotool mousemove $((dx + 526)) 392 mouseup 1
xdotool mousemove $((dx + 481)) 141 click 1
sleep 0.5
xdotool mousemove 170 296 click 1
sleep 1
# The second curve button's menu is there while the button is still held, at the pointer; the release leaves it
# open, and a click takes the third type, two rows down.
xdotool mousemove $((dx + 572)) 204 mousedown 1
sleep 0.8
shot levels-curves
xdotool mouseup 1
sleep 0.3
xdotool mousemove $((dx + 617)) 258 click 1
sleep 0.5
shot levels
xdotool mousemove $((dx + 565)) 473 click 1 # OK
closed Levels

# Tone curve: two points added, the second dragged past the first, where it goes, and back.
under_preview 189
opened "Tone Curve"
to_corner "Tone Curve"
xdotool mousemove 323 300 click 1
sleep 0.3
xdotool mousemove 395 230 click 1
sleep 0.3
drag 395 230 310 232 405 222
sleep 0.5
shot tone-curve
keys_to "$(window "Tone Curve")" ctrl+w
closed "Tone Curve"

# Colour palette: a target point on the page (its yellow band, below the dialog), a cell of the wheel, and 200 typed for red.
under_preview 430
opened "Colour Palette"
to_corner "Colour Palette"
xdotool mousemove 469 311 click 1
sleep 0.5
xdotool mousemove 170 547 click 1
sleep 0.8
xdotool mousemove 152 270 click 1
type_into "Colour Palette" 526 207 200
xdotool mousemove 501 239 click 1
sleep 0.8
shot colour-palette
xdotool mousemove 565 517 click 1 # OK
closed "Colour Palette"

# Image control, moved aside first: without a window manager a window that lies wholly on another of the program's
# stays black on this display, though it takes its clicks. Then the brightness slider dragged.
under_preview 310
opened "Image Control"
xdotool windowmove --sync "$(window "Image Control")" 520 80
sleep 0.5
drag 749 143 790 143
sleep 0.5
shot image-control
xdotool mousemove 881 444 click 1 # OK
closed "Image Control"

xdotool mousemove --window "$scanner" 448 697 click 1 # Scan
wait_for '[[ -f $OLVEX_HOME/Desktop/Scan001.png ]]' 60 || fail "the scan was not saved"
sleep 1
python3 "$check" check "$OLVEX_HOME/Desktop/Scan001.png" "$OLVEX_TONE_LOG" ||
  fail "the saved scan does not carry the adjustment"
python3 "$check" curve "$OLVEX_TONE_LOG" 5 || fail "the curve menu did not choose the third type"

# Each dialog opens beside the scan window; its Help hands the desktop's opener its page of the help book, and Escape
# closes it, as the dialogs have no Cancel.
for dialog in "Levels:68:54 394:levels" "Tone Curve:189:54 374:tone-curve" "Image Control:310:58 366:image-control" \
  "Colour Palette:430:54 438:colour-palette"; do
  IFS=: read -r title button help page <<<"$dialog"
  under_preview "$button"
  opened "$title"
  sleep 0.5
  beside "$title"
  shot "beside-${page}"
  : >"$seen"
  click_in "$title" $help
  wait_for '[[ -s $seen ]]' 10 || fail "Help of $title reached no opener"
  grep -q "/Help/Help/Contents/Resources/en.lproj/pages/${page}.html\$" "$seen" || fail "Help of $title opened $(cat "$seen")"
  [[ -f $(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][len("file://"):]))' "$(cat "$seen")") ]] ||
    fail "Help of $title names no page that is there: $(cat "$seen")"
  keys_to "$(window "$title")" Escape
  closed "$title"
done

# Each dialog opens the next from its own buttons, at the same place, in front: tone curve, image control, palette.
under_preview 68
opened Levels
click_in Levels 206 26
opened "Tone Curve"
click_in "Tone Curve" 74 26
opened "Image Control"
click_in "Image Control" 338 324
opened "Colour Palette"
click_in "Colour Palette" 506 438
closed "Colour Palette"

# The palette's pipette waits for a click on the preview. Scan pressed meanwhile ends the wait and scans at once; and
# Escape, with the keyboard in the palette, ends the wait alone: the palette stays until the next Escape.
under_preview 430
opened "Colour Palette"
to_corner "Colour Palette"
xdotool mousemove 469 345 click 1 # Pick Colour…
sleep 0.5
xdotool mousemove --window "$scanner" 448 697 click 1 # Scan
wait_for '[[ -f $OLVEX_HOME/Desktop/Scan002.png ]]' 60 || fail "Scan pressed while the pipette waited did not scan"
closed "Colour Palette"
under_preview 430
opened "Colour Palette"
to_corner "Colour Palette"
xdotool mousemove 469 345 click 1 # Pick Colour…
sleep 0.5
keys_to "$(window "Colour Palette")" Escape
sleep 0.5
[[ -n $(window "Colour Palette") ]] || fail "the Escape that ended the pipette's wait closed the palette"
keys_to "$(window "Colour Palette")" Escape
closed "Colour Palette"
signal_child TERM "$program" || true
program=
