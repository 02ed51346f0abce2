#!/usr/bin/env bash
# A person moves a device to this computer's wireless network without a cable, and no device answers: this computer
# is on its home network of the simulated NetworkManager, in this script's own network namespace (unshare -Urn), and
# the search finds nothing. From the empty list, Wireless Settings and the notice's OK lead to the page of what to do
# on the device, whose buttons say Cancel and can be pressed from the start: Escape there ends the wizard at once,
# handing back -1 to the installer that started it. Left alone, the run ends, after the device's probe time, on a
# page that says that the device could not be set up, with Next and Cancel. The wizard's clock runs twenty times as
# fast there, so that the five minutes of the probe take a quarter of a minute. NETSETUP_SHOTS=DIR keeps the
# screenshots.
set -eu
stage=$1
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/network_manager.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
need_tools Xvfb xdotool xwd xwdtopnm ip gdbus
shots=${NETSETUP_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/tmp"
logs=("$OLVEX_HOME/errors")

ip link set lo up
ip link add va type veth peer name vb
ip addr add 198.51.100.2/24 brd + dev va
ip link set va up
ip link set vb up
await_links va vb || fail "the veth pair did not come up"
nm_mock_start '{"AutoconnectDelay": -1, "ActivationDelay": 40, "AdHocAddress": "192.0.2.1/24",
  "Devices": [{"Name": "wlan0", "Interface": "va", "MoveAddresses": true}],
  "AccessPoints": [{"Name": "home", "Ssid": "OlvexHome", "Address": "198.51.100.2/24", "Key": "home-passphrase"}],
  "Profiles": [{"Name": "home", "Id": "OlvexHome", "Ssid": "OlvexHome", "Active": true, "KeyMgmt": "wpa-psk",
                "Secrets": {"psk": "home-passphrase"}}]}' || fail "the simulated NetworkManager did not start"
on_exit() { nm_mock_stop || true; }
display_start 1024x768
install=$stage
source "$(dirname "$0")/wizard_window.sh"
options=$OLVEX_HOME/tmp/olvextempBV.plist

# ink SHOT LEFT TOP RIGHT BOTTOM: how many dark pixels, of text or drawing, that part of the screenshot holds.
ink() {
  python3 - "$shots/$1.ppm" "$2" "$3" "$4" "$5" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
_, width, height, _, _ = data.split(maxsplit=4)
width, height = int(width), int(height)
pixels = data[len(data) - width * height * 3:]
left, top, right, bottom = map(int, sys.argv[2:])
print(sum(1 for y in range(top, bottom) for x in range(left, right)
          if sum(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 300))
PY
}
# The titles of the two buttons at the right end of the row: the one before the last, and Cancel; dark when enabled.
second_last() { ink "$1" 610 527 660 542; }
last() { ink "$1" 695 527 745 542; }
# changed FROM NAME SECONDS MESSAGE: waits for the window to show something other than FROM and to hold still.
changed() {
  local from=$1 name=$2
  wait_for 'shot "$name" "$wizard"; sleep 0.5; shot "$name-b" "$wizard"; cmp -s "$shots/$name.ppm" "$shots/$name-b.ppm" &&
            ! cmp -s "$shots/$from.ppm" "$shots/$name.ppm"' "$3" || fail "$4"
  rm -f "$shots/$name-b.ppm"
}

# to_the_operation NAME SPEED: from the start to the page of what to do on the device, its screenshot NAME, with the
# wizard's clock SPEED times as fast.
to_the_operation() {
  local walk=$1
  cat >"$options" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>ConnectionType</key><string>10</string></dict></plist>
PLIST
  start_wizard "$2"
  shot "$walk-firewall" "$wizard"
  xdotool key --window "$wizard" Return
  changed "$walk-firewall" "$walk-licence" 10 "Return did not leave the firewall notice"
  xdotool key --window "$wizard" Tab space
  sleep 0.5
  shot "$walk-agreed" "$wizard"
  xdotool key --window "$wizard" Return
  changed "$walk-agreed" "$walk-search" 10 "Return did not leave the licence"
  # The search, six seconds of the wizard's clock here, ends on the empty list.
  wait_for 'shot "$walk-list" "$wizard"; (($(ink "$walk-list" 222 480 332 497) > 20))' 30 ||
    fail "the search did not end on the list with Wireless Settings"
  xdotool mousemove --window "$wizard" 277 488 click 1
  wait_for '(($(shown) > 1))' 10 || fail "Wireless Settings gave no notice"
  sleep 0.5
  shot "$walk-notice" "$(sheet)"
  keys_to "$(sheet)" Return
  wait_for '(($(shown) == 1))' 10 || fail "the notice stayed"
  # The page's guide of what to do on the device, whose progress line below goes on moving.
  wait_for 'shot "$walk" "$wizard"; (($(ink "$walk" 215 105 420 125) > 50))' 20 ||
    fail "the set-up without a cable did not begin"
}

# 1. The buttons on the device page can be pressed while the run goes on, and Escape is its Cancel.
to_the_operation operation 10
(($(second_last operation) > 20 && $(last operation) > 20)) ||
  fail "the buttons of the set-up without a cable cannot be pressed (see operation.ppm)"
began=$(date +%s%N)
keys_to "$wizard" Escape
wait_for '! running_child "$program"' 10 || fail "Escape did not end the set-up without a cable"
echo "Escape on the device page: ended after $((($(date +%s%N) - began) / 1000000)) ms"
status=0
wait "$program" || status=$?
program=
grep -A1 "<key>ReturnCode</key>" "$options" | grep -q "<string>-1</string>" ||
  fail "no -1 handed back (exit status $status): $(cat "$options")"

# 2. Left alone, the run ends after the probe's five minutes, 15 s here, on the failure's page: its message
# is there, and so are Next and Cancel.
to_the_operation waiting 20
# The guide of what to do on the device goes with its page.
wait_for 'shot ended "$wizard"; (($(ink ended 215 105 420 125) == 0))' 100 || fail "the run did not end"
sleep 1
shot ended "$wizard"
(($(ink ended 210 60 760 100) > 200)) || fail "the page that the run ended on says nothing (see ended.ppm)"
(($(second_last ended) > 20 && $(last ended) > 20)) || fail "the page that the run ended on offers no Next and Cancel"
running_child "$program" || fail "the wizard ended with the run"
keys_to "$wizard" Escape
wait_for '! running_child "$program"' 10 || fail "Escape did not end the wizard after the failed run"
program=
echo "1 passed, 0 failed"
