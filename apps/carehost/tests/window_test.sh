#!/usr/bin/env bash
# CareHost's window under Xvfb, with real clicks and keys, in namespaces of its own: the loopback answers as the
# build's reachability probe, and the host's plug-ins are the sample one under the three names. The preference file
# lists two printers: the selection sheet offers them in order, the second is chosen, the list runs [2, 3, 1] (the
# downloader ends at once, the research plug-in stays), Next starts the last and the host quits after it. Then the
# alerts: offline (1000, answered Quit) and no printer at all (1002).
# Screenshots go to $CAREHOST_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
sample=$1
need_tools Xvfb xdotool xwd xwdtopnm pamdepth python3 ip mount openbox xprop xwininfo

app="$OLVEX_STAGE/Applications/Olvex Software/CareHost.app"
shots=${CAREHOST_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

ip link set lo up
printf '127.0.0.1 localhost www.olvex.example go.olvex.example\n' >"$OLVEX_HOME/hosts"
mount --bind "$OLVEX_HOME/hosts" /etc/hosts
mkdir -p "$OLVEX_HOME/www" && echo ok >"$OLVEX_HOME/www/index.html"
probe_start() {
  python3 -m http.server 80 --bind 127.0.0.1 --directory "$OLVEX_HOME/www" >>"$OLVEX_HOME/probe.log" 2>&1 &
  probe=$!
  owned+=($probe)
  wait_for "python3 -c 'import urllib.request; urllib.request.urlopen(\"http://www.olvex.example/\")' 2>/dev/null" 10 ||
    fail "the probe did not answer"
}
probe_start

plugins=$OLVEX_HOME/PlugIns
for name in RegisterPlugin DownloaderPlugin SurveyPlugin; do
  mkdir -p "$plugins/$name.plugin" && cp -a "$sample/." "$plugins/$name.plugin/"
done
mount --bind "$plugins" "$app/Contents/PlugIns"

source "$(dirname "$0")/../../../tests/support/care_host.sh"
python3 - "$preferences" <<'PY'
import plistlib, sys
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"kRlxInstallerDeviceIDListKey": ["PX-101", "PX-202-Wait"],
                   "kAPLAppletCommonInformation": {"kRlxAppletDeviceIDListArrayDeviceIDKey": "PX-202-Wait"}}, f)
PY

display_start
log=$OLVEX_HOME/carehost.log
logs+=("$log")
start_host() {
  "$app/Contents/Linux/CareHost" >>"$log" 2>&1 &
  program=$!
}
ended() { ! running_child "$program"; }
# An alert has no title of its own, and the window system shows the program's name; a search by name does not find
# it, so every shown window is asked.
alert_window() {
  local w
  for w in $(timeout 10 xdotool search --onlyvisible --class "" 2>/dev/null); do
    [[ $(xdotool getwindowname "$w" 2>/dev/null) == CareHost ]] && echo "$w" && return 0
  done
  return 0
}
# answer_alert KEY: a window that was found may be replaced while it is shown; the key goes to the one that stays.
answer_alert() {
  local i
  for ((i = 0; i < 10; i++)); do
    xdotool windowfocus --sync "$(alert_window)" key "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  fail "the alert took no key"
}
png() { pnmtopng "$shots/$1.ppm" >"$shots/$1.png" 2>/dev/null && rm "$shots/$1.ppm"; }
# introduction_above PICTURE TOP: every line of the introduction in the picture of the window, as the lines'
# beginnings at its left show, ends above row TOP of it.
introduction_above() {
  python3 - "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
_, width, height, _, _ = data.split(maxsplit=4)
width, height = int(width), int(height)
pixels = data[len(data) - width * height * 3:]
rows = [y for y in range(height)
        if any(sum(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 300 for x in range(5, 55))]
print(f"the introduction's lines begin in rows {rows[:1]} to {rows[-1:]}, the sheet begins at {sys.argv[2]}")
sys.exit(0 if rows and rows[-1] < int(sys.argv[2]) else 1)
PY
}

# The selection sheet, with both printers in the preference file's order.
start_host
wait_for '[[ -n $(window "Select") ]]' 30 || fail "no selection sheet"
sheet=$(window "Select")
sleep 1.5
shot selection && png selection
shot selection-sheet "$sheet" && png selection-sheet
# The window's introduction is read whole while the sheet is down: every line of it lies above the sheet, as the
# lines' beginnings show, to the left of the sheet.
sheet_top=$(xdotool getwindowgeometry --shell "$sheet" | sed -n 's/^Y=//p')
window_top=$(xdotool getwindowgeometry --shell "$(window "Olvex Printer Services")" | sed -n 's/^Y=//p')
shot introduction "$(window "Olvex Printer Services")"
introduction_above "$shots/introduction.ppm" $((sheet_top - window_top)) ||
  fail "the selection sheet covered the introduction"
png introduction
# Escape leaves the sheet up: taking it away chose nothing and left a window whose Next did nothing.
keys_to "$sheet" Escape
sleep 1
[[ -n $(window "Select") ]] || fail "Escape took the selection sheet away and left the window with nothing to go on with"
keys_to "$sheet" Down
sleep 0.3
keys_to "$sheet" Return

# The list: the downloader has ended (grey), the research plug-in runs, registration waits.
sleep 1.5
main=$(window "Olvex Printer Services")
[[ -n $main ]] || fail "no main window"
ended && fail "the host quit while a plug-in ran"
shot list && png list
# Next, in the bottom right corner.
click_from_corner "$main" 50 25
wait_for ended 10 || fail "the host did not quit after the last plug-in"
wait "$program" || fail "the host's exit status"
python3 - "$preferences" <<'PY' || fail "the common information is still there"
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    kept = plistlib.load(f)
assert "kAPLAppletCommonInformation" not in kept, kept
assert kept["kRlxInstallerDeviceIDListKey"] == ["PX-101", "PX-202-Wait"], kept
PY

# Under a window manager, which puts a title bar above the sheet, that bar too lies below the introduction. The host
# is ended by its id once the sheet is seen.
display_start
display_manager
start_host
wait_for '[[ -n $(window "Select") ]]' 30 || fail "no selection sheet under the window manager"
sleep 1.5
# The top of the sheet's frame: its own area's top less the frame's top edge, which the manager puts on the sheet.
sheet=$(window "Select")
sheet_top=$(($(xwininfo -id "$sheet" | awk '/Absolute upper-left Y/ {print $NF}') -
  $(xprop -id "$sheet" _NET_FRAME_EXTENTS | awk -F', *' '{print $3}')))
window_top=$(xwininfo -id "$(window "Olvex Printer Services")" | awk '/Absolute upper-left Y/ {print $NF}')
# A window manager's frame may give the picture 16 bits a channel; the check reads 8.
picture_pnm "$(window "Olvex Printer Services")" | pamdepth 255 >"$shots/managed-introduction.ppm"
introduction_above "$shots/managed-introduction.ppm" $((sheet_top - window_top)) ||
  fail "under a window manager the selection sheet's title bar covered the introduction"
png managed-introduction
end_child "$program"
program=

# Offline: alert 1000, and Quit. Each program has a display of its own: a key that ended the one before was seen
# to answer the next one's alert at once on the same display.
end_child "$probe" && wait "$probe" 2>/dev/null || true
display_start
start_host
wait_for '[[ -n $(alert_window) ]]' 30 || fail "no alert 1000"
sleep 1.5
shot alert1000 "$(alert_window)" && png alert1000
answer_alert Escape
wait_for ended 10 || fail "alert 1000's Quit did not quit"
grep -q "CareHost alert 1000" "$log" || fail "alert 1000 was not told"
! grep -q "CareHost alert 1001" "$log" || fail "Quit went on to 1001"

# No printer anywhere: alert 1002.
probe_start
rm "$preferences"
display_start
start_host
wait_for '[[ -n $(alert_window) ]]' 30 || fail "no alert 1002"
sleep 1.5
shot alert1002 "$(alert_window)" && png alert1002
answer_alert Return
wait_for ended 10 || fail "alert 1002 did not quit"
grep -q "CareHost alert 1002" "$log" || fail "alert 1002 was not told"
echo "CareHost window test passed; screenshots in $shots"
