#!/usr/bin/env bash
# A person at ScanStation under Xvfb: previews a grey page, opens the levels dialog from under the preview, moves the
# input highlight with a click on its strip, switches to red and back, and scans. The saved file carries the levels.
# Screenshots are kept in $TONE_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm python3
logs=("$OLVEX_HOME/scanstation.log")
stage=$OLVEX_STAGE
probe=$1
app=$stage/Applications/ScanStation.app
shots=${TONE_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/Desktop"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../../../apps/scanstation/tests/display.supp:print_suppressions=0

display_start

shot() { xwd -silent -root | xwdtopnm 2>/dev/null >"$shots/$1.ppm"; }

# A page of grey 128, 4.25 by 11 inches at 100 dpi.
python3 - "$OLVEX_HOME/page.ppm" <<'PY'
import sys
width, height = 425, 1100
with open(sys.argv[1], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    out.write(bytes([128]) * (width * height * 3))
PY

"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.ppm" --page-dpi 100 -- \
  "$app/Contents/Linux/ScanStation" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
# With one scanner installed ScanStation takes it at once; with several it asks.
wait_for '[[ -n $(window "Select Scanner") || -n $(window "Sim Office") ]]' 30 || fail "ScanStation did not start"
if [[ -n $(window "Select Scanner") ]]; then
  chooser=$(window "Select Scanner")
  xwd -silent -id "$chooser" | xwdtopnm 2>/dev/null >"$shots/select.ppm"
  read -r x y < <("$probe" row "$shots/select.ppm" "Sim Office") || fail "no row for Sim Office"
  xdotool mousemove --window "$chooser" "$x" "$y" click --repeat 2 --delay 80 1
fi
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open"
scanner=$(window "Sim Office")
xdotool mousemove --window "$scanner" 200 300
xdotool key alt+r Home  # 50 dpi
xdotool key alt+p
sleep 6
# Levels… lies first in the row under the preview; its dialog opens at 60, 80 on the screen.
xdotool mousemove --window "$scanner" 68 599 click 1
wait_for '[[ -n $(window "Levels") ]]' 30 || fail "the levels dialog did not open"
shot levels-open
# Red, then master again: a channel change sends nothing.
xdotool mousemove 83 190 click 1
sleep 0.5
xdotool mousemove 83 166 click 1
sleep 0.5
# The input strip starts at 117, 158 of the dialog; a press 190 pixels in brings the highlight arrow to 186, level 201.
xdotool mousemove 367 242 click 1
sleep 1
shot levels-moved
xdotool mousemove --window "$scanner" 448 697 click 1  # Scan
wait_for '[[ -f $OLVEX_HOME/Desktop/Scan001.png ]]' 60 || fail "the scan was not saved"
sleep 1
python3 "$(dirname "$0")/page_pixel.py" "$OLVEX_HOME/Desktop/Scan001.png" 162 || fail "the saved scan does not carry the levels"

# The shadow pipette, then a click on the page: grey 128 becomes the shadow, and black.
xdotool mousemove 480 142 click 1
sleep 1
xdotool mousemove --window "$scanner" 170 515 click 1  # the page, below the dialog
sleep 1
shot levels-picked
xdotool mousemove --window "$scanner" 448 697 click 1  # Scan
wait_for '[[ -f $OLVEX_HOME/Desktop/Scan002.png ]]' 60 || fail "the second scan was not saved"
sleep 1
python3 "$(dirname "$0")/page_pixel.py" "$OLVEX_HOME/Desktop/Scan002.png" 0 || fail "the picked shadow did not reach the scan"

# Each dialog opens the next from its own buttons, at the same place, in front: tone curve, image control, palette.
xdotool mousemove 266 106 click 1
wait_for '[[ -n $(window "Tone Curve") ]]' 20 || fail "the levels dialog did not open the tone curve dialog"
sleep 1.5
shot tone-curve
xdotool mousemove 134 106 click 1
wait_for '[[ -n $(window "Image Control") ]]' 20 || fail "the tone curve dialog did not open the image control dialog"
sleep 1.5
shot image-control
xdotool mousemove 398 404 click 1
wait_for '[[ -n $(window "Colour Palette") ]]' 20 || fail "the image control dialog did not open the colour palette"
sleep 1.5
shot colour-palette
# Its OK: the window closes it.
xdotool mousemove 566 486 click 1
wait_for '[[ -z $(window "Colour Palette") ]]' 20 || fail "OK did not close the colour palette"
kill "$program" 2>/dev/null || true
program=
