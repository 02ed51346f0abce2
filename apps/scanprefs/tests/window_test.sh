#!/usr/bin/env bash
# A person at ScanPrefsTool's window, under Xvfb: changes the scanner, opens the about box, renames an address to a
# name in use, deletes one, adds one by typing it, steps the time-out past its end, and saves; the next start shows the
# same scanner.
# Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
ip link set lo up
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/installation.sh"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng
logs=("$OLVEX_HOME/scanprefs.log")
probe=$1
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"

# An installation of its own: the program writes the machine-wide settings into its data sources.
scanprefs_installation "Sim Nexthop IS" "Sim Network"

display_start 1024x768
bells_start

count() { windows "$1" | wc -l; }
main_window() { windows ScanPrefsTool | head -1; }
start() {
  "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  # The program starts under the sanitizers, which on a loaded machine took most of 20 s.
  wait_for '[[ -n $(main_window) ]]' 120 || fail "the window did not open"
  sleep 0.5
}
ended() { ! running_child "$program"; }
# popup: a menu or list that the main window opened, which may have no name; popup_open: one is up, and the main
# window, whose keys go to it, has the keyboard.
popup() { timeout 10 xdotool search --onlyvisible --class "^ScanPrefsTool\$" 2>/dev/null | grep -vx "$w" || true; }
popup_open() { [[ -n $(popup) && $(xdotool getwindowfocus 2>/dev/null || true) == "$w" ]]; }
# message: the program's window over its main window, such as an alert.
message() { windows ScanPrefsTool | grep -vx "$w" | tail -1; }

"$program_file" '-OVPC:"Sim Nexthop IS",MAC:02004F4C5601' || [[ $? == 1 ]] || fail "no MAC entry"
"$program_file" '-OVPC:"Sim Nexthop IS",IP:C0000207' || [[ $? == 1 ]] || fail "no address entry"

# The first scanner, Sim Network, is used locally: its local view comes first.
start
w=$(main_window)
shot local "$w"

# Another scanner: the settings of the first are saved, and the user goes on.
click "$w" 240 37
wait_for popup_open 10 || fail "the list of scanners did not open"
popup=$(popup)
xdotool key Down Return
wait_for '[[ $(count ScanPrefsTool) == 2 && $(message) != "$popup" ]]' 10 || fail "no alert after the scanner change"
alert=$(message)
shot scanner-change "$alert"
# No: the program goes on with the new scanner.
answer "$alert" Escape
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the alert stayed"
# Its network view searches for the scanner of the MAC entry at once; Stop ends that.
sleep 0.5
shot searching "$w"
# Quit waits while the search runs.
answer "$w" ctrl+q
sleep 0.5
! ended || fail "Quit ended the program during a search"
click "$w" 454 195
sleep 0.5
shot network "$w"

# The about box, from the Help menu; a click ends it.
click "$w" 58 12
wait_for popup_open 10 || fail "the Help menu did not open"
xdotool key Down Return
wait_for '[[ -n $(windows "About ScanPrefsTool") ]]' 10 || fail "no about box"
a=$(windows "About ScanPrefsTool")
sleep 0.3
shot about "$a"
click "$a" 150 60
wait_for '[[ -z $(windows "About ScanPrefsTool") ]]' 10 || fail "a click left the about box"

# A new name that another entry has: the duplicate alert, and nothing changes.
# A click on the selected row lets its name be edited.
click "$w" 60 141
sleep 1
click "$w" 60 141
sleep 1
xdotool windowfocus --sync "$w" key ctrl+a type "Network Scanner 1"
xdotool key Return
sleep 3; for x in $(windows ScanPrefsTool); do echo "DEBUG window $x"; done; picture_png /tmp/aui-shots/sp-return.png
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no duplicate alert"
alert=$(message)
shot duplicate "$alert"
answer "$alert"
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the duplicate alert stayed"

# Delete the second entry, after its confirmation.
click "$w" 60 161
click "$w" 454 161
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no delete confirmation"
alert=$(message)
shot delete "$alert"
answer "$alert"
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the confirmation stayed"

# Add one by typing its address.
click "$w" 454 127
wait_for '[[ -n $(windows "Add a Network Scanner") ]]' 10 || fail "no add dialog"
d=$(windows "Add a Network Scanner")
sleep 0.5
click "$d" 22 193
xdotool windowfocus --sync "$d" type "192.0.2.9"
shot add "$d"
answer "$d"
wait_for '[[ -z $(windows "Add a Network Scanner") ]]' 10 || fail "the add dialog stayed"

# The time-out cannot go below 30 seconds: each step down beeps; five steps up give 35.
before=$(beeps)
click "$w" 236 340
click "$w" 236 340
sleep 0.5
# The display tells the bell watcher of each beep a moment later, so the count is given a few seconds to come.
wait_for '(($(beeps) - before >= 2))' 5 || true
[[ $(($(beeps) - before)) == 2 ]] || fail "two steps below 30 s gave $(($(beeps) - before)) beeps"
for i in 1 2 3 4 5; do click "$w" 236 327; done
shot saved "$w"
click "$w" 448 443
# A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds; so below as well.
wait_for ended 60 || fail "OK did not end the program"
wait "$program" || fail "the program ended with $?"
program=

list=$("$probe" list "Sim Nexthop IS")
expected="Network Scanner 1|192.0.2.9||0
Network Scanner 2|192.0.2.7||0"
[[ $list == "$expected" ]] || fail "the list is now: $list"
[[ $("$probe" timer "Sim Nexthop IS") == 35 ]] || fail "the time-out is $("$probe" timer "Sim Nexthop IS")"
[[ $("$probe" window) == "Sim Nexthop IS" ]] || fail "the window state names $("$probe" window)"

# The next start shows that scanner; Quit ends it without a change of the list.
start
w=$(main_window)
shot restarted "$w"
# Typing a scanner's name on the list, which has the keyboard from the start, takes that scanner once the typing
# pauses: the question comes only then, and none of the keys typed before it answers it.
xdotool windowfocus --sync "$w" type --delay 60 "Sim Network"
wait_for '[[ $(count ScanPrefsTool) == 2 ]] || ended' 10 || fail "no question after the scanner's name was typed"
! ended || fail "a key of the typed name answered the question and ended the program"
alert=$(message)
shot typed-scanner "$alert"
answer "$alert" Escape
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the question stayed"
sleep 0.5
! ended || fail "No ended the program"
# Quit, from the File menu, now that nothing runs: the list stays as it was.
click "$w" 20 12
wait_for popup_open 10 || fail "the File menu did not open"
xdotool key Down Down Return
wait_for ended 60 || fail "Quit did not end the program"
program=
[[ $("$probe" list "Sim Nexthop IS") == "$expected" ]] || fail "Quit changed the list"
[[ $("$probe" window) == "Sim Network" ]] || fail "after No and Quit, the window state names $("$probe" window)"

# A scanner typed and at once taken by Return, before the typing could count as a pause: OK ends the program
# on that scanner, as the question's Yes would, and does not go back to the one that the list showed before.
start
w=$(main_window)
# Its first letter moves the list from the one scanner to the other; a space would open the list.
xdotool windowfocus --sync "$w" key S Return
wait_for ended 60 || fail "Return after a typed scanner did not end the program"
program=
[[ $("$probe" window) == "Sim Nexthop IS" ]] || fail "OK after a typed scanner left the window state on $("$probe" window)"
[[ $("$probe" list "Sim Nexthop IS") == "$expected" ]] || fail "OK after a typed scanner changed the list"
echo "passed"
