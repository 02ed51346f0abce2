#!/usr/bin/env bash
# The maintenance and power-saving dialogs of a network scanner under Xvfb, against the simulated network scanner on
# loopback, with a DevCommand that serves the timers: each dialog tests the chosen address first and keeps the
# scanner open, the counters and timers come over the network, the pick roller is set back and the timers are written
# without holding the data source, and afterwards the settings files are as they were. $OLVEX_HOME/standin.log is
# what the driver was asked. Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/installation.sh"
logs=("$OLVEX_HOME/scanprefs.log" "$OLVEX_HOME/standin.log")
standin=$1
probe=$2
compiler=$3
description=$4
faulty_program=$5
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

scanprefs_installation "Sim Network"
source_dir=$(data_source "Sim Network")
mv "$source_dir/Contents/PlugIns/DevCommand.bundle" "$source_dir/Contents/PlugIns/DevCommandReal.bundle"
cp -r "$standin" "$source_dir/Contents/PlugIns/DevCommand.bundle"
# The model, with a counted pick roller, runs and both timers, as a network model that has them would be described.
cat >"$OLVEX_HOME/maintenance.txt" <<'FIELDS'
bDescValue14 = 1
dwDescValue15 = 200000
bDescValue16 = 1
dwDescValue17 = 1
bSpare6 = 1
bSpare7 = 1
FIELDS
"$compiler" description "$source_dir/Contents/Resources/wxsys/OLVEX Scan Sim Network HRD" "$description" \
  "$OLVEX_HOME/maintenance.txt" || fail "the description was not compiled"
program_file="$root/Applications/Olvex Software/ScanPrefsTool.app/Contents/Linux/ScanPrefsTool"
log=$OLVEX_HOME/standin.log

display_start 1024x768

count() { windows "${1:-ScanPrefsTool}" | wc -l; }
served() { grep -c "^$1 " "$log" 2>/dev/null || true; }
# message: the program's window over its main window, such as a test's message or a question.
message() { windows ScanPrefsTool | grep -vx "$w" | tail -1; }
snapshot() { find "$OLVEX_HOME/Preferences" "$root/Library" -name '*Prefs' -type f -print0 | sort -z | xargs -0 md5sum; }
# settings_restored WHAT: the settings files come back as they were before, which the program does only after the
# window that it closed has gone, and late on a loaded machine; a program that never does so costs the bound.
settings_restored() { wait_for '[[ $(snapshot) == "$before" ]]' 30 || fail "$1 left the settings changed"; }
# gone TITLE WHAT: no window of that title is left, with the same bound.
gone() { wait_for "[[ \$(count \"$1\") == 0 ]]" 30 || fail "$2"; }

# The scanner's address becomes the window's first entry.
"$root/bin/olvex-sim" --model network -- bash -c '
  address=$("$1" address "Sim Network")
  "$2" "-OVPC:\"Sim Network\",HOST:$address"
  exec "$2"' - "$probe" "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
program=$!
# The simulator and the program start under the sanitizers, which on a loaded machine took most of 20 s. The same
# holds for every start below.
wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open"
w=$(windows ScanPrefsTool)
sleep 0.5
before=$(snapshot)

# Maintenance: the counters of the scanner on the network, and the pick roller set back. The scanner keeps no count of
# its glass, so its feeder's row comes first and all beneath stands a row higher.
click "$w" 250 395
wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog"
m=$(windows Maintenance)
sleep 0.5
shot network-maintenance "$m"
click "$m" 312 153
wait_for '[[ $(count) == 2 ]]' 10 || fail "no question before the reset"
answer "$(message)"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the question stayed"
sleep 1
[[ $(count) == 1 ]] || fail "the reset over the network failed"
click "$m" 349 264
wait_for '[[ $(count Maintenance) == 0 ]]' 10 || fail "the maintenance dialog stayed"
settings_restored "the maintenance dialog"

# Power saving: 500 minutes show as 480 and go back so, with the sleep time.
click "$w" 400 395
wait_for '[[ $(count "Power Saving") == 1 ]]' 30 || fail "no power-saving dialog"
d=$(windows "Power Saving")
sleep 0.5
shot network-power-saving "$d"
click "$d" 326 122
wait_for '[[ $(count "Power Saving") == 0 ]]' 10 || fail "Apply left the dialog"
sleep 0.5
wait_for "grep -q '^20 0 480$' \"\$log\"" 10 || fail "the power-off time was not written as 480"
wait_for "grep -q '^29 0 20$' \"\$log\"" 10 || fail "the sleep time was not written as 20"
settings_restored "the power-saving dialog"

click "$w" 356 443
# A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds; so below as well.
wait_for '! running_child "$program"' 60 || fail "Cancel did not end the program"
wait "$program" || true
program=

# A scanner of the older protocol: the test names it so, and Yes tests it again with the user's leave, which goes on
# past the initialisation to the scanner.
"$root/bin/olvex-sim" --model network -- bash -c '
  address=$("$1" address "Sim Network")
  "$2" "-OVPC:\"Sim Network\",HOST:$address"
  OLVEX_STANDIN_OLD_PROTOCOL=1 OLVEX_STANDIN_LOG_EXIT=1 exec "$2"' - "$probe" "$program_file" \
  >"$OLVEX_HOME/scanprefs.log" 2>&1 &
program=$!
wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open again"
w=$(windows ScanPrefsTool)
sleep 0.5
before=$(snapshot)
rm -f "$log"
click "$w" 100 395
wait_for '[[ $(count) == 2 ]]' 10 || fail "no test message"
wait_for '[[ $(served 0) == 1 ]]' 20 || fail "the driver was not initialised"
grep -q '^0 1 ' "$log" || fail "the driver's initialisation failed"
test_message=$(message)
wait_for 'outcome_shown "$test_message"' 20 || fail "no outcome of the test of the older protocol"
[[ $(served 3) == 0 ]] || fail "the scanner of the older protocol was tested without leave"
shot old-protocol "$test_message"
refused=$(icon_sum "$test_message")
answer "$test_message"
wait_for '[[ $(served 0) == 2 ]]' 20 || fail "Yes did not test again"
wait_for 'outcome_shown "$test_message" "$refused"' 20 || fail "no outcome of the retried test"
shot old-protocol-retried "$test_message"
answer "$test_message"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the test message stayed"
grep -q '^3 1 ' "$log" || fail "the retried test did not reach the scanner: $(cat "$log")"
# Each test's end lets DevCommand go of the scanner's driver.
wait_for '[[ $(served 5) == 2 ]]' 10 || fail "DevCommand was not told to exit after each test: $(cat "$log")"
settings_restored "the test"
click "$w" 356 443
wait_for '! running_child "$program"' 60 || fail "Cancel did not end the program"
wait "$program" || true
program=

# Memory that runs out in a dialog: the alert says so, and the dialog ends as it would have ended anyway. The window
# takes clicks again, the address registered for the dialog's test is taken back, and a write that failed wrote nothing.
cp "$faulty_program" "$program_file"
failing() {
  "$root/bin/olvex-sim" --model network -- bash -c '
    address=$("$1" address "Sim Network")
    "$2" "-OVPC:\"Sim Network\",HOST:$address"
    OLVEX_SCANPREFS_FAIL_ALLOCATION=$3 exec "$2"' - "$probe" "$program_file" "$1" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open to fail at $1"
  w=$(windows ScanPrefsTool)
  sleep 0.5
  before=$(snapshot)
  rm -f "$log"
}
# The alert: a window of the program's that is neither its main window nor the progress message of a test, which is
# 413 points wide and shows for as long as the test takes to fail (long, on a loaded machine). A window whose size
# cannot be read, as one that is just going or coming, is none.
alert_window() {
  local id geometry
  for id in $(windows ScanPrefsTool); do
    [[ $id == "$w" ]] && continue
    geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null) || continue
    [[ $geometry =~ Geometry:\ 413x ]] || echo "$id"
  done | tail -1
}
# found_alert: true once there is an alert, which is then in $alert.
found_alert() {
  alert=$(alert_window)
  [[ -n $alert ]]
}
memory_alert() {
  local alert=
  wait_for found_alert 30 || fail "no memory alert $1"
  shot "memory-$2" "$alert"
  answer "$alert"
  wait_for '[[ $(count) == 1 ]]' 10 || fail "the memory alert $1 stayed"
  sleep 1
  [[ $(count) == 1 ]] || fail "another window came after the memory alert $1"
  settings_restored "the memory alert $1"
}
leave() {
  click "$w" 356 443
  wait_for '! running_child "$program"' 60 || fail "Cancel did not end the program $1"
  wait "$program" || true
  program=
}

# The pick roller's reset, in the maintenance dialog's own loop, and the timers' Apply: nothing reaches the scanner.
failing settings-write
click "$w" 250 395
wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog"
m=$(windows Maintenance)
sleep 0.5
click "$m" 312 153
wait_for '[[ $(count) == 2 ]]' 10 || fail "no question before the reset"
answer "$(message)"
memory_alert "after the reset" reset
gone Maintenance "the maintenance dialog stayed after the memory alert"
click "$w" 400 395
wait_for '[[ $(count "Power Saving") == 1 ]]' 30 || fail "the window took no click after the memory alert"
d=$(windows "Power Saving")
sleep 0.5
click "$d" 326 122
memory_alert "after Apply" apply
gone "Power Saving" "the power-saving dialog stayed after the memory alert"
[[ $(served 20) == 0 && $(served 29) == 0 ]] || fail "the timers were written without memory: $(cat "$log")"
# Maintenance still opens: the window knows no settings dialog to be up.
click "$w" 250 395
wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog after the memory alerts"
click "$(windows Maintenance)" 349 264
wait_for '[[ $(count Maintenance) == 0 ]]' 10 || fail "the maintenance dialog stayed"
leave "after the failed writes"

# The network test that cannot start once its address is registered, for a dialog and for the window's own test: the
# address is taken back each time, and the window takes the next click.
failing network-test
click "$w" 400 395
memory_alert "for the dialog's test" dialog-test
[[ $(count "Power Saving") == 0 ]] || fail "a power-saving dialog came without its test"
# A time-out of its own, which a registration would write into the settings at once.
type_into "$w" 200 334 123
click "$w" 100 395
memory_alert "for the window's test" window-test
click "$w" 100 395
memory_alert "for the window's test again" window-test-again
leave "after the tests' memory alerts"

# A cleaning run whose thread gets no memory: the alert over the run's message, then both go, and the maintenance
# dialog stays for the next step; the scanner was asked nothing.
failing maintenance-run
click "$w" 250 395
wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog for the run"
m=$(windows Maintenance)
sleep 0.5
click "$m" 100 206
wait_for '[[ $(count) == 3 ]]' 10 || fail "no memory alert over the run's message"
sleep 0.5
wait_for found_alert 10 || fail "no memory alert over the run's message"
shot memory-run "$alert"
answer "$alert"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the run's message stayed after the memory alert"
[[ $(count Maintenance) == 1 ]] || fail "the maintenance dialog went with the run"
! grep -q '^1[23] ' "$log" 2>/dev/null || fail "the run reached the scanner without its thread: $(cat "$log")"
click "$m" 349 264
wait_for '[[ $(count Maintenance) == 0 ]]' 10 || fail "the maintenance dialog stayed"
settings_restored "the run's memory alert"
leave "after the run's memory alert"

# Memory that runs out while the dialog's test runs: the alert, the test is broken off and waited for before the
# scanner is closed, and the window takes the next click.
# The scanner takes half a minute to open, so that the test still runs when the alert is answered.
export OLVEX_STANDIN_SLOW_OPEN=1
failing settings-test
unset OLVEX_STANDIN_SLOW_OPEN
click "$w" 400 395
memory_alert "while the dialog's test runs" dialog-test-running
gone "Power Saving" "the power-saving dialog stayed after the memory alert during its test"
! grep -q '^2[09] ' "$log" 2>/dev/null || fail "the timers were written after the memory alert: $(cat "$log")"
# The window knows no test to run any more: the next dialog's test starts at once, without waiting for the open that
# the alert broke off, and meets the same shortage.
click "$w" 250 395
wait_for found_alert 10 || fail "the next dialog waited for the test that the memory alert broke off"
memory_alert "while the next dialog's test runs" dialog-test-running-again
gone Maintenance "the maintenance dialog stayed after the memory alert during its test"
leave "after the memory alerts during the dialogs' tests"

# A dialog that cannot be made: only the alert, and the window goes on.
failing settings-dialog
click "$w" 250 395
memory_alert "for the dialog" dialog
[[ $(count Maintenance) == 0 ]] || fail "a maintenance dialog came without memory"
leave "after the dialog's memory alert"
echo passed
