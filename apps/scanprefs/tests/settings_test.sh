#!/usr/bin/env bash
# The power-saving and maintenance dialogs under Xvfb, on the simulated office scanner, with a DevCommand that serves
# the timers and runs: the timers come clamped and go back by the sleep rule, a run polls until it is done, a run that
# the driver refuses is not polled, a held data source lets nothing through, and a held or an unreachable scanner is
# told as such, once. $OLVEX_HOME/standin.log is what the
# driver was asked. A driver without the hardware query is passed by: the scanner is tested through the byte pipe, and
# the dialogs say that what they would show is not to be had. Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/installation.sh"
logs=("$OLVEX_HOME/scanprefs.log" "$OLVEX_HOME/standin.log")
standin=$1
holder=$2
old_driver=$3
compiler=$4
feeder_description=$5
office_description=$6
sim_model=office
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

scanprefs_installation "Sim Office"
source_dir=$(data_source "Sim Office")
mv "$source_dir/Contents/PlugIns/DevCommand.bundle" "$source_dir/Contents/PlugIns/DevCommandReal.bundle"
cp -r "$standin" "$source_dir/Contents/PlugIns/DevCommand.bundle"
# The model as one whose driver serves the runs and both timers would be described, as the stand-in serves them.
cat >"$OLVEX_HOME/maintenance.txt" <<'FIELDS'
wUsbDriverIO = 0x0101
bDescValue16 = 1
dwDescValue17 = 1
bSpare6 = 1
bSpare7 = 1
FIELDS
"$compiler" description "$source_dir/Contents/Resources/wxsys/OLVEX Scan Sim Office HRD" "$office_description" \
  "$OLVEX_HOME/maintenance.txt" || fail "the office description was not compiled"
program_file="$root/Applications/Olvex Software/ScanPrefsTool.app/Contents/Linux/ScanPrefsTool"
log=$OLVEX_HOME/standin.log

# Where a settings dialog shows dark text once it takes input: the power-saving dialog's Cancel, the maintenance
# dialog's first counter.
cancel_caption=(205 112 60 18)
first_counter=(256 36 112 16)
on_exit() { [[ -z $held ]] || end_child "$held"; }
held=
display_start 1024x768

count() { windows "${1:-ScanPrefsTool}" | wc -l; }
served() { grep -c "^$1 " "$log" 2>/dev/null || true; }
start() {
  "$root/bin/olvex-sim" --model "$sim_model" -- env "$@" "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  # The simulator and the program start under the sanitizers, which on a loaded machine took most of 20 s.
  wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open"
  w=$(windows ScanPrefsTool)
  sleep 0.5
}
quit() {
  click "$w" 448 443
  # A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds.
  wait_for '! running_child "$program"' 60 || fail "OK did not end the program"
  program=
}

start
# The timers as the scanner has them: 500 minutes show as 480, and go back so.
click "$w" 400 108
wait_for '[[ $(count "Power Saving") == 1 ]]' 30 || fail "no power-saving dialog"
d=$(windows "Power Saving")
wait_for 'dialog_ready "$d" "${cancel_caption[@]}"' 30 || fail "the power-saving dialog took no input"
shot power-saving "$d"
click "$d" 326 122
wait_for '[[ $(count "Power Saving") == 0 ]]' 10 || fail "Apply left the dialog"
sleep 0.5
wait_for "grep -q '^20 0 480$' \"\$log\"" 10 || fail "the power-off time was not written as 480"
wait_for "grep -q '^29 0 20$' \"\$log\"" 10 || fail "the sleep time was not written as 20"
# The driver that the test left open heard that the data source was held before the write.
told=$(grep -n -m1 '^25 1 ' "$log" | cut -d: -f1 || true)
written=$(grep -n -m1 '^20 ' "$log" | cut -d: -f1 || true)
[[ -n $told && $told -lt $written ]] || fail "the driver was not told of the held data source before the write"

# A sleep time beyond the power-off time becomes the power-off time.
click "$w" 400 108
wait_for '[[ $(count "Power Saving") == 1 ]]' 30 || fail "no power-saving dialog"
d=$(windows "Power Saving")
wait_for 'dialog_ready "$d" "${cancel_caption[@]}"' 30 || fail "the power-saving dialog took no input"
type_into "$d" 275 28 30
type_into "$d" 275 64 45
click "$d" 326 122
wait_for '[[ $(count "Power Saving") == 0 ]]' 10 || fail "Apply left the dialog"
sleep 0.5
wait_for "grep -q '^20 0 30$' \"\$log\"" 10 || fail "the power-off time was not written as 30"
wait_for "grep -q '^29 0 30$' \"\$log\"" 10 || fail "the sleep time did not follow the power-off time"

# message: the program's window over its main window, such as a run's message or an alert.
message() { windows ScanPrefsTool | grep -vx "$w" | tail -1; }

# While another program holds the scanner, neither dialog opens: an alert says so instead of blaming the connection,
# with the caution sign of that outcome, and so does the test's message.
hold_data_source "$holder"
[[ $answer == held ]] || fail "the holder says $answer"
for button in 250 400; do
  click "$w" $button 108
  wait_for '[[ $(count) == 2 ]]' 30 || fail "no alert for the held scanner at $button"
  sleep 0.5
  [[ $(count Maintenance) == 0 && $(count "Power Saving") == 0 ]] || fail "a dialog opened on the held scanner"
  # An alert that has just come up may not be drawn yet on a busy machine.
  wait_for '[[ $(icon_colour "$(message)") == yellow ]]' 10 ||
    fail "the held scanner's alert at $button has no caution sign"
  shot "held-$button" "$(message)"
  answer "$(message)"
  wait_for '[[ $(count) == 1 ]]' 10 || fail "the held scanner's alert stayed"
done
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 30 || fail "no test message for the held scanner"
test_message=$(message)
wait_for 'outcome_shown "$test_message"' 20 || fail "no outcome of the held scanner's test"
shot held-test "$test_message"
[[ $(icon_colour "$test_message") == yellow ]] || fail "the held scanner's test was told as a failed connection"
answer "$test_message"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the held scanner's test message stayed"
release_data_source
# A power-off time that the scanner refuses to give is a setting that could not be read.
quit
start OLVEX_STANDIN_FAIL=19
click "$w" 400 108
wait_for '[[ $(count) == 2 ]]' 30 || fail "no alert for the unreadable timer"
sleep 0.5
[[ $(count "Power Saving") == 0 ]] || fail "the dialog opened without its timer"
wait_for '[[ $(icon_colour "$(message)") == red ]]' 10 || fail "the unreadable timer was not told with the stop sign"
shot power-saving-unreadable "$(message)"
answer "$(message)"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the unreadable timer's alert stayed"

# The local test can be stopped once its thread has set the driver up: Return is Stop while it runs, and the test ends
# at once rather than when the slow open gives up.
quit
start OLVEX_STANDIN_SLOW_OPEN=1
click "$w" 100 108
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no message of the local test"
test_message=$(message)
sleep 1
shot local-test-stopping "$test_message"
answer "$test_message"
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "Stop did not end the local test"
# The data source comes free once the stopped test's thread has left the driver, a moment after its message went.
wait_for 'try_hold "$holder"' 10 || fail "the stopped test kept the data source"
release_data_source
quit
start
# A cleaning run: started once, then asked until it is done.
# run_cleaning NAME [COLOUR]: the outcome's icon, when COLOUR is given, has that colour.
run_cleaning() {
  click "$w" 250 108
  wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog"
  m=$(windows Maintenance)
  # The scanner keeps no count of the glass: the first row is the feeder's, with its number.
  wait_for 'dialog_ready "$m" "${first_counter[@]}"' 30 || fail "the first counter's field is empty"
  shot "$1-dialog" "$m"
  click "$m" 100 206
  wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no run message"
  local run
  run=$(message)
  wait_for 'outcome_shown "$run"' 20 || fail "no outcome of the run"
  shot "$1" "$run"
  [[ -z ${2:-} || $(icon_colour "$run") == "$2" ]] || fail "the run's outcome at $1 has no $2 icon"
  answer "$run"
  wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the run message stayed"
  click "$m" 349 264
  wait_for '[[ $(count Maintenance) == 0 ]]' 10 || fail "the maintenance dialog stayed"
}
run_cleaning cleaning
[[ $(served 12) == 1 && $(served 14) == 4 ]] || fail "the run was started $(served 12) times and asked $(served 14) times"

# With the data source held elsewhere, the run asks the scanner nothing.
# The dialog reads the scanner as it opens, so the holder takes the data source only once the dialog has its counters.
click "$w" 250 108
wait_for '[[ $(count Maintenance) == 1 ]]' 30 || fail "no maintenance dialog"
m=$(windows Maintenance)
wait_for 'dialog_ready "$m" "${first_counter[@]}"' 30 || fail "the maintenance dialog took no input"
hold_data_source "$holder"
[[ $answer == held ]] || fail "the holder says $answer"
before=$(served 12)
click "$m" 100 206
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no run message"
run=$(message)
wait_for 'outcome_shown "$run"' 20 || fail "no outcome of the run with the data source held"
shot cleaning-held "$run"
[[ $(icon_colour "$run") == red ]] || fail "the run on the held scanner has no stop sign"
answer "$run"
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the run message stayed"
[[ $(served 12) == "$before" && $(served 14) == 4 ]] || fail "the held data source let the run through"
click "$m" 349 264
wait_for '[[ $(count Maintenance) == 0 ]]' 10 || fail "the maintenance dialog stayed"
release_data_source
quit

# A run that the driver refuses is not asked about.
rm -f "$log"
start OLVEX_STANDIN_FAIL=12
run_cleaning cleaning-refused red
[[ $(served 12) == 1 && $(served 14) == 0 ]] || fail "the refused run was asked $(served 14) times"
quit

# A run that goes on for ever has hung the scanner: it is waited for ten minutes, here ten seconds, and then told with
# the stop sign.
rm -f "$log"
start OLVEX_STANDIN_RUNS=4000000000 OLVEX_CLOCK_SPEED=60
run_cleaning cleaning-endless red
(($(served 14) > 100)) || fail "the endless run was asked only $(served 14) times"
quit

# The data source's own driver does not serve the runs that the description offers: the run says that the scanner has
# no such function, with the note, rather than that it failed.
mv "$source_dir/Contents/PlugIns/DevCommand.bundle" "$OLVEX_HOME/DevCommandStandIn.bundle"
mv "$source_dir/Contents/PlugIns/DevCommandReal.bundle" "$source_dir/Contents/PlugIns/DevCommand.bundle"
start
run_cleaning cleaning-unserved blue
quit
mv "$source_dir/Contents/PlugIns/DevCommand.bundle" "$source_dir/Contents/PlugIns/DevCommandReal.bundle"
mv "$OLVEX_HOME/DevCommandStandIn.bundle" "$source_dir/Contents/PlugIns/DevCommand.bundle"

# An older driver, without the hardware query.
rm -rf "$source_dir/Contents/PlugIns/DevCommand.bundle" "$log"
cp -r "$old_driver" "$source_dir/Contents/PlugIns/DevCommand.bundle"
start
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 30 || fail "no test message with the older driver"
test_message=$(message)
wait_for 'outcome_shown "$test_message"' 20 || fail "no outcome of the older driver's test"
shot old-driver-test "$test_message"
answer "$test_message"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the older driver's test message stayed"
for button in 250 400; do
  click "$w" $button 108
  wait_for '[[ $(count) == 2 ]]' 30 || fail "no alert for the older driver's button at $button"
  sleep 0.5
  alert=$(message)
  shot "old-driver-$button" "$alert"
  [[ $(count Maintenance) == 0 && $(count "Power Saving") == 0 ]] || fail "the older driver's dialog opened"
  answer "$alert"
  wait_for '[[ $(count) == 1 ]]' 10 || fail "the older driver's alert stayed"
done
quit
[[ ! -s $log ]] || fail "the older driver was asked: $(cat "$log")"

# A model listed for the energy rule, with a sleep timer, whose scanner says that it follows no such rule: only the
# sleep time is read, and only it is written back.
rm -rf "$root" "$OLVEX_HOME/Preferences" "$log"
scanprefs_installation "Sim Feeder"
source_dir=$(data_source "Sim Feeder")
mv "$source_dir/Contents/PlugIns/DevCommand.bundle" "$source_dir/Contents/PlugIns/DevCommandReal.bundle"
cp -r "$standin" "$source_dir/Contents/PlugIns/DevCommand.bundle"
# The feeder's own USB product, as the build gives its description, and a sleep timer.
printf 'wUsbDriverIO = 0x0104\nbSpare7 = 1\n' >"$OLVEX_HOME/sleep-timer.txt"
"$compiler" description "$source_dir/Contents/Resources/wxsys/OLVEX Scan Sim Feeder HRD" "$feeder_description" \
  "$OLVEX_HOME/sleep-timer.txt" || fail "the feeder's description was not compiled"
# With only the office scanner there, the feeder cannot be reached: Power Saving and Test each tell a failed connection
# once, with the stop sign, and the scan engine, which the held data source opens, adds no alert of its own.
start
for button in 400 100; do
  click "$w" $button 108
  wait_for '[[ $(count) == 2 || $(count "Olvex Scan") != 0 ]]' 30 || fail "nothing told of the feeder at $button"
  sleep 0.5
  [[ $(count "Olvex Scan") == 0 ]] || fail "the scan engine told of the unreachable feeder at $button"
  alert=$(message)
  [[ $button == 400 ]] || wait_for 'outcome_shown "$alert"' 20 || fail "no outcome of the unreachable feeder's test"
  wait_for '[[ $(icon_colour "$alert") == red ]]' 10 ||
    fail "the unreachable feeder at $button was not told as a failed connection"
  shot "unreachable-$button" "$alert"
  answer "$alert"
  wait_for '[[ $(count) == 1 ]]' 10 || fail "the unreachable feeder's alert at $button stayed"
  sleep 1
  [[ $(count) == 1 && $(count "Olvex Scan") == 0 ]] || fail "a second alert followed at $button"
done
quit

# A description without the USB product id lets the transport take any scanner of the maker, here the office one,
# which does not answer the feeder's command blocks: the open waits out the scanner's silence twice, the second time
# on a fresh port, while the held data source opens it on the program's main thread. Meanwhile the power-saving dialog
# and the test's message stand drawn; each then tells a failed connection once. The clock runs six times as fast, so
# that the silence lasts ten seconds rather than a minute.
printf 'bSpare7 = 1\n' >"$OLVEX_HOME/sleep-timer.txt"
"$compiler" description "$source_dir/Contents/Resources/wxsys/OLVEX Scan Sim Feeder HRD" "$feeder_description" \
  "$OLVEX_HOME/sleep-timer.txt" || fail "the feeder's description without its product was not compiled"
# running MESSAGE: the message shows its running text, drawn, and no outcome yet.
running() {
  picture_png "$OLVEX_HOME/running.png" "$1" && picture_has_text "$OLVEX_HOME/running.png" 100 16 200 14 &&
    ! outcome_shown "$1"
}
# unusable DIALOG: the dialog is drawn, its Cancel greyed.
unusable() {
  picture_png "$OLVEX_HOME/unusable.png" "$1" && picture_drawn "$OLVEX_HOME/unusable.png" "${cancel_caption[@]}" &&
    ! picture_has_text "$OLVEX_HOME/unusable.png" "${cancel_caption[@]}"
}
start OLVEX_CLOCK_SPEED=6
click "$w" 400 108
wait_for '[[ $(count "Power Saving") == 1 ]]' 20 || fail "nothing stood while the silent scanner was opened"
d=$(windows "Power Saving")
wait_for 'unusable "$d"' 20 || fail "the power-saving dialog was not drawn unusable while the silent scanner was opened"
shot silent-power-saving "$d"
wait_for '[[ $(count) == 2 ]]' 60 || fail "no alert for the silent scanner's power saving"
sleep 0.5
[[ $(count "Power Saving") == 0 ]] || fail "the power-saving dialog stayed beside its alert"
alert=$(message)
wait_for '[[ $(icon_colour "$alert") == red ]]' 10 ||
  fail "the silent scanner's power saving was not told as a failed connection"
answer "$alert"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the silent scanner's alert stayed"
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 20 || fail "no test message for the silent scanner"
test_message=$(message)
wait_for 'running "$test_message"' 20 || fail "the test's message was not drawn while the silent scanner was opened"
shot silent-test "$test_message"
wait_for 'outcome_shown "$test_message"' 60 || fail "no outcome of the silent scanner's test"
[[ $(icon_colour "$test_message") == red ]] || fail "the silent scanner's test was not told as a failed connection"
answer "$test_message"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the silent scanner's test message stayed"
quit
rm -f "$log"
sim_model=feeder
start OLVEX_STANDIN_ERP=0
click "$w" 400 108
wait_for '[[ $(count "Power Saving") == 1 ]]' 30 || fail "no power-saving dialog for the energy-rule model"
d=$(windows "Power Saving")
wait_for 'dialog_ready "$d" "${cancel_caption[@]}"' 30 || fail "the energy-rule model's dialog took no input"
shot power-saving-sleep-only "$d"
click "$d" 326 122
wait_for '[[ $(count "Power Saving") == 0 ]]' 10 || fail "Apply left the energy-rule model's dialog"
wait_for "grep -q '^29 0 20$' \"\$log\"" 10 || fail "the sleep time was not written as 20"
[[ $(served 26) -ge 1 ]] || fail "the scanner was not asked about the energy rule: $(cat "$log")"
[[ $(served 19) == 0 && $(served 20) == 0 ]] || fail "a power-off time was read or written: $(cat "$log")"
quit
echo passed
