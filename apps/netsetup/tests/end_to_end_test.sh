#!/usr/bin/env bash
# The installed wizard sets up a network scanner, driven by keyboard and mouse on a display of its own as a person
# would: the firewall notice, the licence, the search, the list sorted by address with a click on its header and the
# scanner chosen with the arrow keys, what to set up, its connection now, a wired connection, a fixed address typed
# cell by cell after the question whether to change it (the subnet's own address and a loopback gateway refused
# first, with nothing sent), the rows to send, and the sending, which asks for the scanner's password. Escape cancels
# the prompt and the wizard goes back to the rows with nothing sent; sent again, a wrong password is refused with its
# message and the right one follows; the wait while the scanner restarts, this computer's part, where the scanner is
# registered with the scan settings tool, and the end, whose Finish hands back 0 and leaves the target and scanner
# address files. The scanner and a printer that answers only requests sent to all live in a second network namespace
# behind a veth pair; this script runs in one of its own (unshare -Urn).
# NETSETUP_SHOTS=DIR keeps a screenshot of every page and sheet.
set -eu
stage=$1
devices=$2
source "$(dirname "$0")/lan.sh"
start_wizard 5
shot 01-firewall "$wizard"

# Return is Next: the licence, which lets the user on once it is agreed to (Tab to the choice, Space agrees).
xdotool key --window "$wizard" Return
sleep 0.7
shot 02-licence "$wizard"
! cmp -s "$shots/01-firewall.ppm" "$shots/02-licence.ppm" || fail "Return did not leave the firewall notice"
xdotool key --window "$wizard" Return
sleep 0.7
shot 02-licence-unagreed "$wizard"
cmp -s "$shots/02-licence.ppm" "$shots/02-licence-unagreed.ppm" || fail "Next left the licence before it was agreed to"
xdotool key --window "$wizard" Tab space
sleep 0.3

# Return is Next again: the search starts, with its movie and a Cancel button.
xdotool key --window "$wizard" Return
sleep 0.7
shot 03-search "$wizard"
! cmp -s "$shots/02-licence.ppm" "$shots/03-search.ppm" || fail "Return did not leave the licence"
sleep 1
shot 03-search-later "$wizard"
! cmp -s "$shots/03-search.ppm" "$shots/03-search-later.ppm" || fail "the search's movie does not play"

# The search reaches the devices across the pair.
wait_for '[[ $(report | sed -n "s/^requests //p") -gt 0 ]]' 10 || fail "the search reached no device"
running_child "$program" || fail "the program ended"

# both_listed SHOT: both devices are listed, each row with the icon of its state beside the state in words: the
# scanner set up (green), first and chosen, the printer, which answers only requests sent to all, not yet (red). The
# printer's answer comes a moment after the scanner's, so that the list shows the scanner alone at first.
both_listed() { shot "$1" "$wizard" && [[ $(row "$1" 1) == "set-up chosen" && $(row "$1" 2) == "not-set-up" ]]; }

# The search ends on the list, with both devices.
last=03-search-later
wait_for 'shot 04-list "$wizard"; ! cmp -s "$shots/03-search-later.ppm" "$shots/04-list.ppm"' 30 ||
  fail "the search did not end on the list"
wait_for 'both_listed 04-list' 10 || fail "the list shows: $(row 04-list 1), then $(row 04-list 2)"
# A click on the address column's header sorts by address: the printer, whose address is not known, comes first.
xdotool mousemove --window "$wizard" 288 115 click 1
wait_for 'shot 04-list-by-address "$wizard"; [[ $(row 04-list-by-address 1) == not-set-up* ]]' 10 ||
  fail "the header did not sort the list by address: $(row 04-list-by-address 1), then $(row 04-list-by-address 2)"
[[ $(row 04-list-by-address 2) == set-up* ]] || fail "the scanner left the list: $(row 04-list-by-address 2)"
# The arrow keys choose: Up the printer, Down the scanner again.
xdotool key --window "$wizard" Up
wait_for 'shot 04-list-printer "$wizard"; [[ $(row 04-list-printer 1) == "not-set-up chosen" ]]' 10 ||
  fail "Up did not choose the printer: $(row 04-list-printer 1), then $(row 04-list-printer 2)"
xdotool key --window "$wizard" Down
wait_for 'shot 04-list-scanner "$wizard"; [[ $(row 04-list-scanner 2) == "set-up chosen" ]]' 10 ||
  fail "Down did not choose the scanner: $(row 04-list-scanner 1), then $(row 04-list-scanner 2)"
last=04-list-scanner
before=$(report | sed -n 's/^tcpip //p')

# The scanner's settings are read; then what to set up, its connection now, and a wired connection as it has.
page 05-setting-menu
page 06-current-connection
page 07-connection-type
page 08-address
# A fixed address, after the question whether to change it.
xdotool mousemove --window "$wizard" 706 168 click 1
wait_for '(($(shown) > 1))' 10 || fail "no question before the address is changed"
sleep 0.5
shot 08-question "$(sheet)"
keys_to "$(sheet)" Return
wait_for '(($(shown) == 1))' 10 || fail "the question stayed"
# The keyboard back to the wizard's window, as a window manager gives it back once a sheet has gone.
xdotool windowfocus --sync "$wizard"
sleep 0.3
xdotool mousemove --window "$wizard" 270 141 click 1
sleep 0.3
# type_from CELL ADDRESS...: the addresses typed part by part from the focused cell on, Tab to the next cell, as a
# person would; CELL 0 clicks the address's first cell before.
type_from() {
  local part
  (($1)) || xdotool mousemove --window "$wizard" 338 186 click 1
  shift
  for part in $(echo "$*" | tr . ' '); do xdotool key ctrl+a type "$part" && xdotool key Tab; done
}
# refused NAME: Next brings the framework's refusal in a sheet, whose OK closes it, and the wizard stays on the
# address page, with nothing sent to the scanner.
refused() {
  # Not sent to the window by name: a key sent so to the focused window stayed down in the server when the sheet
  # opened on its press, and the server's repeat pressed Next again and again.
  xdotool key Return
  wait_for '(($(shown) > 1))' 10 || { shot "08-not-refused-$1" "$wizard"; fail "$1 was not refused"; }
  sleep 0.5
  shot "08-refused-$1" "$(sheet)"
  click_from_corner "$(sheet)" 40 20
  wait_for '(($(shown) == 1))' 10 || fail "the refusal of $1 stayed"
  # The keyboard back to the wizard's window, as a window manager gives it back once a sheet has gone.
  xdotool windowfocus --sync "$wizard"
  sleep 0.3
  [[ $(report | sed -n 's/^tcpip //p') == "$before" ]] || fail "$1 was sent to the scanner: $(report)"
}
# The subnet's own address is refused, and the address field is selected: what is typed next replaces it. So is a
# gateway on this computer's loopback, and then the gateway is selected.
type_from 0 192.0.2.0 255.255.255.0 192.0.2.254
refused network-address
type_from 1 192.0.2.50 255.255.255.0 127.0.0.1
refused loopback-gateway
type_from 1 192.0.2.254
sleep 0.3
shot 08-address-fixed "$wizard"
last=08-address-fixed

# The rows to send, then the sending, which asks for the scanner's password first.
page 09-confirmation
# Four rows to send: how the address is set, the address, the mask and the gateway, and nothing below them.
for band in "108 124" "125 141" "142 158" "159 175"; do
  set -- $band
  (($(ink 09-confirmation 215 "$1" 500 "$2") > 10)) || fail "a row to send is missing at $1"
done
(($(ink 09-confirmation 215 180 500 300) == 0)) || fail "more rows to send than four"
# prompt FAILURE [BEFORE]: waits for a sheet, other than the sheet BEFORE, which may still be going, and gives it the
# keyboard.
prompt() {
  local before=${2:-}
  wait_for '[[ -n $(sheet) && $(sheet) != "$before" ]]' 20 || fail "$1"
  sleep 0.5
  xdotool windowfocus --sync "$(sheet)"
}
xdotool key --window "$wizard" Return
prompt "the sending asked for no password"
shot 10-password "$(sheet)"
# Escape cancels the prompt, and the wizard goes back to the rows to send, with nothing sent.
xdotool key Escape
wait_for '(($(shown) == 1))' 10 || fail "the password prompt stayed"
wait_for 'shot 11-confirmation-again "$wizard"; cmp -s "$shots/09-confirmation.ppm" "$shots/11-confirmation-again.ppm"' 10 ||
  fail "a cancelled password did not lead back to the confirmation"
[[ $(report | sed -n 's/^tcpip //p') == "$before" && $(report | sed -n 's/^reboots //p') == 0 ]] ||
  fail "the scanner was changed: $(report)"

# Sent again: a wrong password is refused with its message, and the prompt comes back for the right one.
xdotool windowfocus --sync "$wizard"
xdotool key --window "$wizard" Return
prompt "the second sending asked for no password"
password=$(sheet)
xdotool type "not-the-password"
xdotool key Return
prompt "a wrong password gave no message" "$password"
message=$(sheet)
shot 12-wrong-password "$message"
xdotool key Return
wait_for '[[ $(sheet) != "$message" ]] && (($(shown) > 1))' 10 || fail "no prompt after the wrong password's message"
prompt "no prompt after the wrong password"
shot 13-password-again "$(sheet)"
xdotool type "scan-admin"
xdotool key Return

# The scanner takes its address and restarts; the wizard waits for it, shows this computer's part, sets it up with
# the scan settings tool, and ends. Pages with a movie never stand still: a page that does comes after them.
wait_for '[[ $(report | sed -n "s/^address //p") == 192.0.2.50 ]]' 20 || fail "the scanner did not take its address: $(report)"
# What the wizard shows while the scanner is silent: the last picture taken before a report that it still restarts.
rebooting() { [[ $(report | sed -n 's/^rebooting //p') == yes ]]; }
polled=
while rebooting; do
  shot 13-polling-now "$wizard"
  ! rebooting || { mv "$shots/13-polling-now.ppm" "$shots/13-polling.ppm" && polled=yes; }
done
rm -f "$shots/13-polling-now.ppm"
[[ -n $polled ]] || fail "the scanner was not seen restarting"
# Under load the polling page's movie can stall, so that it stands still too: its title tells the pages apart.
title() { pnmcut 200 30 560 30 "$shots/$1.ppm"; }
wait_for 'shot 14-computer "$wizard"; sleep 0.5; shot 14-computer-b "$wizard";
          cmp -s "$shots/14-computer.ppm" "$shots/14-computer-b.ppm" && ! cmp -s <(title 13-polling) <(title 14-computer)' 40 ||
  fail "the wizard did not see the scanner back"
rm -f "$shots/14-computer-b.ppm"
xdotool key --window "$wizard" Return
wait_for '[[ -s $OLVEX_HOME/registered ]]' 20 || fail "the scanner was not registered with the scan settings tool"
[[ $(cat "$OLVEX_HOME/registered") == '-OVPC:"Sim Scanner",MAC:02004F4C5621' ]] ||
  fail "the scan settings tool was asked otherwise: $(cat "$OLVEX_HOME/registered")"
settled 15-complete 14-computer 20 "no completion after this computer's part"
# The address, its mask and gateway, field by field as the scanner answers a query of them, sent once.
[[ $(report | sed -n 's/^tcpip //p') == 8000c0000232ffffff00c00002fe && $(report | sed -n 's/^reboots //p') == 1 ]] ||
  fail "the scanner holds other settings: $(report)"

# Return is Finish: the wizard ends and hands back 0.
xdotool key --window "$wizard" Return
wait_for '! running_child "$program"' 10 || fail "Finish did not end the program"
status=0
wait "$program" || status=$?
program=
grep -A1 "<key>ReturnCode</key>" "$OLVEX_HOME/tmp/olvextempBV.plist" | grep -q "<string>0</string>" ||
  fail "no return code 0 handed back (exit status $status): $(cat "$OLVEX_HOME/tmp/olvextempBV.plist")"
# The scanner's MAC address is left for the next run, and the scanner, by MAC address with its model, for the scan
# settings.
grep -A1 "<key>TargetMACAddress</key>" "$OLVEX_HOME/tmp/olvextempTG.plist" | grep -q "<string>02004F4C5621</string>" ||
  fail "no target file: $(cat "$OLVEX_HOME/tmp/olvextempTG.plist" 2>&1)"
addresses="$OLVEX_HOME/var-tmp/com.olvex.olvexnet.setup/olvextempES.plist"
grep -A3 "<key>02:00:4F:4C:56:21</key>" "$addresses" | grep -q "<string>Sim Scanner</string>" ||
  fail "the scanner is not in the address file: $(cat "$addresses" 2>&1)"
# In Arabic the window is mirrored: the list's state icons stand at its right, and both devices are listed, the
# scanner first and chosen. The installer's wizard ends on Cancel.
start_wizard 5 ar
past_the_licence
mirrored=yes
wait_for 'both_listed 16-list-mirrored' 30 ||
  fail "the mirrored list shows: $(row 16-list-mirrored 1), then $(row 16-list-mirrored 2)"
xdotool key --window "$wizard" Escape
wait_for '! running_child "$program"' 10 || fail "Cancel did not end the mirrored wizard"
echo "PASS"
