#!/usr/bin/env bash
# A person at ScanStation, under Xvfb: picks a scanner with the mouse, previews, drags the area, scans with the
# keyboard, and finds the right pixels in the file. Then the choice is remembered, a quit event ends the program, a
# launch event chooses the scanner, the folder, the prefix and the number, and a TWAIN host scans through the window.
# Without a scanner the choice comes back after the failed open, on a small screen the window fits, and under a window
# manager the adjustment dialogs open beside it. Screenshots
# of each window are kept in $SCANSTATION_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm openbox xprop xwininfo
logs=("$OLVEX_HOME/scanstation.log")
stage=$OLVEX_STAGE
probe=$1
app=$stage/Applications/ScanStation.app
shots=${SCANSTATION_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/display.supp:print_suppressions=0

display_start

running() { running_child "$program"; }

"$probe" page "$OLVEX_HOME/page.png"
start() {
  "$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
    "$app/Contents/Linux/ScanStation" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
  program=$!
}

# Previews, drags across part of the blue half, scans, and checks the file that appears.
scan_part_of_the_blue_half() {
  local scanner=$1 file=$2 name=$3
  xdotool mousemove --window "$scanner" 200 300
  shot "$name-window" "$scanner"
  keys_to "$scanner" alt+p
  wait_for '{ shot "$name-preview"; "$probe" locate "$shots/$name-preview.ppm" >/dev/null; }' 30 ||
    fail "no preview of the page appeared"
  local left top width height
  read -r left top width height < <("$probe" locate "$shots/$name-preview.ppm")
  local x1=$((left + width / 5)) y1=$((top + height / 10)) x2=$((left + width * 4 / 5)) y2=$((top + height * 6 / 10))
  xdotool mousemove "$x1" "$y1" mousedown 1 mousemove $(((x1 + x2) / 2)) $(((y1 + y2) / 2)) mousemove "$x2" "$y2" mouseup 1
  keys_to "$scanner" alt+s
  wait_for '[[ -f $file ]]' 60 || fail "$file was not written"
  # Inside a data source the window closes once the host has the image.
  shot "$name-scanned" "$scanner" 2>/dev/null || shot "$name-scanned"
  # 3/5 of the 4.25 inches of the blue half, and half of its 11 inches, at 300 dpi: 765 by 1650 pixels.
  "$probe" check "$file" 700 1500 || fail "$file does not hold the blue part of the page"
}

# 1. A plain start offers every scanner installed; a double click on the office scanner's row takes it.
start
wait_for '[[ -n $(window "Select Scanner") ]]' 30 || fail "the selection dialog did not appear"
chooser=$(window "Select Scanner")
# The dialog may show before it has drawn its rows, so it is looked at again until the office scanner's row is found.
place=
wait_for 'shot select-first "$chooser" && place=$("$probe" row "$shots/select-first.ppm" "Sim Office")' 30 ||
  fail "no row for Sim Office in the dialog"
read -r x y <<<"$place"
xdotool mousemove --window "$chooser" "$x" "$y" click --repeat 2 --delay 80 1
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open on Sim Office"
scanner=$(window "Sim Office")
scan_part_of_the_blue_half "$scanner" "$OLVEX_HOME/Desktop/Scan001.png" plain
# The same area again in black and white, the first of the image types, chosen with the keyboard.
keys_to "$scanner" alt+i Home
xdotool key alt+s
wait_for '[[ -f $OLVEX_HOME/Desktop/Scan002.png ]]' 60 || fail "the black-and-white scan was not written"
"$probe" black "$OLVEX_HOME/Desktop/Scan002.png" || fail "the black-and-white scan is not black where the page is blue"
keys_to "$scanner" ctrl+q
wait_for '! running' 20 || fail "Control-Q did not end ScanStation"

# 2. The choice is remembered: Return takes the preselected row. A quit event ends the program.
start
wait_for '[[ -n $(window "Select Scanner") ]]' 30 || fail "the selection dialog did not appear again"
chooser=$(window "Select Scanner")
shot select-again "$chooser"
xdotool mousemove --window "$chooser" 180 230
keys_to "$chooser" Return
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "Sim Office was not remembered"
"$probe" quit || fail "the quit event was not delivered"
wait_for '! running' 20 || fail "the quit event did not end ScanStation"
program=

# 3. A launch event names the scanner, so no dialog is shown, and the file goes where it says. A file that is there
# already is kept: the scan takes the next number.
mkdir -p "$OLVEX_HOME/out"
echo keep >"$OLVEX_HOME/out/page007.png"
"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
  "$probe" launch "$app" "Sim Office" "$OLVEX_HOME/out" page 7 >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the launched ScanStation opened no scan window"
[[ -z $(window "Select Scanner") ]] || fail "the selection dialog appeared although the event named a scanner"
scanner=$(window "Sim Office")
scan_part_of_the_blue_half "$scanner" "$OLVEX_HOME/out/page008.png" launched
[[ $(cat "$OLVEX_HOME/out/page007.png") == keep ]] || fail "an existing file was replaced"
"$probe" quit || fail "the quit event was not delivered"
wait_for '! running' 20 || fail "the launched ScanStation did not end"
wait "$program" || fail "the launched ScanStation did not end well"
program=
# 4. Inside the data source: olvex-scan --show-ui opens the same window, and the host receives the area dragged there.
# LeakSanitizer's own tracer crashes at this host's exit on the thread storage of a bundle that the source has
# unloaded, so the leak check is left out here; the address checks stay.
LSAN_OPTIONS=$LSAN_OPTIONS:detect_leaks=0 "$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" \
  --page-dpi 100 -- "$stage/bin/olvex-scan" --source "Sim Office" --show-ui --output "$OLVEX_HOME/host.png" \
  >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "olvex-scan --show-ui opened no scan window"
sleep 0.5
scan_part_of_the_blue_half "$(window "Sim Office")" "$OLVEX_HOME/host.png" host
wait "$program" || fail "olvex-scan failed after the window's scan"
program=
# 6. A scanner that falls silent in mid-page: the window goes on taking events during the stall, its Cancel ends the
# scan at once, long before the stall or the transport would end it, with the word that it was cancelled, and a quit
# event then ends the program at once. What is timed holds the readings too: each starts a program under the address
# checker, and beside other tests on two busy processors one took 3 s, so that a cancel seen on the second reading
# took 8 of the 10 s that it had. The bounds, 20 s, are under half of what is left of the stall, which a cancel or quit
# that failed would sit out. The status line is read by selecting it and copying it to the clipboard, which
# the window can only do while it takes events.
status_line() {
  xdotool mousemove --window "$scanner" 30 662 click --repeat 3 --delay 30 1 key ctrl+c
  "$probe" clipboard
}
OLVEX_CLOCK_SPEED=1 "$stage/bin/olvex-sim" --model office --fault stall --page "$OLVEX_HOME/page.png" \
  --page-dpi 100 -- "$probe" launch "$app" "Sim Office" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open for the stalling scanner"
scanner=$(window "Sim Office")
xdotool mousemove --window "$scanner" 200 300
keys_to "$scanner" alt+s
sleep 8  # well into the stall, which lasts close to a minute, even when a busy machine is slow to start the scan
shot stalled "$scanner"
# The copy reaches the clipboard a moment after the key, so the reading is taken again until it comes.
said=
wait_for 'said=$(status_line) && [[ $said == "Scanning…" ]]' 5 || fail "the window did not answer during the stall: $said"
cancelled=$(date +%s%N)
xdotool mousemove --window "$scanner" 190 697 click 1  # Cancel
said=
# A reading cut short (a triple click that a loaded display took as a double one copies a word) is read again.
wait_for 'said=$(status_line) && [[ $said != "Scanning…" && $said == *. ]]' 10 || fail "the cancel did not end the stalled scan"
took=$((($(date +%s%N) - cancelled) / 1000000))
[[ $said == "The scan was cancelled." ]] || fail "after the cancel the window said: $said"
((took <= 20000)) || fail "the cancel took $took ms"
quitting=$(date +%s%N)
"$probe" quit || fail "the quit event was not delivered"
wait_for '! running' 20 || fail "the quit event did not end ScanStation after the cancel"
took=$((($(date +%s%N) - quitting) / 1000000))
((took <= 20000)) || fail "the quit after the cancel took $took ms"
wait "$program" || fail "ScanStation did not end well after the stall"
program=
# 7. No scanner is plugged in. The selection list moves with the arrow keys, Home and End. The scanner chosen cannot
# be reached: the scan engine says so, and the person is back at the choice of scanner, with no scan window whose
# controls do nothing; Escape there ends the program.
"$app/Contents/Linux/ScanStation" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Select Scanner") ]]' 30 || fail "the selection dialog did not appear without a scanner"
chooser=$(window "Select Scanner")
# highlight_after KEY [TEST]: the top of the highlighted row once the key has moved it, as TEST of $top says. The list
# is drawn a moment after it takes the key, so it is looked at again, ten seconds at most, until TEST holds.
highlight_after() {
  local key=$1 test=${2:-true} top=
  keys_to "$chooser" "$key"
  wait_for 'shot "select-$key" "$chooser" && top=$("$probe" highlight "$shots/select-$key.ppm") && eval "$test"' 10
  [[ -n $top ]] || fail "no row is highlighted after $key"
  echo "$top"
}
home=$(highlight_after Home)
end=$(highlight_after End '((top > home))')
((end > home)) || fail "End did not move the choice below the first row ($home, then $end)"
[[ $(highlight_after Up '((top < end))') -lt $end ]] || fail "Up did not move the choice"
[[ $(highlight_after Down '((top == end))') == "$end" ]] || fail "Down did not move the choice back to the last row"
office=$("$probe" index "Sim Office") || fail "Sim Office is not installed"
keys_to "$chooser" Home
for ((i = 0; i < office; i++)); do xdotool key Down; done
keys_to "$chooser" Return
wait_for '[[ -n $(window "Olvex Scan") ]]' 30 || fail "no word that the scanner cannot be reached"
sleep 0.5
shot unreachable "$(window "Olvex Scan")"
keys_to "$(window "Olvex Scan")" Return
wait_for '[[ -n $(window "Select Scanner") ]]' 30 || fail "after the failed open the choice of scanner did not come back"
[[ -z $(window "Sim Office") ]] || fail "a scan window opened for a scanner that cannot be reached"
shot select-after-failure "$(window "Select Scanner")"
keys_to "$(window "Select Scanner")" Escape
wait_for '! running' 20 || fail "Escape in the choice of scanner did not end ScanStation"
program=

# 8. On a screen of 1024 by 600 the scan window fits, the preview giving way, and the buttons at its foot take
# clicks: a tone dialog opens beside it, and Close ends the program.
display_start 1024x600
"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
  "$probe" launch "$app" "Sim Office" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open on the small screen"
scanner=$(window "Sim Office")
sleep 1
eval "$(xdotool getwindowgeometry --shell "$scanner")"
((X >= 0 && Y >= 0 && X + WIDTH <= 1024 && Y + HEIGHT <= 600)) ||
  fail "the scan window lies at $X, $Y, $WIDTH by $HEIGHT, beyond a screen of 1024 by 600"
shot small-screen
keys_to "$scanner" alt+p
# The adjustments take clicks again once the preview has come.
wait_for '{ shot small-screen-preview; "$probe" locate "$shots/small-screen-preview.ppm" >/dev/null; }' 30 ||
  fail "no preview of the page appeared on the small screen"
# Tone Curve, narrower than Levels, finds room on the scan window's right there and so leaves its preview bare.
eval "$(xdotool getwindowgeometry --shell "$scanner")"
right=$((X + WIDTH))
xdotool mousemove --window "$scanner" 190 431 click 1  # Tone Curve..., second below the preview
wait_for '[[ -n $(window "Tone Curve") ]]' 20 || fail "Tone Curve did not open on the small screen"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$(window "Tone Curve")")"
((X >= right && X + WIDTH <= 1024)) ||
  fail "Tone Curve opened at $X, $WIDTH wide, over the scan window, whose right edge is at $right"
keys_to "$(window "Tone Curve")" Escape
wait_for '[[ -z $(window "Tone Curve") ]]' 20 || fail "Escape did not close Tone Curve"
click_from_corner "$scanner" 224 23  # Close, between Cancel and Save pages
wait_for '! running' 20 || fail "Close, at the foot of the window, did not end ScanStation on the small screen"
program=

# 9. Under a window manager, which would centre a window that does not place itself, on a screen of 1280 by 1024: the
# scan window opens at the screen's left, and Levels and Colour Palette, the widest of the adjustment dialogs, open
# wholly on its right, where they leave its preview bare.
display_start
display_manager
"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
  "$probe" launch "$app" "Sim Office" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open under the window manager"
scanner=$(window "Sim Office")
sleep 1
for dialog in Levels:68 "Colour Palette:430"; do
  title=${dialog%:*}
  xdotool mousemove --window "$scanner" "${dialog#*:}" 599 click 1
  wait_for '[[ -n $(window "$title") ]]' 20 || fail "$title did not open under the window manager"
  sleep 1
  shot "managed-${title// /-}"
  (($(left_of "$(window "$title")") >= $(right_of "$scanner"))) || fail "$title opened at $(left_of "$(window "$title")"), \
over the scan window, whose right edge is at $(right_of "$scanner")"
  keys_to "$(window "$title")" Escape
  wait_for '[[ -z $(window "$title") ]]' 20 || fail "Escape did not close $title under the window manager"
done
"$probe" quit || fail "the quit event was not delivered under the window manager"
wait_for '! running' 20 || fail "the quit event did not end ScanStation under the window manager"
program=

# 5. Without a display the window stays closed, so that nothing waits for a click.
if env -u DISPLAY "$stage/bin/olvex-sim" --model office -- "$stage/bin/olvex-scan" --source "Sim Office" --show-ui \
  --output "$OLVEX_HOME/unseen.png" 2>"$OLVEX_HOME/unseen.log"; then
  fail "olvex-scan --show-ui scanned without a display"
fi
grep -q "window could not be opened" "$OLVEX_HOME/unseen.log" || fail "no word of the window that could not open"
echo "1 passed, 0 failed"
