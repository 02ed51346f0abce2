#!/usr/bin/env bash
# CareHost's whole windowed run, with the real plug-ins and real clicks under Xvfb, in namespaces of its own: loopback
# and a link that is up, the simulated update server (redirect service, research server, banners and signed
# archives), a private cupsd with the maker's two queues and one of another maker, and the simulated printer on USB
# behind the inkjet queue, with its serial.
#
# The host starts without arguments; its preference file lists two installer device IDs. The selection sheet offers
# them in order and the printer's is chosen; the search finds the printer and its serial; the list runs [2, 3, 1].
# The portal's banner: Install, the archive is fetched and verified, its installer runs and quits: YES. The research
# text page: Agree, the same road: YES. Registration hands the browser its query, with SID and PSI4. At quit the
# preference file's dates and lists are right and the common information is gone, and with "logMode" on no serial
# shows in standard error beyond four characters.
#
# Arguments: the folder of the test authority, the folder for the screenshots, and tests/support's quit_program and
# screen_shot.
set -euo pipefail
authority=$1
shots=$2
quit_program=$3
screen_shot=$4
support=$(cd "$(dirname "$0")/../support" && pwd)
source "$support/display.sh"
source "$support/installation_copy.sh"
need_tools Xvfb xdotool pngtopnm pamcut pnmtopng cupsd lpadmin lpstat ip python3
rm -rf "$shots" && mkdir -p "$shots"
export LANG=en_GB.UTF-8 LC_ALL= OLVEX_CLOCK_SPEED=4
export OLVEX_CA_FILE=$authority/authority.pem

fail() {
  echo "FAILED: $*" >&2
  [[ -z ${DISPLAY:-} ]] || {
    "$screen_shot" "$shots/failure.png" || true
    xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  }
  ((${#logs[@]} == 0)) || tail -n 40 "${logs[@]}" >&2 || true
  exit 1
}

# The network: loopback, and a link that is up, so that the machine counts as connected: a dummy one, or the veth
# pair of the tests' network where the kernel has no dummy links.
source "$support/private_network.sh"
ip link set lo up
if ip link add d0 type dummy 2>/dev/null; then
  ip link set d0 up && await_links d0 || fail "no link came up"
else
  private_network_up || fail "no link came up"
fi

# A copy of the installation, whose redirect service, reachability probe and registration page lie on the server.
port=8443
server=https://localhost:$port
stage=$OLVEX_HOME/stage
copy_installation "$OLVEX_STAGE" "$stage"
app="$stage/Applications/Olvex Software/CareHost.app"
host_info=$app/Contents/Info.plist
register_info=$app/Contents/PlugIns/RegisterPlugin.plugin/Contents/Info.plist
sed -i -e "s|\(<key>OlvexRedirectServiceURL</key><string>\)[^<]*|\1$server/redirect.aspx?|" \
  -e "s|\(<key>OlvexReachabilityProbeURL</key><string>\)[^<]*|\1$server/internet-check.html|" "$host_info"
sed -i "s|\(<key>OlgRedirectURL</key><string>\)[^<]*|\1$server/redirect.aspx|" "$register_info"
grep -q "$server/redirect.aspx?" "$host_info" && grep -q "$server/internet-check.html" "$host_info" &&
  grep -q "$server/redirect.aspx" "$register_info" || fail "the installation was not pointed at the server"

# The print queues: the maker's inkjet queue leads to the simulated printer on USB, the laser queue to nothing that
# answers, and the third queue is of another maker.
cups_schemes=usb cups_foreign=1 cups_inkjet_version=8.20.0 cups_laser_version=3.10.0
source "$support/private_cups.sh"
lpadmin -p Inkjet -v "usb://OLVEX/Sim%20Printer" 2>/dev/null || fail "the inkjet queue did not take the printer"
[[ $(lpstat -v | wc -l) == 3 ]] || fail "the print system does not have three queues: $(lpstat -v)"

# The server: the redirect service for the research server (24) and the portal (62), the research server recruiting
# the printer with a banner of text once it is no longer busy (twice, which keeps the search's sheet up a while), the portal's banner page, and two archives, each an installer that the build's
# key signed, carrying an application that its Install puts into place. The archives come slowly, so that their
# progress sheets can be seen.
catalogue=$OLVEX_HOME/catalogue
portal="Applications/Olvex Software/MyOlvex Portal/MyOlvex Portal.app"
survey="Applications/Olvex Software/Olvex Utilities/SurveyPlugin.app"
mkdir -p "$catalogue/portal-payload/$portal/Contents" "$catalogue/research-payload/$survey/Contents"
printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' >"$catalogue/portal-payload/$portal/Contents/Info.plist"
printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' >"$catalogue/research-payload/$survey/Contents/Info.plist"
cat >"$catalogue/catalogue.plist" <<'PLIST'
<?xml version="1.0"?><plist version="1.0"><dict>
<key>Redirect</key><dict>
  <key>24</key><string>{server}/research</string>
  <key>62</key><string>{server}/portal/Setup.zip?msg={server}/banners/portal.html</string>
</dict>
<key>Research</key><dict><key>Replies</key><dict>
  <key>Sim_Printer</key><dict><key>Busy</key><integer>2</integer><key>Recruited</key><integer>12</integer><key>Maximum</key><integer>500</integer>
    <key>Download</key><string>{server}/research/Survey.zip</string>
    <key>Title</key><string>Printer research for %s</string>
    <key>Banner</key><string>Help us make better printers.</string>
    <key>Text</key><array><string>Tell us how you use your printer.</string><string>It takes five minutes.</string></array>
  </dict>
</dict></dict>
<key>Archives</key><dict>
  <key>/portal/Setup.zip</key><dict><key>Payload</key><string>portal-payload</string></dict>
  <key>/research/Survey.zip</key><dict><key>Name</key><string>Printer Research.app</string>
    <key>Payload</key><string>research-payload</string></dict>
</dict>
<key>Banners</key><dict>
  <key>/banners/portal.html</key><array><string>&lt;h1&gt;Olvex Printer Portal&lt;/h1&gt;</string>
    <string>One place for your printer's software and manuals.</string></array>
</dict>
</dict></plist>
PLIST
requests=$OLVEX_HOME/requests.log
rm -f "$OLVEX_HOME/server.out"
"$stage/bin/olvex-update-server" --catalogue "$catalogue/catalogue.plist" --port $port --log "$requests" \
  --fault slow:/portal/Setup.zip --fault slow:/research/Survey.zip >"$OLVEX_HOME/server.out" 2>&1 &
owned+=($!)
wait_for 'grep -qx "$port" "$OLVEX_HOME/server.out" 2>/dev/null' 20 ||
  fail "the update server did not start: $(cat "$OLVEX_HOME/server.out" 2>/dev/null)"

# The browser writes down what it is asked to open.
source "$support/browser.sh"

# The debug file turns the log on, and nothing else.
source "$support/care_host.sh"
care_log_on

# The preference file, as an installation left it: two installer device IDs, the research list, a first offer of the
# portal 100 days ago and its last 8 days ago, no research dates yet, and the common information of a research run.
python3 - "$preferences" <<'PY'
import datetime, plistlib, sys
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)
entry = {"kRlxAppletDeviceIDListArrayDeviceIDKey": "Sim Printer"}
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"kRlxInstallerDeviceIDListKey": ["SP-200", "Sim Printer"],
                   "kRlxMXPFirstAccessDate": now - datetime.timedelta(days=100),
                   "kRlxMXPInternetAccessTime": now - datetime.timedelta(days=8),
                   "kRlxAppletDeviceIDListArray": [entry],
                   "kAPLAppletCommonInformation": entry}, f)
PY

# What Sim Installer's Install puts into place goes below the test's root.
root=$OLVEX_HOME/root
export OLVEX_SIM_INSTALLER=$OLVEX_HOME/sim-installer.plist
printf '<?xml version="1.0"?><plist version="1.0"><dict><key>Record</key><string>%s</string></dict></plist>' \
  "$OLVEX_HOME/sim-installer.log" >"$OLVEX_SIM_INSTALLER"

display_start 1280x1024
err=$OLVEX_HOME/carehost.err
logs=("$err" "$requests" "$OLVEX_HOME/server.out")
started=$(date +%s)
"$stage/bin/olvex-sim" --model printer -- "$app/Contents/Linux/CareHost" >"$OLVEX_HOME/carehost.out" 2>"$err" &
program=$!
ended() { ! running_child "$program"; }
# screen NAME: the whole screen, into NAME.png; picture NAME WINDOW: the screen's part where that window lies.
screen() { "$screen_shot" "$shots/$1.png" || fail "no picture of the screen"; }
picture() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$2")"
  "$screen_shot" "$OLVEX_HOME/screen.png" || fail "no picture of the screen"
  pngtopnm "$OLVEX_HOME/screen.png" | pamcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" |
    pnmtopng >"$shots/$1.png" 2>/dev/null || fail "no picture of $1"
}
# newest TITLE SECONDS: waits for a window of that title and gives the newest.
newest() {
  wait_for "[[ -n \$(window \"$1\") ]]" "$2" || return 1
  window "$1"
}
# list_picture NAME OVER: the main window's list, brought over the plug-in's window OVER for the picture and then put
# back behind it.
list_picture() {
  xdotool windowraise "$main"
  sleep 0.5
  picture "$1" "$main"
  xdotool windowraise "$2"
  sleep 0.5
}

# The selection sheet offers the two device IDs in the file's order; the printer's, the second, is chosen.
sheet=$(newest Select 30) || fail "no selection sheet"
main=$(window "Olvex Printer Services")
[[ -n $main ]] || fail "no main window behind the selection sheet"
sleep 1
screen selection
picture selection-sheet "$sheet"
keys_to "$sheet" Down
sleep 0.3
picture selection-chosen "$sheet"
# Select, in the sheet's bottom right corner.
click_from_corner "$sheet" 45 25

# The search runs behind its sheet, which stays while the plug-ins load; then the list shows [2, 3, 1] with the
# downloader running.
searching=
for ((deadline = SECONDS + 20; SECONDS < deadline; )); do
  # The title ends in an ellipsis, which the search's pattern does not take as it stands.
  searching=$(timeout 10 xdotool search --onlyvisible --name "^Looking for your printer" 2>/dev/null | tail -1 || true)
  [[ -z $searching ]] || break
  [[ -z $(window "Get the Olvex portal") ]] || break
  sleep 0.02
done
[[ -n $searching ]] || fail "the search's sheet was not seen"
picture searching-sheet "$searching"
picture searching-window "$main"
screen searching
wait_for 'grep -q "Tmo: Device ID\[Sim Printer\]" "$err"' 30 || fail "the search did not end for the chosen printer"
grep -q "Tmo: Serial ID\[\**2345\]" "$err" || fail "the serial was not read from the printer: $(grep 'Serial ID' "$err")"

# The portal's banner.
banner=$(newest "Get the Olvex portal" 30) || fail "no portal banner"
sleep 1.5
list_picture list-downloader "$banner"
picture banner "$banner"
screen banner-screen
# Install, at the window's bottom right.
click_from_corner "$banner" 60 37
for ((i = 0; i < 100; i++)); do
  progress=$(windows "Get the Olvex portal" | grep -vx "$banner" | tail -1 || true)
  [[ -z $progress ]] || break
  sleep 0.05
done
[[ -n $progress ]] || fail "no progress sheet for the portal's download"
sleep 0.5
# Above its bar the sheet says what it does, once it has drawn, which a busy machine takes a while for.
progress_says() { picture "$1" "$2" && picture_has_text "$shots/$1.png" 5 0 80 26; }
wait_for 'progress_says banner-progress "$progress"' 10 || fail "the portal's progress sheet says nothing"
screen banner-progress-screen

# run_installer NAME PLACED: an installer opened from its download folder, which it is only once the verifier passed
# it: Install, which puts PLACED into place below the root, then Quit, as its menu would ask.
run_installer() {
  local installer placed=$root/$2/Contents/Info.plist
  installer=$(newest "Sim Installer" 60) || fail "$1: the installer did not open"
  [[ -n $(find "$OLVEX_HOME/TemporaryItems" -mindepth 2 -maxdepth 2 -name "*.app") ]] ||
    fail "$1: the installer does not run from the download folder"
  sleep 1
  picture "$1-installer" "$installer"
  click_from_corner "$installer" 50 25
  wait_for '[[ -e $placed ]]' 20 || fail "$1: the installer's Install put nothing into place"
  sleep 0.5
  picture "$1-installer-done" "$installer"
  "$quit_program" VISX || fail "$1: the installer was not asked to quit"
  wait_for '[[ -z $(window "Sim Installer") ]]' 20 || fail "$1: the installer did not quit"
}
# The portal's installer.
run_installer portal "$portal"
wait_for 'grep -q "Tmo: Plugin \[2\] ended: YES" "$err"' 20 || fail "the downloader did not end with YES"

# The research invitation, with its text page.
invitation=$(newest "Printer research for Sim Printer" 30) || fail "no research invitation"
sleep 1.5
list_picture list-survey "$invitation"
picture invitation "$invitation"
screen invitation-screen
page=$OLVEX_HOME/tmp/com.olvex.appletinvitation.html
grep -q "Help us make better printers." "$page" && grep -q "It takes five minutes." "$page" ||
  fail "the text page was not written from the server's lines"
grep -q "APL: Banner url is text type" "$err" || fail "the invitation did not show the text page"
# Agree, at the window's bottom right.
click_from_corner "$invitation" 50 37
for ((i = 0; i < 100; i++)); do
  progress=$(windows "Olvex customer research" | tail -1 || true)
  [[ -z $progress ]] || break
  sleep 0.05
done
[[ -n $progress ]] || fail "no progress sheet for the research download"
sleep 0.5
wait_for 'progress_says invitation-progress "$progress"' 10 || fail "the research's progress sheet says nothing"
run_installer research "$survey"
wait_for 'grep -q "Tmo: Plugin \[3\] ended: YES" "$err"' 20 || fail "the research plug-in did not end with YES"

# Registration: the browser gets the query, and the host quits after it.
wait_for ended 30 || fail "the host did not quit after the last plug-in"
wait "$program" || fail "the host's exit status"
program=
grep -q "Tmo: Plugin \[1\] ended: YES" "$err" || fail "registration did not end with YES"
[[ $(grep -c "Tmo: Plugin \[[0-9]\] ended" "$err") == 3 ]] || fail "not three plug-ins ended"
for code in 2 3 1; do grep -n "Tmo: Plugin \[$code\] ended" "$err" | head -1 | cut -d: -f1; done | sort -nc ||
  fail "the plug-ins did not run in the order 2, 3, 1"
# The browser runs on its own, and the host may have quit before it wrote down its line.
wait_for '[[ $(tail -c 1 "$seen" 2>/dev/null) == "" && -s $seen ]]' 30 || fail "the browser was not asked"
[[ $(wc -l <"$seen") == 1 ]] || fail "the browser was not asked once: $(cat "$seen" 2>/dev/null)"
query=$(cat "$seen")
[[ $query == "$server/redirect.aspx?"* ]] || fail "the registration page is not the server's: $query"
for part in CTI=17 PRN=Sim_Printer SID=SP00012345 PSI4=SP00 LGMN=en CN2=GB; do
  [[ $query == *"&$part&"* || $query == *"?$part&"* || $query == *"&$part" ]] || fail "the query lacks $part: $query"
done

# The server: one redirect for each offer, the status asked until it was not busy, each archive fetched once.
[[ $(grep -c "/research/status?dev_id=Sim_Printer" "$requests") == 3 ]] || fail "the status was not asked three times"
for part in "CTI=62" "CTI=24" "GET /portal/Setup.zip" "GET /research/Survey.zip"; do
  [[ $(grep -c -- "$part" "$requests") == 1 ]] || fail "the server saw $part not once"
done
grep -q "CTI=17" "$requests" && fail "the registration query went to the server, not the browser"

# The preference file: the lists as they were, the portal's first offer kept and its last now, both research dates
# now, the printer kept for the downloader, and the common information gone.
python3 - "$preferences" "$started" <<'PY' || fail "the preference file"
import datetime, plistlib, sys
with open(sys.argv[1], "rb") as f:
    kept = plistlib.load(f)
started = datetime.datetime.fromtimestamp(int(sys.argv[2]), datetime.timezone.utc).replace(tzinfo=None)
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
def during(key):
    assert started - datetime.timedelta(seconds=2) <= kept[key] <= now, (key, kept[key], started, now)
assert "kAPLAppletCommonInformation" not in kept, kept
assert kept["kRlxInstallerDeviceIDListKey"] == ["SP-200", "Sim Printer"], kept
assert kept["kRlxAppletDeviceIDListArray"] == [{"kRlxAppletDeviceIDListArrayDeviceIDKey": "Sim Printer"}], kept
assert kept["kRlxPreferenceDeviceIDKey"] == "Sim Printer", kept
first = kept["kRlxMXPFirstAccessDate"]
assert datetime.timedelta(days=99) < now - first < datetime.timedelta(days=101), first
during("kRlxMXPInternetAccessTime")
during("kRlxAppletFirstAccessDate")
during("kRlxAppletInternetAccessTime")
assert kept["kRlxAppletFirstAccessDate"] <= kept["kRlxAppletInternetAccessTime"], kept
assert not kept.get("kRlxDoNotShowThisMessageAgain") and not kept.get("kRlxAppletDoNotShowThisMessageAgain"), kept
assert "kRlxLaunchPluginListKey" not in kept and not kept.get("rlxWorkMode"), kept
PY

# The log shows no serial beyond four characters: no five characters in a row of either that the printer holds.
python3 - "$err" SP00012345 SC00012345 <<'PY' || fail "a serial showed in the log"
import sys
log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
for serial in sys.argv[2:]:
    for start in range(len(serial) - 4):
        assert serial[start:start + 5] not in log, serial[start:start + 5]
PY
grep -q "Tmo: Argument List is \[" "$err" || fail "the log was not on"

# Each archive was unpacked into a folder private to the user, and both folders are gone.
[[ -d $OLVEX_HOME/TemporaryItems && -z $(ls -A "$OLVEX_HOME/TemporaryItems") ]] ||
  fail "a download folder was left: $(ls -A "$OLVEX_HOME/TemporaryItems" 2>&1)"
echo "CareHost's windowed run passed; screenshots in $shots"
