# What the wizard's walks on a display share, sourced with `stage` and `devices` set: the test's network namespace
# (unshare -Urn), with the devices of `devices` in a second one behind the veth pair va and vb, a private copy of the
# installation whose scan settings tool is a stand-in, the installer's start options asking for a scanner, a display
# of its own, and the steps that the walks take.
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
need_tools Xvfb xdotool xwd xwdtopnm nsenter ip
shots=${NETSETUP_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/tmp"
logs=("$OLVEX_HOME/errors")

# The devices' namespace, held by a sleeper, with the scanner's present and coming addresses and the printer's.
ip link set lo up
ip link add va type veth peer name vb
unshare -n sleep 600 &
owned+=($!)
holder=$!
# The sleeper's pid is known before it has left this namespace.
# A reading of its namespace can fail while it execs; an empty one is no answer. The name of this one is quoted, as
# unquoted it would be a pattern in which "[4026...]" stands for one digit, and match no name at all.
wait_for 'there=$(readlink /proc/$holder/ns/net) && [[ -n $there && $there != "$(readlink /proc/self/ns/net)" ]]' 10 ||
  fail "no second namespace"
ip link set vb netns "$holder"
inside() { nsenter -t "$holder" -n "$@"; }
# Addresses as a real network gives them, with their broadcast address, and link-local ones without the wait for
# duplicates; the scanner's next address is there before it moves to it.
inside ip link set lo up
inside ip link set vb addrgenmode none
for address in 192.0.2.2/24 192.0.2.3/24 192.0.2.50/24; do inside ip addr add "$address" brd + dev vb; done
inside ip addr add fe80::b/64 dev vb nodad
ip link set va addrgenmode none
ip addr add 192.0.2.1/24 brd + dev va
ip addr add fe80::a/64 dev va nodad
ip link set va up
inside ip link set vb up
await_links va && await_links -n "$holder" vb lo || fail "the test's network did not come up"
nsenter -t "$holder" -n "$devices" "$OLVEX_HOME/device-report" >"$OLVEX_HOME/devices.out" 2>&1 &
owned+=($!)
lan=$!
wait_for 'grep -q ready "$OLVEX_HOME/devices.out"' 10 || fail "the devices did not start: $(cat "$OLVEX_HOME/devices.out")"

# A private copy of the installation, so that the scan settings tool in it can be a stand-in of this test's: it
# writes down its arguments and answers 1, which the wizard takes for a registration done.
install=$OLVEX_HOME/installation
cp -a "$stage" "$install"
tool="$install/Applications/Olvex Software/ScanPrefsTool.app"
sed -i 's|<key>CFBundleVersion</key><string>[^<]*</string>|<key>CFBundleVersion</key><string>3.7.0</string>|' \
  "$tool/Contents/Info.plist"
rm -f "$tool/Contents/Linux/ScanPrefsTool"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\nexit 1\n' "$OLVEX_HOME/registered" >"$tool/Contents/Linux/ScanPrefsTool"
chmod 755 "$tool/Contents/Linux/ScanPrefsTool"

# The installer's start options: a scanner.
cat >"$OLVEX_HOME/tmp/olvextempBV.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>DeviceType</key><string>scanner</string></dict></plist>
PLIST

display_start 1024x768
source "$(dirname "$0")/wizard_window.sh"

# past_the_licence: from the firewall notice through the licence, agreed to, on to the search, as a person would.
past_the_licence() {
  xdotool key --window "$wizard" Return
  sleep 0.7
  xdotool key --window "$wizard" Tab space
  sleep 0.3
  xdotool key --window "$wizard" Return
}

# report: what the devices hold and heard, one "name value" line each.
report() {
  rm -f "$OLVEX_HOME/device-report"
  signal_child USR1 "$lan"
  wait_for '[[ -s $OLVEX_HOME/device-report ]]' 5 || fail "the devices wrote no report"
  cat "$OLVEX_HOME/device-report"
}

# page NAME: the page that Return's Next leads to, once it differs from the last one and stands still.
page() {
  local name=$1
  xdotool key --window "$wizard" Return
  wait_for 'shot "$name" "$wizard"; ! cmp -s "$shots/$last.ppm" "$shots/$name.ppm"' 20 || fail "Next did not leave $last"
  sleep 0.5
  shot "$name" "$wizard"
  last=$name
}

# row SHOT N: the state that row N of the device table shows in that screenshot by its icon's colour ("set-up",
# "not-set-up" or "none"), and "chosen" after it when the row is selected. The table's first row begins at
# `table_top`, which is lower when the page shows a line above the table; with `mirrored` yes the window is read
# from the right.
table_top=125
mirrored=no
row() {
  python3 - "$shots/$1.ppm" "$2" "$table_top" "$mirrored" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
_, width, height, _, _ = data.split(maxsplit=4)
width, height = int(width), int(height)
pixels = data[len(data) - width * height * 3:]
top = int(sys.argv[3]) + 30 * (int(sys.argv[2]) - 1)
def at(x, y):
    x = width - 1 - x if sys.argv[4] == "yes" else x
    return tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
r, g, b = at(220, top + 9)
state = "set-up" if g > r + 40 else "not-set-up" if r > g + 40 else "none"
r, g, b = at(700, top + 14)
print(state + (" chosen" if b > 150 and r < 100 else ""))
PY
}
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
# settled NAME AFTER SECONDS MESSAGE: waits for a page other than AFTER that stands still.
settled() {
  local name=$1 after=$2
  wait_for 'shot "$name" "$wizard"; sleep 0.5; shot "$name-b" "$wizard"; cmp -s "$shots/$name.ppm" "$shots/$name-b.ppm" &&
            ! cmp -s "$shots/$after.ppm" "$shots/$name.ppm"' "$3" || fail "$4"
  rm -f "$shots/$name-b.ppm"
}
