#!/usr/bin/env bash
# The installed wizard when the devices fall silent, driven on a display of its own as a person would. With no device
# answering, the search ends in a sheet and the list says so under the table; Search Again, locked for three seconds
# while the working indicator turns, ends the same way. Started
# again, once the devices answer and are listed, a scanner that falls silent before its settings are read brings
# "MSG_ERROR_GETDETAIL", and the list stays. Awake again, it is walked to the sending, where it falls silent once
# more: the failure page says why, nothing changes, and Back reads the scanner again. The devices live in a second
# network namespace behind a veth pair; this script runs in one of its own (unshare -Urn).
# NETSETUP_SHOTS=DIR keeps a screenshot of every page and sheet.
set -eu
stage=$1
devices=$2
source "$(dirname "$0")/lan.sh"

# silent yes|no: the devices fall silent, or answer again.
silent() {
  local want=$1
  [[ $(report | sed -n 's/^silent //p') == "$want" ]] || signal_child USR2 "$lan"
  wait_for '[[ $(report | sed -n "s/^silent //p") == $want ]]' 5 || fail "the devices are not silent=$want"
}
# dismiss NAME: waits for a sheet, keeps its picture, and closes it with its button, as a person would; the keyboard
# goes back to the wizard's window, as a window manager gives it back.
dismiss() {
  wait_for '(($(shown) > 1))' "$2" || { shot "$1-missing" "$wizard"; fail "$3"; }
  sleep 0.5
  shot "$1" "$(sheet)"
  click_from_corner "$(sheet)" 40 20
  wait_for '(($(shown) == 1))' 10 || fail "the sheet $1 stayed"
  xdotool windowfocus --sync "$wizard"
  sleep 0.3
}

# The installer asks for a scanner on a wired network. Nobody answers the search: a sheet says so, and the list
# shows the same under its empty table.
cat >"$OLVEX_HOME/tmp/olvextempBV.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>DeviceType</key><string>scanner</string>
<key>ConnectionType</key><string>3</string></dict></plist>
PLIST
table_top=105
silent yes
# The wizard's clock runs only twice as fast here: Search Again's lock is then 1.5 s and the search 10 s, so that a
# picture of the locked button and one of it unlocked while the search still runs both fit between the wizard's steps
# even when each picture and each look at it takes the script a second on a loaded machine.
start_wizard 2
past_the_licence
dismiss 20-no-device 60 "a search that found nothing said nothing"
wait_for 'shot 21-no-device-list "$wizard"; (($(ink 21-no-device-list 211 488 660 510) > 20))' 20 ||
  fail "a search that found nothing left no text under the empty table"

# Search Again searches anew on the list: the text goes, the working indicator turns, and the button is locked for
# three seconds of the wizard's clock, 1.5 s here, while the search goes on.
# The ink of Search Again's title: none when the button is disabled, whether it has the focus or not.
button() { ink "$1" 676 492 756 506; }
lock_ms=1500
now_ms() { echo $(($(date +%s%N) / 1000000)); }
began=$(now_ms)
xdotool mousemove --window "$wizard" 716 498 click 1
wait_for 'shot 22-searching-again "$wizard"; seen=$(now_ms); (($(ink 22-searching-again 211 488 540 510) == 0))' 10 ||
  fail "Search Again did not search again"
# The sheet is counted as soon as the button is seen unlocked, so that it tells whether the search still ran then.
wait_for 'shot 22-unlocked "$wizard"; sheets=$(shown); (($(button 22-unlocked) > 20))' 10 ||
  fail "Search Again stayed locked"
took=$(($(now_ms) - began))
((sheets == 1)) || fail "the search ended before Search Again was unlocked"
(($(button 21-no-device-list) > 20)) || fail "Search Again was not enabled before it was clicked"
# A picture taken before the lock could have ended shows the button locked; one that a slow machine took later may not.
((seen - began >= lock_ms || $(button 22-searching-again) == 0)) || fail "Search Again was not locked"
((took >= lock_ms * 9 / 10)) || fail "Search Again was unlocked after $took ms"
(($(ink 22-unlocked 540 488 670 510) > 20)) || fail "no working indicator while the list searches again"
dismiss 23-no-device 60 "a second search that found nothing said nothing"
wait_for 'shot 23-no-device-list "$wizard"; (($(ink 23-no-device-list 211 488 660 510) > 20))' 20 ||
  fail "no text under the table after the second search"

# The installer's wizard ends on Cancel. Started again with a scanner asked for, of any connection, it lists the
# devices, which answer now, with the scanner chosen. The scanner falls silent before its settings are read: the
# wizard says so and stays on the list.
xdotool key --window "$wizard" Escape
wait_for '! running_child "$program"' 10 || fail "Cancel did not end the installer's wizard"
wait "$program" || true
program=
cat >"$OLVEX_HOME/tmp/olvextempBV.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>DeviceType</key><string>scanner</string></dict></plist>
PLIST
table_top=125
silent no
start_wizard 5
past_the_licence
wait_for 'shot 24-list "$wizard"; [[ $(row 24-list 1) == "set-up chosen" && $(row 24-list 2) == not-set-up ]]' 30 ||
  fail "the devices were not listed: $(row 24-list 1), then $(row 24-list 2)"
sleep 1
silent yes
xdotool key Return
# While the settings are read, the working indicator turns beside the buttons.
(($(ink 24-list 200 518 500 548) == 0)) || fail "something stands beside the buttons already"
wait_for 'shot 25-reading "$wizard"; (($(ink 25-reading 200 518 500 548) > 20))' 10 ||
  fail "no working indicator while the settings are read"
dismiss 25-no-detail 60 "a scanner that did not answer its settings said nothing"
shot 25-list-stays "$wizard"
[[ $(row 25-list-stays 1) == "set-up chosen" ]] || fail "the wizard left the list: $(row 25-list-stays 1)"

# Awake again, the scanner is walked to the sending with a fixed address.
silent no
last=25-list-stays
page 26-setting-menu
page 27-current-connection
page 28-connection-type
page 29-address
xdotool mousemove --window "$wizard" 706 168 click 1
dismiss 29-question 10 "no question before the address is changed"
xdotool mousemove --window "$wizard" 270 141 click 1
xdotool mousemove --window "$wizard" 338 186 click 1
for part in 192 0 2 50 255 255 255 0 192 0 2 254; do xdotool key ctrl+a type "$part" && xdotool key Tab; done
sleep 0.3
shot 29-address-fixed "$wizard"
last=29-address-fixed
page 30-confirmation

# The scanner falls silent as the settings are sent: the failure page says why.
before=$(report | sed -n 's/^tcpip //p')
silent yes
xdotool key Return
settled 31-failure 30-confirmation 90 "a scanner that fell silent while it was sent its settings brought no failure"
(($(ink 31-failure 210 60 760 500) > 200)) || fail "the failure page gives no reason"
[[ $(report | sed -n 's/^tcpip //p') == "$before" ]] || fail "the silent scanner was changed: $(report)"

# Back reads the scanner again, now that it answers.
silent no
heard=$(report | sed -n 's/^requests //p')
xdotool mousemove --window "$wizard" 548 533 click 1  # Back, the first of the row
wait_for '[[ $(report | sed -n "s/^requests //p") -gt $heard ]]' 30 || fail "Back did not read the scanner again"
settled 32-after-back 31-failure 30 "Back did not leave the failure page"
echo "PASS"
