#!/usr/bin/env bash
# A person at UpdateCenter under Xvfb, in a private network, with every peer: the update server, a private cupsd
# with two of the maker's queues, PrinterLink with its plug-in, and a simulated office scanner on USB. The candidates
# are listed, printer drivers first; Install, Agree, and the helper's rights are granted; the packages of every kind
# are installed, their scripts run, and 1001 Continue leads back to the list, which offers nothing of what was
# installed; Close ends the run with the download folder gone and the usage log counted.
# Screenshots of each window go to $UPDATECENTER_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/update_server.sh"
make_catalogue=$1 secret=$2 authority=$3

need_tools Xvfb xdotool xwd xwdtopnm cupsd lpadmin ip

# The network: loopback and a pair of interfaces, up.
private_network_up

# A copy of the installation, with PrinterLink and its printer I/O plug-in in the updater's frameworks.
update_stage

# A private cupsd on a UNIX socket with two of the maker's queues.
source "$support/private_cups.sh"

# The update server, and the setting file that points the updater at it.
"$make_catalogue" "$OLVEX_HOME/catalogue" "$port" "$secret"
update_server_start "$OLVEX_HOME/catalogue/catalogue.plist"
update_preferences
export OLVEX_CA_FILE=$authority/authority.pem OLVEX_ELEVATE=$support/elevate_standin OLVEX_ELEVATE_ANSWER=grant
export OLVEX_ELEVATE_LOG=$OLVEX_HOME/elevate.log LANG=en_GB.UTF-8
mkdir -p "$OLVEX_HOME/opener"
# The opener keeps what it was handed in a file that appears whole, so that the test never reads it half written.
printf '#!/bin/sh\nprintf "%%s" "$1" >"$0.part" && mv "$0.part" "$0.seen"\n' >"$OLVEX_HOME/opener/xdg-open"
chmod +x "$OLVEX_HOME/opener/xdg-open"
export PATH=$OLVEX_HOME/opener:$PATH

display_start

"${probed[@]}" "$stage/bin/olvex-sim" --model office -- "$app/Contents/Linux/UpdateCenter" -CD:WEBINST \
  >"$OLVEX_HOME/updatecenter.log" 2>&1 &
program=$!
owned+=($program)

# The simulator and the program start under the sanitizers, which on a loaded machine took most of 30 s. The same
# holds for every start below.
wait_for '[[ -n $(window "Olvex UpdateCenter - Test Server Access") ]]' 120 || fail "the main window did not open"
main=$(window "Olvex UpdateCenter - Test Server Access")
wait_for '[[ -n $(window UpdateCenter) ]]' 10 && shot progress-connecting "$(window UpdateCenter)" || true
# The check has ended when every information file was fetched and the sheet is gone.
wait_for '[[ $(grep -c "GET /info/" "$OLVEX_HOME/requests.log" 2>/dev/null) -ge 6 && -z $(window UpdateCenter) ]]' 60 ||
  fail "the check did not end: $(cat "$OLVEX_HOME/requests.log")"
sleep 1
shot main-candidates "$main"
grep -q "PR=INK&PR=AIO&PR=LFP&CTI=4" "$OLVEX_HOME/requests.log" || fail "no printer driver list was asked for"

# The program's menu, open over the table.
click_from_origin() {
  local id=$1 dx=$2 dy=$3 X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + dx)) $((Y + dy)) click 1
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_from_origin "$main" 40 10
# The open menu is a window of its own, the topmost child of the root, which the program maps once it has taken the
# click: a pop-up, which no window manager would frame.
menu_open() {
  menu=$(xwininfo -root -children | awk '/^ +0x/ {print $1; exit}')
  xwininfo -id "$menu" 2>/dev/null | grep -q 'Map State: IsViewable' &&
    xwininfo -id "$menu" 2>/dev/null | grep -q 'Override Redirect State: yes'
}
wait_for menu_open 30 || fail "the program's menu did not open"
sleep 0.5
shot menu "$menu"
# Its first item, About. A loaded machine took most of 5 s for a window that a click or a key opens or closes here;
# they are given 30.
click_from_origin "$menu" 40 10
wait_for '[[ -n $(window "About UpdateCenter") ]]' 30 || fail "About opened nothing"
sleep 0.5
shot about "$(window "About UpdateCenter")"
xdotool windowfocus --sync "$(window "About UpdateCenter")" 2>/dev/null || true
xdotool key Return
wait_for '[[ -z $(window "About UpdateCenter") ]]' 30 || fail "the about box did not close"

# The preferences window, from its menu entry's shortcut. Registration opens the registration page of the chosen
# connected model in the browser (an opener that keeps what it was handed).
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+comma || true
wait_for '[[ -n $(window Preferences) ]]' 30 || fail "the preferences did not open"
preferences=$(window Preferences)
sleep 0.5
shot preferences "$preferences"
click_from_corner "$preferences" 50 30
wait_for '[[ -f $OLVEX_HOME/opener/xdg-open.seen ]]' 10 || fail "Registration opened nothing"
page=$(<"$OLVEX_HOME/opener/xdg-open.seen")
[[ $page == https://go.olvex.example/*CTI=17*PRN=*WSI=1*OSC=MI*'&LVL=1' ]] || fail "Registration opened $page"
keys_to "$preferences" Escape
wait_for '[[ -z $(window Preferences) ]]' 30 || fail "the preferences did not close"

# Install (the rightmost button), then Agree on the licence sheet.
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_from_corner "$main" 50 22
wait_for '[[ -n $(window Install) ]]' 10 || fail "the licence sheet did not open"
license=$(window Install)
shot license "$license"
click_from_corner "$license" 50 22
wait_for '[[ -n $(window UpdateCenter) ]]' 10 && shot progress-installing "$(window UpdateCenter)" || true

# No printer here is recruited for the research programme, so the invitation phase offers the online registration:
# Register opens its page in the browser, and the run goes on to alert 1001.
rm -f "$OLVEX_HOME/opener/xdg-open.seen"
wait_for '[[ -n $(window "Online registration") ]]' 120 || fail "the registration sheet did not open"
registration=$(window "Online registration")
sleep 0.5
shot registration-sheet "$registration"
xdotool windowactivate --sync "$registration" 2>/dev/null || true
click_from_corner "$registration" 50 22
wait_for '[[ -f $OLVEX_HOME/opener/xdg-open.seen ]]' 10 || fail "Register opened nothing"
[[ $(<"$OLVEX_HOME/opener/xdg-open.seen") == https://go.olvex.example/*CTI=17* ]] ||
  fail "Register opened $(<"$OLVEX_HOME/opener/xdg-open.seen")"
wait_for '[[ -n $(window "Installation finished") ]]' 60 || fail "the run did not end at alert 1001"
finished=$(window "Installation finished")
shot alert-1001 "$finished"
root=$OLVEX_HOME/root/opt/olvex
# A package (with its script), an application from a zip, a zip holding a disk image holding a package, a tgz,
# a folder of manuals, and the printer driver's package.
for item in Alpha.app Eta.app Zeta.app Driver.app alpha-script-ran; do
  [[ -e $root/$item ]] || fail "$item was not installed"
done
# Applications and manuals go into the installation's folders, which a test's root holds.
copied="$OLVEX_HOME/root/Applications/Olvex Software"
for item in Beta.app "Olvex Manual/Guide/index.html"; do
  [[ -e $copied/$item ]] || fail "$item was not copied in"
done
[[ $(grep -c . "$OLVEX_ELEVATE_LOG") == 1 ]] || fail "the rights were asked for more than once"

# Continue goes back to the list, which no longer offers what was just installed: no row is left.
keys_to "$finished" Escape
wait_for '[[ -z $(window "Installation finished") ]]' 10 || fail "Continue did not close alert 1001"
# The list is drawn anew once the check after the install has ended, which a slow build takes a while for: a loaded
# machine took two thirds of 30 s.
list_is_empty() {
  shot main-after-install "$main"
  python3 - "$shots/main-after-install.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
_, width, height, _, _ = data.split(maxsplit=4)
width, height = int(width), int(height)
pixels = data[len(data) - width * height * 3:]
# The names of the table's first rows.
dark = sum(1 for y in range(68, 130) for x in range(100, 400)
           if sum(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 300)
sys.exit(0 if dark == 0 else 1)
PY
}
# It stays empty: a table emptied for a moment while it is filled again would not do.
{ wait_for list_is_empty 90 && sleep 2 && list_is_empty; } ||
  fail "the list still offers what was installed (see main-after-install.ppm)"

# Close, left of Install, ends the program; the download folder goes and the usage log is written.
click_from_corner "$main" 135 22
# A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds; so below as well.
wait_for '! running_child "$program"' 60 || fail "the program did not quit"
[[ ! -e $OLVEX_HOME/TemporaryItems/OlvexSmartFetchwiseTmp ]] || fail "the download folder is still there"
[[ -s $OLVEX_HOME/var-tmp/com.olvex.UpdateCenter/com.olvex.UpdateCenter.plist ]] || fail "no usage log"
# Started by the agent: its table at once, no request to the server, and a notice at the session's notification
# service (a stand-in on a private bus).
bus=$OLVEX_HOME/bus
dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus" &
owned+=($!)
wait_for '[[ -S $bus ]]' 10 || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$OLVEX_HOME/notices.log" &
owned+=($!)
wait_for 'dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
  org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1' 20 || fail "no notification service"
handoff=$OLVEX_HOME/run/fchagent_${USER:-$(id -u)}
mkdir -p "$(dirname "$handoff")"
cat >"$handoff" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict><key>FchSoftwareInfoManager</key><dict>
<key>mutableDictionary_SoftwareInfo</key><dict><key>Kappa</key><dict>
<key>uniqueSoftwareName</key><string>Kappa</string><key>version</key><string>1.0</string>
<key>size</key><string>1.0</string><key>downloadURL</key><string>https://localhost:$port/files/Alpha.pkg</string>
<key>informationURL</key><string>https://localhost:$port/info/Alpha.plist</string>
<key>ApplicationName</key><string>Kappa.app</string><key>InstallFolderPath</key><string>/opt/olvex</string>
<key>DisplayName</key><string>Kappa Utility</string><key>ApplicationDescription</key><string>From the agent.</string>
</dict></dict>
<key>mutableArray_UniqueSoftwareName</key><array><string>Kappa</string></array>
<key>mutableDictionary_InstallOption</key><dict><key>Kappa</key><true/></dict>
</dict></dict></plist>
PLIST
chmod 0600 "$handoff"
requests=$(wc -l <"$OLVEX_HOME/requests.log")
"${probed[@]}" "$stage/bin/olvex-sim" --model office -- "$app/Contents/Linux/UpdateCenter" >>"$OLVEX_HOME/updatecenter.log" 2>&1 &
program=$!
owned+=($program)
wait_for '[[ -n $(window "Olvex UpdateCenter - Test Server Access") ]]' 120 || fail "the agent's run showed no window"
agent=$(window "Olvex UpdateCenter - Test Server Access")
wait_for 'grep -q Notify "$OLVEX_HOME/notices.log" 2>/dev/null' 20 || fail "no notice reached the service"
grep -q "An update is available" "$OLVEX_HOME/notices.log" || fail "the notice does not tell of the update"
[[ ! -e $handoff ]] || fail "the hand-off file is still there"
sleep 1
shot agent-table "$agent"
[[ $(wc -l <"$OLVEX_HOME/requests.log") == "$requests" ]] || fail "the agent's run asked the server"
xdotool windowactivate --sync "$agent" 2>/dev/null || true
xdotool windowfocus --sync "$agent" 2>/dev/null || true
wait_for 'grep -q CloseNotification "$OLVEX_HOME/notices.log"' 10 || fail "the notice stayed once the window was active"
click_from_corner "$agent" 140 22
wait_for '! running_child "$program"' 60 || fail "Close did not end the program"

# A download that stalls halfway, after Escape on the licence: the sheet names the item, and after a few seconds
# without bytes says that it waits, below a name long enough to wrap; Cancel then leads back to the list, which says
# that the download was cancelled.
update_server_stop
update_server_start "$OLVEX_HOME/catalogue/catalogue.plist" --fault stall:/files/Driver.pkg
"${probed[@]}" "$stage/bin/olvex-sim" --model office -- "$app/Contents/Linux/UpdateCenter" -CD:WEBINST \
  >>"$OLVEX_HOME/updatecenter.log" 2>&1 &
program=$!
owned+=($program)
wait_for '[[ -n $(window "Olvex UpdateCenter - Test Server Access") ]]' 120 || fail "the main window did not open again"
main=$(window "Olvex UpdateCenter - Test Server Access")
wait_for '[[ $(grep -c "GET /info/" "$OLVEX_HOME/requests.log" 2>/dev/null) -ge 12 && -z $(window UpdateCenter) ]]' 60 ||
  fail "the second check did not end"
sleep 1
shot stall-candidates "$main"
xdotool windowactivate --sync "$main" 2>/dev/null || true
# Return with the focus in the list, on a row's name, presses Install, the window's default button.
click_from_origin "$main" 270 110
keys_to "$main" Return
wait_for '[[ -n $(window Install) ]]' 10 || fail "Return in the list did not press Install"
# Escape on the licence is Disagree: the sheet goes, and the run, back at the list, offers its menu again, so that the
# preferences open by their shortcut; Install opens the licence anew.
keys_to "$(window Install)" Escape
wait_for '[[ -z $(window Install) ]]' 10 || fail "Escape left the licence up"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+comma || true
wait_for '[[ -n $(window Preferences) ]]' 30 || fail "after Escape on the licence the program's menu stayed off"
keys_to "$(window Preferences)" Escape
wait_for '[[ -z $(window Preferences) ]]' 30 || fail "the preferences did not close"
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_from_corner "$main" 50 22
wait_for '[[ -n $(window Install) ]]' 10 || fail "the licence sheet did not open after Escape"
drivers=$(grep -c "GET /files/Driver.pkg" "$OLVEX_HOME/requests.log" || true)
click_from_corner "$(window Install)" 50 22
wait_for '[[ -n $(window UpdateCenter) ]]' 20 || fail "no download sheet"
sheet=$(window UpdateCenter)
# The driver's download, which stalls, comes after the other item's: the sheet names it as it asks the server, and
# tells of the stall a few seconds after the last bytes came, however long what went before took.
wait_for '(($(grep -c "GET /files/Driver.pkg" "$OLVEX_HOME/requests.log") > drivers))' 60 ||
  fail "the driver's download did not begin"
shot download-moving "$sheet"
top_of() { pnmcut -left 0 -top 0 -width 400 -height 60 "$shots/$1.ppm"; }
# A sheet whose top shows the whole name already has the word of the wait below it, where the sheet grows for it.
height_of() { xwininfo -id "$1" | awk '/Height:/ {print $NF}'; }
moving_height=$(height_of "$sheet")
stall_told() {
  shot download-stalled "$sheet" &&
    { ! cmp -s <(top_of download-moving) <(top_of download-stalled) || (($(height_of "$sheet") > moving_height)); }
}
wait_for stall_told 60 || fail "the sheet of a stalled download shows nothing of the stall"
! grep "^CLIPPED.*'progressMessage'" "$OLVEX_HOME/markup.log" >&2 || fail "the sheet cut its message off"
# guide_of SHOT: the window's line of guidance, above the table, as a picture of its own.
guide_of() { pnmcut -left 0 -top 24 -width 600 -height 20 "$shots/$1.ppm" >"$shots/$1-guide.ppm"; }
guide_of stall-candidates
click_from_corner "$sheet" 50 22  # Cancel
wait_for '[[ -z $(window UpdateCenter) ]]' 20 || fail "Cancel did not end the download"
# The list tells of the cancel once the window has drawn it.
cancel_told() {
  shot after-cancel "$main" && guide_of after-cancel &&
    ! cmp -s "$shots/stall-candidates-guide.ppm" "$shots/after-cancel-guide.ppm"
}
wait_for cancel_told 30 || fail "back at the list, nothing says what Cancel did"
click_from_corner "$main" 135 22
wait_for '! running_child "$program"' 60 || fail "Close did not end the program after the cancel"
# No window drew an item's name as markup: the list, the description, the sheets and the alerts.
markup_check
echo "UpdateCenter window test passed; screenshots in $shots"
