#!/usr/bin/env bash
# ToneStudio's Levels dialog inside a data source, under a TWAIN application that shows the source's window
# (olvex-scan --show-ui), worked by mouse and keyboard under Xvfb: the Shadow pipette takes a point of the preview and
# Reset and OK answer; then Red is clicked, Tab and Shift+Tab go from box to box, a number typed into the input
# highlight is taken as Shift+Tab leaves its box, and Escape closes the dialog. The scan that the host then writes must
# carry that adjustment and no other. Screenshots are kept in $HOST_DIALOG_SHOTS when that is set. The places below are
# of the dialog's own face, which opens beside the scan window.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm pnmcut pnmtoplainpnm pnmtopng cmp python3
logs=("$OLVEX_HOME/host.log")
stage=$OLVEX_STAGE
check=$(dirname "$0")/tone_scan_check.py
shots=${HOST_DIALOG_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../../../apps/scanstation/tests/display.supp:print_suppressions=0

display_start

opened() { wait_for "[[ -n \$(window \"$1\") ]]" 20 || fail "$1 did not open"; }
closed() { wait_for "[[ -z \$(window \"$1\") ]]" 20 || fail "$1 did not close: it takes no input inside the source"; }
# at X Y: a click at that place of the Levels dialog.
at() { xdotool mousemove --window "$(window Levels)" "$1" "$2" click 1; }
# box NAME X Y: the picture of the first digit in the dialog's box at that place, into $shots/NAME.png: neither the
# box's frame, which shows whether the dialog is in front, nor a caret after the digit.
box() {
  picture_pnm "$(window Levels)" | pnmcut -left $(($2 + 3)) -top $(($3 + 4)) -width 8 -height 16 |
    pnmtopng >"$shots/$1.png"
}

python3 "$check" write "$OLVEX_HOME/page.ppm"
"$stage/bin/olvex-sim" --model office --tone-tables --page "$OLVEX_HOME/page.ppm" --page-dpi 100 -- \
  "$stage/bin/olvex-scan" --source "Sim Office" --show-ui --output "$OLVEX_HOME/host.png" >"$OLVEX_HOME/host.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "olvex-scan --show-ui opened no scan window"
scanner=$(window "Sim Office")
sleep 1
shot window "$scanner"
keys_to "$scanner" alt+r Home # 50 dpi
xdotool key alt+p
# The preview is there once the place on the page's fourth band, where the pipette picks below, is no longer white.
wait_for 'shot preview "$scanner" && [[ $(pnmcut -left 170 -top 296 -width 1 -height 1 "$shots/preview.ppm" |
  pnmtoplainpnm | tail -1 | xargs) != "255 255 255" ]]' 60 || fail "the preview did not come"

# Levels…, under the preview.
xdotool mousemove --window "$scanner" 68 599 click 1
opened Levels
sleep 1
shot levels
box shadow-before 120 172
# The Shadow pipette waits for a click on the preview, on the page's fourth band; the input shadow then shows the
# point's level.
at 422 62
sleep 0.5
xdotool mousemove --window "$scanner" 170 296 click 1
wait_for 'box shadow-picked 120 172 && ! cmp -s "$shots/shadow-before.png" "$shots/shadow-picked.png"' 10 ||
  fail "the Shadow pipette took no point of the preview"
shot levels-picked
at 414 394 # Reset
wait_for 'box shadow-reset 120 172 && cmp -s "$shots/shadow-before.png" "$shots/shadow-reset.png"' 10 ||
  fail "Reset did not put the input shadow back"
at 506 394 # OK
closed Levels

# Again: Red by the mouse, a click into the input shadow, Tab past the gamma to the highlight, 128 typed over its
# 255, and Shift+Tab back to the gamma, which takes the 128; Escape closes the dialog as OK does.
xdotool mousemove --window "$scanner" 68 599 click 1
opened Levels
sleep 1
at 23 110 # Red
at 168 184
keys_to "$(window Levels)" Tab Tab End BackSpace BackSpace BackSpace
xdotool type --delay 60 128
keys_to "$(window Levels)" shift+Tab
sleep 0.5
shot levels-red
keys_to "$(window Levels)" Escape
closed Levels

keys_to "$scanner" alt+s
wait_for '! running_child "$program"' 60 || fail "olvex-scan did not end after the scan"
status=0
wait "$program" || status=$?
program=
((status == 0)) || fail "olvex-scan ended with status $status"
[[ -f $OLVEX_HOME/host.png ]] || fail "olvex-scan wrote no scan"
python3 "$check" highlight "$OLVEX_HOME/host.png" 0 128 ||
  fail "the scan does not carry the red input highlight of 128 alone"
