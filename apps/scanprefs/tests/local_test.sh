#!/usr/bin/env bash
# The local connection test under Xvfb, on the simulated office scanner: it reaches the scanner, and it fails at once
# while another program holds the scanner's data source open, leaving the settings files as they were.
# Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/installation.sh"
logs=("$OLVEX_HOME/scanprefs.log")
holder=$1
faulty_program=$2
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

scanprefs_installation "Sim Office"

on_exit() { [[ -z $held ]] || end_child "$held"; }
held=
display_start 1024x768

windows() { xdotool search --onlyvisible --name "^ScanPrefsTool\$" 2>/dev/null || true; }
count() { windows | wc -l; }
# message: the program's window over its main window, such as a test's message or a question.
message() { windows | grep -vx "$w" | tail -1; }
snapshot() { find "$OLVEX_HOME/Preferences" "$root/Library" -type f -newer "$root/bin/olvex-sim" -print0 | sort -z | xargs -0 md5sum; }
# start WHAT [VARIABLE=VALUE]...: the program beside the simulated office scanner, with those variables; its window in
# `w` once it is open.
start() {
  local what=$1
  shift
  env "$@" "$root/bin/olvex-sim" --model office -- "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  # The simulator and the program start under the sanitizers, which on a loaded machine took most of 20 s.
  wait_for '[[ $(count) == 1 ]]' 120 || fail "the window did not open $what"
  w=$(windows)
  sleep 0.5
}
quit() {
  click "$w" 448 443
  # A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds.
  wait_for '! running_child "$program"' 60 || fail "OK did not end the program"
  program=
}

# The browser that help pages go to writes down what it was given, in a file that appears whole, so that the test
# never reads it half written.
mkdir -p "$OLVEX_HOME/opener"
printf '#!/bin/sh\nprintf "%%s" "$1" >"$0.part" && mv "$0.part" "$0.seen"\n' >"$OLVEX_HOME/opener/xdg-open"
chmod +x "$OLVEX_HOME/opener/xdg-open"
start "for the tests" PATH="$OLVEX_HOME/opener:$PATH"
before=$(snapshot)

# The scanner answers; the message says so. It comes within the button's time-out.
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 30 || fail "no test message"
m=$(message)
wait_for 'outcome_shown "$m"' 30 || fail "no outcome of the test"
shot local-test "$m"
answer "$m"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the test message stayed"
# The driver keeps its counters, and the user's settings file is made; the use-network bytes are as they were.
before=$(snapshot)

# Maintenance: the counters come, and the pick roller's counter is set back without a complaint.
click "$w" 250 108
wait_for '[[ -n $(xdotool search --onlyvisible --name "^Maintenance\$" 2>/dev/null) ]]' 30 || fail "no maintenance dialog"
m=$(xdotool search --onlyvisible --name "^Maintenance\$")
# The office scanner keeps no count of its glass: the first row is the feeder's, with its number, and the rest stands
# a row higher. The dialog stands unusable until its test has read the counters.
wait_for 'dialog_ready "$m" 256 36 112 16' 30 || fail "the first counter's field is empty"
shot maintenance "$m"
mcount() { xdotool search --onlyvisible --name "^Maintenance\$" 2>/dev/null | wc -l; }
click "$m" 312 153
wait_for '[[ $(count) == 2 ]]' 10 || fail "no question before the reset"
answer "$(message)"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the question stayed"
sleep 1
[[ $(mcount) == 1 && $(count) == 1 ]] || fail "the reset failed"
# Without cleaning and calibration, which DevCommand does not serve, the dialog is shorter.
click "$m" 349 188
wait_for '[[ -z $(xdotool search --onlyvisible --name "^Maintenance\$" 2>/dev/null) ]]' 10 || fail "the dialog stayed"
before=$(snapshot)

# Help opens the settings page of the program's help in the browser.
click "$w" 52 443
wait_for '[[ -f $OLVEX_HOME/opener/xdg-open.seen ]]' 10 || fail "Help opened nothing"
page=$(<"$OLVEX_HOME/opener/xdg-open.seen")
[[ $page == file://*/ScanPrefsTool.app/Contents/PlugIns/Help/Help/Contents/Resources/en.lproj/pages/settings.html ]] ||
  fail "Help opened $page"
path=${page#file://}
[[ -f ${path//%20/ } ]] || fail "the help page $path is not there"

# Another program holds the data source: the test fails at once.
hold_data_source "$holder"
[[ $answer == held ]] || fail "the holder says $answer"
started=$SECONDS
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 10 || fail "no failure message"
m=$(message)
wait_for 'outcome_shown "$m"' 10 || fail "no outcome of the test"
shot local-test-held "$m"
(( SECONDS - started <= 5 )) || fail "the failure took $((SECONDS - started)) s"
answer "$m"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the failure message stayed"
[[ $(snapshot) == "$before" ]] || fail "the failed test left the settings changed"
release_data_source

quit

# A test that cannot start (here its thread gets no memory, the way a data source without a driver that loads ends
# too) says so, and gives the settings and the data source back.
cp "$faulty_program" "$program_file"
start "to fail the test's thread" OLVEX_SCANPREFS_FAIL_ALLOCATION=test-thread
before=$(snapshot)
click "$w" 100 108
wait_for '[[ $(count) == 2 ]]' 10 || fail "no message when the test cannot start"
m=$(message)
wait_for 'outcome_shown "$m"' 10 || fail "no outcome when the test cannot start"
shot local-test-not-started "$m"
# Not the failure text of a data source that another program holds, which the message would show as before.
! cmp -s "$shots/local-test-held.png" "$shots/local-test-not-started.png" || fail "the message is that of a held data source"
answer "$m"
wait_for '[[ $(count) == 1 ]]' 10 || fail "the message of a test that did not start stayed"
[[ $(snapshot) == "$before" ]] || fail "the test that did not start left the settings changed"
hold_data_source "$holder"
[[ $answer == held ]] || fail "the test that did not start kept the data source: the holder says $answer"
release_data_source
quit

# Memory that runs out while start-up builds the scanners' records is told by the program's alert, and the program
# ends of itself.
status=0
env QT_QPA_PLATFORM=offscreen OLVEX_SCANPREFS_FAIL_ALLOCATION=start-up "$program_file" '-T:"Sim Office"' \
  >"$OLVEX_HOME/start-up.log" 2>&1 || status=$?
[[ $status == 0 ]] || fail "start-up without memory ended with $status: $(cat "$OLVEX_HOME/start-up.log")"
grep -q "There is not enough memory to open ScanPrefsTool" "$OLVEX_HOME/start-up.log" ||
  fail "no alert when start-up ran out of memory: $(cat "$OLVEX_HOME/start-up.log")"
echo passed
