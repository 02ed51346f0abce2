#!/usr/bin/env bash
# The scan window under Xvfb, by keyboard and mouse, on what can go wrong around a scan: every way of closing or
# quitting a window that is scanning ends the scan as Cancel does, in ScanStation and in olvex-scan --show-ui, and
# nothing else can be pressed meanwhile; a scanner that is only a feeder, and a film scanner, preview and scan from
# the sources that they start on, a preview from a feeder takes one sheet and the scan after it the rest, and the
# empty preview says what fits the source; each file format of ScanStation's
# launch is written as that format, and the files open; a folder whose name is markup is named as it stands; at a
# scale of 2 on a screen of 1024 by 600 the window stays on the screen. Screenshots are kept in $SCAN_WINDOW_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xev stdbuf xwd xwdtopnm openbox jpegtopnm bmptopnm tifftopnm pdftoppm qpdf tiffinfo
logs=("$OLVEX_HOME/scanstation.log")
stage=$OLVEX_STAGE
probe=$1
app=$stage/Applications/ScanStation.app
shots=${SCAN_WINDOW_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/Desktop"

export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/../../../apps/scanstation/tests/display.supp:print_suppressions=0

display_start
display_manager
"$probe" page "$OLVEX_HOME/page.png"

running() { running_child "$program"; }
# launch MODEL SCANNER [FOLDER PREFIX NUMBER FORMAT] [-- SIM OPTIONS]: ScanStation, launched for that scanner, after
# the words in $before.
before=()
launch() {
  local model=$1 name=$2
  shift 2
  local event=() sim=()
  while (($#)) && [[ $1 != -- ]]; do event+=("$1") && shift; done
  (($# == 0)) || sim=("${@:2}")
  "$stage/bin/olvex-sim" --model "$model" "${sim[@]}" --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
    "${before[@]}" "$probe" launch "$app" "$name" "${event[@]}" >>"$OLVEX_HOME/scanstation.log" 2>&1 &
  program=$!
  wait_for '[[ -n $(window "$name") ]]' 30 || fail "the scan window did not open on $name"
  scanner=$(window "$name")
  sleep 1
}
# The status line, selected and copied to the clipboard, which the window can do only while it takes events. A
# reading cut short (a triple click that a loaded display took as a double one copies a word) is taken again.
status_line() {
  xdotool mousemove --window "$scanner" 30 662 click --repeat 3 --delay 30 1 key ctrl+c
  "$probe" clipboard
}
said=
# wait_said TEXT SECONDS: until the status line says that.
wait_said() {
  expected=$1
  wait_for 'said=$(status_line) && [[ $said == "$expected" ]]' "$2"
}
# press WINDOW KEY...: gives the window the keyboard and presses the keys, again while they have not all reached it. An
# adjustment dialog takes the keyboard a moment after it shows, once the program has seen it mapped: on a loaded
# machine that came after the window had been given the keyboard back, the keys went to the dialog, which has no use
# for them, and the window stayed as it was. xev watches the keys that reach the window; a Shift, which the window
# ignores, shows first that the watch has begun.
press() {
  local target=$1 log=$OLVEX_HOME/keys.$BASHPID.log watch try want key
  shift
  stdbuf -oL xev -id "$target" -event keyboard >"$log" 2>&1 &
  watch=$!
  owned+=("$watch")
  for try in {1..20}; do
    xdotool key --window "$target" shift
    wait_for '(($(presses) > 0))' 1 && break
  done
  (($(presses) > 0)) || fail "the watch on the keys of window $target saw none"
  for try in 1 2 3; do
    want=$(presses)
    for key; do want=$((want + $(tr -cd + <<<"$key" | wc -c) + 1)); done
    xdotool windowfocus --sync "$target" key "$@" 2>/dev/null || true
    wait_for '(($(presses) >= want))' 3 && break
    echo "the window had no press of $*; sending again" >&2
  done
  end_child "$watch"
  (($(presses) >= want)) || fail "the window never had the keys $*"
}
presses() {
  local count
  count=$(grep -c '^KeyPress' "$log" 2>/dev/null) || true
  echo "${count:-0}"
}
# The lowest resolution, so that the scans of the formats are small.
lowest_resolution() { keys_to "$scanner" alt+r Home; }

# 1. A scan that the scanner holds up in mid-page (--fault stall, close to a minute of silence): the window manager's
# close, Control-Q and another program's quit each act as Cancel at once, long before the scanner's silence ends,
# and Levels… rests meanwhile, its dialog closed as the scan started. (The stall comes once in a simulator's life.)
stalled_scan() {
  launch office "Sim Office" -- --fault stall
  xdotool mousemove --window "$scanner" 200 300
  if [[ ${1:-} == levels ]]; then
    xdotool mousemove --window "$scanner" 68 599 click 1
    wait_for '[[ -n $(window Levels) ]]' 20 || fail "Levels did not open before the scan"
    press "$scanner" alt+s
  else
    keys_to "$scanner" alt+s
  fi
  wait_said "Scanning…" 20 || fail "the stalled scan did not start: $said"
  sleep 2
}
export OLVEX_CLOCK_SPEED=1
stalled_scan levels
[[ -z $(window Levels) ]] || fail "Levels stayed open, and could not be closed, while the scan ran"
shot stalled-closing "$scanner"
xdotool mousemove --window "$scanner" 68 599 click 1  # Levels…, which rests while the scan runs
sleep 1
[[ -z $(window Levels) ]] || fail "Levels opened while the scan ran"
keys_to "$scanner" alt+F4  # the window manager asks the window to close
wait_said "The scan was cancelled." 10 || fail "closing the window did not cancel the scan: $said"
[[ -n $(window "Sim Office") ]] || fail "the window went, instead of saying that the scan was cancelled"
shot closed-while-scanning "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the cancelled scan"
program=
stalled_scan
keys_to "$scanner" ctrl+q
wait_for '! running' 10 || fail "Control-Q did not end the scan and ScanStation"
wait "$program" || fail "ScanStation did not end well after Control-Q in a scan"
program=
stalled_scan
"$probe" quit || fail "the quit event was not delivered"
wait_for '! running' 10 || fail "another program's quit did not end the scan and ScanStation"
wait "$program" || fail "ScanStation did not end well after a quit in a scan"
program=

# 2. Inside the data source, olvex-scan --show-ui: the window's close box ends the stalled scan at once, and the host
# hears that it was cancelled and ends as a cancel does.
LSAN_OPTIONS=$LSAN_OPTIONS:detect_leaks=0 "$stage/bin/olvex-sim" --model office --fault stall \
  --page "$OLVEX_HOME/page.png" --page-dpi 100 -- "$stage/bin/olvex-scan" --source "Sim Office" --show-ui \
  --output "$OLVEX_HOME/host.png" >"$OLVEX_HOME/host.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "olvex-scan --show-ui opened no scan window"
scanner=$(window "Sim Office")
sleep 1
keys_to "$scanner" alt+s
wait_said "Scanning…" 20 || fail "the host's stalled scan did not start: $said"
sleep 2
keys_to "$scanner" alt+F4
wait_for '! running' 15 || fail "closing the window did not end olvex-scan's stalled scan"
status=0
wait "$program" || status=$?
program=
((status == 130)) || fail "olvex-scan ended with status $status, not a cancel's 130, after its window was closed in a scan"
grep -q "The scan was cancelled." "$OLVEX_HOME/host.log" || fail "olvex-scan did not say that the scan was cancelled: $(cat "$OLVEX_HOME/host.log")"
[[ ! -e $OLVEX_HOME/host.png ]] || fail "the cancelled scan left a file"
unset OLVEX_CLOCK_SPEED
# The window closed while an adjustment dialog is open: the dialog goes with it, and olvex-scan ends as after any
# close without a scan, not by a crash as it exits.
"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- "$stage/bin/olvex-scan" \
  --source "Sim Office" --show-ui --output "$OLVEX_HOME/host.png" >"$OLVEX_HOME/host.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "olvex-scan --show-ui opened no scan window"
scanner=$(window "Sim Office")
sleep 1
xdotool mousemove --window "$scanner" 68 599 click 1
wait_for '[[ -n $(window Levels) ]]' 20 || fail "Levels did not open in olvex-scan's window"
press "$scanner" alt+l
wait_for '[[ -z $(window "Sim Office") ]]' 15 || fail "Close did not close olvex-scan's window with Levels open"
# A program that the close did not end would wait for ever; an end that comes is the sanitizer's leak check and the
# unloading of every bundle, which took up to 3.3 s on a loaded machine and 11 s with the program at nice 19 beside
# busy CPUs.
wait_for '! running' 60 || fail "Close did not end olvex-scan with Levels open: $(cat "$OLVEX_HOME/host.log")"
status=0
wait "$program" || status=$?
program=
((status == 1)) || fail "olvex-scan ended with status $status after its window was closed with Levels open"
grep -q "Nothing was scanned." "$OLVEX_HOME/host.log" || fail "olvex-scan did not say that nothing was scanned"

# 3. A scanner that is only a feeder starts on its feeder, and a film scanner previews at the least resolution that it
# has: neither preview is refused. A feeder's scan of both sides keeps both.
fed="Drag across the preview to choose the area to scan. The previewed sheet has left the feeder: put it back to scan it."
launch feeder "Sim Feeder"
shot feeder-window "$scanner"
keys_to "$scanner" alt+p
wait_said "$fed" 60 || fail "the feeder's preview failed: $said"
shot feeder-preview "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the feeder"
program=
launch film "Sim Film"
keys_to "$scanner" alt+p
wait_said "Drag across the preview to choose the area to scan." 60 || fail "the film scanner's preview failed: $said"
shot film-preview "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the film scanner"
program=

# A scan of both sides from the office scanner's feeder keeps each side, each in a file of its own.
launch office "Sim Office" -- --page "$OLVEX_HOME/page.png"
keys_to "$scanner" alt+d End Return alt+r Home
keys_to "$scanner" alt+s
wait_said "Saved 2 files, the last as $OLVEX_HOME/Desktop/Scan002.png" 60 || fail "the feeder's two sides: $said"
for side in 1 2; do
  "$probe" halves "$OLVEX_HOME/Desktop/Scan00$side.png" || fail "side $side of the sheet does not hold the page"
done
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the two sides"
program=
# A feeder that can scan both sides starts on one side: a single sheet gives a single file, with no blank back.
launch feeder "Sim Feeder"
keys_to "$scanner" alt+r Home alt+s
wait_said "Saved as $OLVEX_HOME/Desktop/Scan003.png" 60 || fail "the feeder's one side of one sheet: $said"
"$probe" halves "$OLVEX_HOME/Desktop/Scan003.png" || fail "the feeder's one side does not hold the page"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the feeder's one side"
program=
# A preview from the feeder takes one sheet and sends it out; the scan after it takes the sheets that are left, and
# after the only sheet went to the preview, the scan finds the feeder truly empty and says that nothing was scanned.
launch feeder "Sim Feeder" -- --page "$OLVEX_HOME/page.png" --page "$OLVEX_HOME/page.png"
keys_to "$scanner" alt+r Home alt+p
wait_said "$fed" 60 || fail "the preview of three sheets: $said"
keys_to "$scanner" alt+s
wait_said "Saved 2 files, the last as $OLVEX_HOME/Desktop/Scan005.png" 60 ||
  { shot feeder-preview-scan "$scanner"; fail "the scan after a preview of three sheets: $said"; }
for sheet in 4 5; do
  "$probe" halves "$OLVEX_HOME/Desktop/Scan00$sheet.png" || fail "sheet $sheet after the preview does not hold the page"
done
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the preview of three sheets"
program=
launch feeder "Sim Feeder"
keys_to "$scanner" alt+r Home alt+p
wait_said "$fed" 60 || fail "the preview of the only sheet: $said"
keys_to "$scanner" alt+s
wait_for '[[ -n $(window "Olvex Scan") ]]' 30 || fail "the scan after the only sheet's preview did not say the feeder is empty"
alert=$(window "Olvex Scan")
picture_still "$shots/feeder-empty-alert.png" "$alert" || true
keys_to "$alert" Return
wait_said "Nothing was scanned." 30 || fail "after the feeder was found empty the window says: $said"
[[ ! -e $OLVEX_HOME/Desktop/Scan006.png ]] || fail "the scan of an empty feeder saved a file"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the empty feeder"
program=

# The empty preview says what fits the source, as the source changes: the glass of a flatbed, the feeder of a scanner
# that is only a feeder, and the film holder. Its words are painted, and read here as its accessible description.
hints=$OLVEX_HOME/hints.log
before=("${probed[@]}" "MARKUP_PROBE_LOG=$hints")
hint() { sed -n 's/^DESCRIBED Preview: //p' "$hints" 2>/dev/null | tail -1; }
# expect_hint TEXT WHERE: until the preview says that.
expect_hint() {
  wanted=$1
  wait_for '[[ $(hint) == "$wanted" ]]' 10 || fail "the empty preview $2 says \"$(hint)\", not \"$wanted\""
}
glass="Press Preview to see what lies on the glass" feeder="Press Preview to see the first page in the feeder"
rm -f "$hints"
launch office "Sim Office"
expect_hint "$glass" "on the office scanner's flatbed"
shot office-hint "$scanner"
keys_to "$scanner" alt+d Down
expect_hint "$feeder" "on the office scanner's feeder"
shot office-feeder-hint "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the office scanner's hints"
rm -f "$hints"
launch feeder "Sim Feeder"
expect_hint "$feeder" "on the scanner that is only a feeder"
shot feeder-hint "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the feeder's hint"
rm -f "$hints"
launch film "Sim Film"
keys_to "$scanner" alt+d End
expect_hint "Press Preview to see what lies in the film holder" "on the film scanner's film"
shot film-hint "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the film scanner's hint"
program=
before=()

# 4. Each format of the launch, by its number in the launch's table: the file has the format's own extension, opens
# as that format, and holds the page. PICT, which the suite does not write, gives PNG. A link that another who may
# write the folder left where a picture is written first is replaced, never written through.
mkdir -p "$OLVEX_HOME/formats"
cd "$OLVEX_HOME/formats"
for format in 1:bmp 2:jpg 4:pdf 5:png 6:jpg 7:tif 8:tif; do
  number=${format%:*} extension=${format#*:}
  elsewhere=$OLVEX_HOME/elsewhere-$number
  echo "not the scan's" >"$elsewhere"
  [[ $extension == pdf ]] || ln -s "$elsewhere" ".f$number-.part.$extension"
  launch office "Sim Office" "$OLVEX_HOME/formats" "f$number-" 1 "$number"
  lowest_resolution
  keys_to "$scanner" alt+s
  file=f$number-001.$extension
  wait_for '[[ -f $file ]]' 60 || fail "format $number wrote no $file: $(status_line) $(ls)"
  # The file is there from its first byte on, and whole once the window says that it was saved: a PDF read before
  # that, on a loaded machine, was not yet sound.
  wait_for 'said=$(status_line) && [[ $said == Saved* && $said == *" $OLVEX_HOME/formats/$file" ]]' 60 || fail "format $number: the window did not say that $file was saved: $said"
  case $extension in
    bmp) bmptopnm "$file" >page.ppm 2>/dev/null ;;
    jpg) jpegtopnm "$file" >page.ppm 2>/dev/null ;;
    tif) tifftopnm "$file" >page.ppm 2>/dev/null ;;
    png) cp "$file" page.ppm ;;
    pdf)
      qpdf --check "$file" >/dev/null 2>&1 || fail "$file is not a sound PDF"
      pdftoppm -r 50 -singlefile "$file" page 2>/dev/null
      ;;
  esac || fail "$file does not open as $extension"
  "$probe" halves page.ppm || fail "$file does not hold the page"
  [[ $(cat "$elsewhere") == "not the scan's" ]] || fail "format $number wrote through the link in its place"
  [[ -z $(ls -A | grep -F .part) ]] || fail "format $number left its draft: $(ls -A)"
  "$probe" quit
  wait_for '! running' 20 || fail "ScanStation did not end after format $number"
  program=
  rm -f page.ppm
done
# Multi-TIFF: the window starts on several pages in one TIFF, and two scans make one file of two pages.
launch office "Sim Office" "$OLVEX_HOME/formats" multi 1 3
lowest_resolution
keys_to "$scanner" alt+s
wait_said "1 page waits. Scan more, or press Save pages." 60 || fail "the first page of the Multi-TIFF: $said"
keys_to "$scanner" alt+s
wait_said "2 pages wait. Scan more, or press Save pages." 60 || fail "the second page of the Multi-TIFF: $said"
keys_to "$scanner" alt+g
wait_for '[[ -f multi001.tif ]]' 60 || fail "the Multi-TIFF was not written: $(status_line) $(ls)"
(($(tiffinfo multi001.tif 2>/dev/null | grep -c "^TIFF Directory") == 2)) || fail "multi001.tif does not hold two pages"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the Multi-TIFF"
program=
cd "$OLVEX_HOME"

# 4b. A launch folder on a disk that takes no writes: each format's status line gives that cause, as the PNG writer's
# always did, and nothing is left there. The disk is a read-only tmpfs in a mount namespace of ScanStation's own: the
# system's as root, otherwise one in a user namespace of this user's, where ScanStation runs as this user and without
# the namespace's capabilities. Where neither can be made, the case is skipped, and says so.
mkdir -p "$OLVEX_HOME/locked"
read_only='mount -t tmpfs -o ro tmpfs "$0" && exec setpriv --inh-caps=-all --ambient-caps=-all "$@"'
namespace=()
for made in "unshare -m" "unshare --map-current-user --keep-caps -m"; do
  read -ra words <<<"$made"
  if "${words[@]}" bash -c "$read_only" "$OLVEX_HOME/locked" true 2>/dev/null; then
    namespace=("${words[@]}")
    break
  fi
done
if ((${#namespace[@]} == 0)); then
  echo "SKIPPED: a launch folder on a read-only disk: no mount namespace can be made here" \
    "(no privilege, and no user namespace of this user's)" >&2
fi
for format in 1:bmp 2:jpg 5:png; do
  ((${#namespace[@]} > 0)) || break
  number=${format%:*} extension=${format#*:}
  before=("${namespace[@]}" bash -c "$read_only" "$OLVEX_HOME/locked")
  launch office "Sim Office" "$OLVEX_HOME/locked" "r$number-" 1 "$number"
  lowest_resolution
  keys_to "$scanner" alt+s
  wait_said "The scan could not be saved: cannot write $OLVEX_HOME/locked/.r$number-.part.$extension: the disk is read-only" 60 ||
    { shot locked-$number "$scanner"; fail "format $number on a read-only disk: $said"; }
  "$probe" quit
  wait_for '! running' 20 || fail "ScanStation did not end after format $number on a read-only disk"
  program=
done
before=()

# 5. A launch folder whose name is markup, as any file's name may be: the status line that names the saved file shows
# it as it stands, in ScanStation with the markup probe loaded. (A folder of the launch has a name of 63 characters at
# most.)
hostile='<h1 style="color:red">SECURITY ALERT<h1><img src="logo.png">'
mkdir -p "$OLVEX_HOME/$hostile"
"$stage/bin/olvex-sim" --model office --page "$OLVEX_HOME/page.png" --page-dpi 100 -- \
  "${probed[@]}" "$probe" launch "$app" "Sim Office" "$OLVEX_HOME/$hostile" Scan 1 >>"$OLVEX_HOME/scanstation.log" 2>&1 &
program=$!
wait_for '[[ -n $(window "Sim Office") ]]' 30 || fail "the scan window did not open for the folder of markup"
scanner=$(window "Sim Office")
sleep 1
lowest_resolution
keys_to "$scanner" alt+s
wait_said "Saved as $OLVEX_HOME/$hostile/Scan001.png" 60 || fail "the scan into the folder of markup: $said"
shot hostile-folder "$scanner"
"$probe" quit
wait_for '! running' 20 || fail "ScanStation did not end after the folder of markup"
program=
markup_check

# 6. At a scale of 2 on a screen of 1024 by 600 the window lies wholly on the screen, and its content scrolls.
display_start 1024x600
display_manager
QT_SCALE_FACTOR=2 launch office "Sim Office"
eval "$(xdotool getwindowgeometry --shell "$scanner")"
shot scale-2
((X >= 0 && Y >= 0 && X + WIDTH <= 1024 && Y + HEIGHT <= 600)) ||
  fail "at scale 2 the scan window lies at $X, $Y, $WIDTH by $HEIGHT, beyond a screen of 1024 by 600"
# The wheel turned over the settings scrolls the content, and changes none of the settings that it passes over: once
# scrolled back, they look as they did.
settings=(250 75 700 215)
xdotool mousemove --window "$scanner" 100 100
picture_still "$OLVEX_HOME/settings-before.png" "$scanner" || fail "the window at scale 2 was not drawn"
xdotool mousemove --window "$scanner" 500 200 click --repeat 30 5 click --repeat 30 4  # over the Resolution box
xdotool mousemove --window "$scanner" 100 100
picture_still "$OLVEX_HOME/settings-after.png" "$scanner" || fail "the window at scale 2 did not hold still"
for picture in before after; do
  pngtopnm "$OLVEX_HOME/settings-$picture.png" | pnmcut "${settings[@]}" >"$OLVEX_HOME/settings-$picture.ppm"
done
cmp -s "$OLVEX_HOME/settings-before.ppm" "$OLVEX_HOME/settings-after.ppm" ||
  { shot scale-2-wheeled "$scanner"; fail "the wheel, turned to scroll, changed a setting that it passed over"; }
xdotool mousemove --window "$scanner" 200 200 click --repeat 30 5  # the wheel, down to the buttons
sleep 1
shot scale-2-scrolled
click_from_corner "$scanner" 471 43  # Close, scrolled into sight
wait_for '! running' 20 || fail "Close, scrolled into sight, did not end ScanStation at scale 2"
program=
echo "1 passed, 0 failed"
