#!/usr/bin/env bash
# The installed wizard ends soon once told to, on a display of its own, with its clock at real speed: a quit that the
# person confirms (Ctrl+Q on the firewall notice, and Cancel while the search runs, each with the question's first
# button), and Cancel while the search runs when the installer started it, which asks nothing and hands back -1. Each
# end is timed from the key that asked for it; it must come within 2 seconds. The search goes out on a veth pair of
# this script's own network namespace (unshare -Urn), where nothing answers.
set -eu
stage=$1
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
need_tools Xvfb xdotool xwd xwdtopnm xev stdbuf ip
shots=${NETSETUP_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots" "$OLVEX_HOME/tmp"
logs=("$OLVEX_HOME/errors")
# A sanitizer's build runs every program several times slower: its quits took up to 1.7 s alone and 2.1 s on a loaded
# machine, so there the bound is twice the promise.
readonly bound_ms=$([[ -n ${OLVEX_SANITIZE:-} ]] && echo 4000 || echo 2000)

ip link set lo up
ip link add va type veth peer name vb
ip addr add 192.0.2.1/24 brd + dev va
ip link set va up
ip link set vb up
await_links va vb || fail "the veth pair did not come up"

display_start 1024x768
install=$stage
source "$(dirname "$0")/wizard_window.sh"
installer_options="$OLVEX_HOME/tmp/olvextempBV.plist"

# From the firewall notice through the licence to the search, which runs once its page shows; each page is waited
# for until the window shows something new.
# The tests that wait_for evaluates name the run by `run`: there, $1 would be wait_for's own first argument, the test
# itself, so that no picture was taken, the comparison of two missing files passed at once, and nothing was waited for.
to_the_search() {
  local run=$1
  shot "$run-firewall" "$wizard"
  press "$run" 'shot "$run-licence" "$wizard" && ! cmp -s "$shots/$run-firewall.ppm" "$shots/$run-licence.ppm"' Return
  wait_for 'shot "$run-licence" "$wizard" && ! cmp -s "$shots/$run-firewall.ppm" "$shots/$run-licence.ppm"' 10 ||
    fail "$run: Return did not leave the firewall notice"
  sleep 0.5
  press "$run" false Tab space
  sleep 0.5
  shot "$run-agreed" "$wizard"
  press "$run" 'shot "$run-search" "$wizard" && ! cmp -s "$shots/$run-agreed.ppm" "$shots/$run-search.ppm"' Return
  wait_for 'shot "$run-search" "$wizard" && ! cmp -s "$shots/$run-agreed.ppm" "$shots/$run-search.ppm"' 10 ||
    fail "$run: Return did not leave the licence"
  sleep 1
  running_child "$program" || fail "$run: the program ended on the search page"
}

# What a program that did not end is doing: whether its window is still up, and where each of its threads waits.
still_there() {
  local task
  [[ -n $(window "Network Setup") ]] && echo -n "its window is still up (see not-ended.ppm); " ||
    echo -n "its window has gone; "
  shot not-ended "$wizard" 2>/dev/null || true
  for task in /proc/"$program"/task/*; do
    echo -n "$(cat "$task/comm" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null); "
  done
}

# ended_within NAME: waits for the program, which was just told to end; fails unless it did so within the bound.
ended_within() {
  local from=$1 began=$2 now
  while running_child "$program"; do
    now=$(date +%s%N)
    (((now - began) / 1000000 <= bound_ms + 3000)) || fail "$from: the program has not ended after $((bound_ms + 3000)) ms; $(still_there)"
    sleep 0.02
  done
  now=$(date +%s%N)
  status=0
  wait "$program" || status=$?
  program=
  local took=$(((now - began) / 1000000))
  echo "$from: ended after $took ms"
  ((took <= bound_ms)) || fail "$from: the program took $took ms to end"
}

# On a loaded machine the display was seen to drop a key's press and hand the window its release alone, so that the
# program never heard the key. xev watches the window that takes the keys, the wizard's unless another is named, and a
# key whose press did not arrive is sent again; a Shift, which the wizard and its question ignore, shows first that the
# watch has begun.
watch_keys() {
  keys_window=${1:-$wizard}
  keylog=$OLVEX_HOME/keys-$program-$keys_window.log
  stdbuf -oL xev -id "$keys_window" -event keyboard >"$keylog" 2>&1 &
  owned+=($!)
  local try
  for try in {1..20}; do
    xdotool key --window "$keys_window" shift
    wait_for '(($(presses) > 0))' 1 && return 0
  done
  fail "the watch on the keys of window $keys_window saw none"
}
presses() { grep -c '^KeyPress' "$keylog" 2>/dev/null || true; }

# press NAME DONE KEY...: sends the keys to the watched window until its watch has seen them pressed, or DONE, a test
# of what they do, holds; `began` is when the keys that arrived were sent.
press() {
  local name=$1 done=$2 try want
  shift 2
  for try in 1 2 3; do
    want=$(($(presses) + 1))
    began=$(date +%s%N)
    # The window is given the keyboard and the keys go to it as a person's do. Sent to the window itself, a key that
    # closed it had its release refused with the display's BadWindow, and the next wizard no longer took that key.
    # Whether the press came is told by the watch or by DONE.
    xdotool windowfocus --sync "$keys_window" key "$@" 2>/dev/null || true
    wait_for "((\$(presses) >= want)) || $done" 3 && return 0
    echo "$name: the window had no press of $*; sending again"
  done
  fail "$name: the window never had the keys $*"
}

# keys_then_confirm NAME KEY...: the keys ask whether to quit, and the question's first button answers yes.
keys_then_confirm() {
  local name=$1
  shift
  press "$name" '(($(shown) > 1))' "$@"
  wait_for '(($(shown) > 1))' 10 || fail "$name: no question whether to quit"
  sleep 0.5
  local question began
  question=$(sheet)
  # The question's Return can be dropped as well: the wizard, idle, then kept the question up until the test gave up.
  xdotool windowfocus --sync "$question"
  watch_keys "$question"
  press "$name" '! running_child "$program"' Return
  ended_within "$name" "$began"
  ((status == 0)) || fail "$name: the program ended with $status"
}

# Started by hand, a confirmed quit from the File menu's key.
rm -f "$installer_options"
start_wizard
watch_keys
keys_then_confirm "quit on the firewall notice" ctrl+q

# Started by hand, Cancel while the search runs, confirmed.
start_wizard
watch_keys
to_the_search by-hand
keys_then_confirm "Cancel while searching" Escape

# Started by the installer, Cancel while the search runs ends without a question and hands back -1.
cat >"$installer_options" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string></dict></plist>
PLIST
start_wizard
watch_keys
to_the_search installer
press "Cancel while searching, started by the installer" '! running_child "$program"' Escape
ended_within "Cancel while searching, started by the installer" "$began"
grep -A1 "<key>ReturnCode</key>" "$installer_options" | grep -q "<string>-1</string>" ||
  fail "no -1 handed back (exit status $status): $(cat "$installer_options")"
echo "PASS"
