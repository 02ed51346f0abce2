#!/usr/bin/env bash
# The network connection test under Xvfb, against the simulated network scanner: it reaches the scanner; a scanner
# that another computer uses refuses; a silent one ends the test by a time-out; and the user may stop a test. After
# each, the settings files are as they were before it. Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/installation.sh"
logs=("$OLVEX_HOME/scanprefs.log")
probe=$1
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

scanprefs_installation "Sim Network"

display_start 1024x768

windows() { xdotool search --onlyvisible --name "^ScanPrefsTool\$" 2>/dev/null || true; }
count() { windows | wc -l; }
snapshot() { find "$OLVEX_HOME/Preferences" "$root/Library" -name '*Prefs' -type f -print0 | sort -z | xargs -0 md5sum; }

# test_with FAULT NAME: the scanner's address becomes the window's first entry, then its test runs.
test_with() {
  local fault=$1 name=$2 seconds=$3
  local options=()
  [[ -z $fault ]] || options=(--fault "$fault")
  "$root/bin/olvex-sim" --model network "${options[@]}" -- bash -c '
    address=$("$1" address "Sim Network")
    "$2" "-OVPC:\"Sim Network\",HOST:$address"
    exec "$2"' - "$probe" "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  # The simulator and the program start under the sanitizers, which on a loaded machine took most of 20 s.
  wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open"
  local w
  w=$(windows)
  sleep 0.5
  local before
  before=$(snapshot)
  local started=$SECONDS
  click "$w" 100 395
  wait_for '[[ $(count) == 2 ]]' 10 || fail "no test message"
  local message
  message=$(windows | grep -vx "$w")
  if [[ $name == stopped ]]; then
    # Return is Stop while the test runs; the program gives it to the driver until the test's thread has left it.
    sleep 0.5
    shot network-test-stopping "$message"
    answer "$message"
    wait_for '[[ $(count) == 1 ]]' 10 || fail "Stop left the message"
  else
    # The outcome replaces the running text, with an icon that the running text has none of, and its button closes
    # the message.
    wait_for 'outcome_shown "$message"' $((20 + seconds)) || fail "no outcome of the $name test"
    shot "network-test-$name" "$message"
    answer "$message"
    wait_for '[[ $(count) == 1 ]]' 40 || fail "the $name message stayed"
  fi
  (( SECONDS - started <= 33 + seconds )) || fail "the $name test took $((SECONDS - started)) s"
  [[ $(snapshot) == "$before" ]] || fail "the $name test left the settings changed"
  click "$w" 356 443
  # A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds.
  wait_for '! running_child "$program"' 60 || fail "Cancel did not end the program"
  wait "$program" || true
  program=
}

test_with "" success 2
test_with in-use in-use 2
OLVEX_CLOCK_SPEED=10 test_with silent silent 6
test_with silent stopped 0
echo passed
