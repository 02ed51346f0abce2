#!/usr/bin/env bash
# A person at UpdateCenter's invitations under Xvfb, in a private network: a simulated USB printer behind a maker's
# queue, the update server playing the redirect service and the research server too, and the research application
# listening for its notice. After an install run the redirect leads to the research server, which recruits the
# printer once it is past being busy; the research sheet shows the invitation page of the updater's information
# file, then the questionnaire (two pages for a family, Back keeping the answers) and the progress of the research
# application's download and install; the application hears the notice with the answers. The registration sheet
# opens its page in the browser (a stand-in that keeps the address). A second run in the US goes from the
# invitation straight to the install, without answers; "Do not show again" keeps the third run from asking at all.
# Screenshots of each page go to $UPDATECENTER_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/update_server.sh"
research_app=$1 authority=$2

need_tools Xvfb xdotool xwd xwdtopnm cupsd lpadmin ip

private_network_up

# A copy of the installation whose information service leads to the redirect service on this machine.
update_stage
information="$app/Contents/Frameworks/OlvexInformationService.framework/Contents/Info.plist"
sed -i "s|<string>go.olvex.example</string>|<string>localhost:$port</string>|" "$information"
grep -q "localhost:$port" "$information"

keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" key --delay 80 "$@"
  sleep 0.3
}

# The maker's queues, and one more for the simulated printer on USB.
cups_sim_printer=1
source "$support/private_cups.sh"

# The catalogue: one utility to install, the updater's own entry with its invitation pages, the redirect rules, the
# research server's replies, the banner pages and the research application's signed package.
catalogue=$OLVEX_HOME/catalogue
mkdir -p "$catalogue/alpha/opt/olvex/Alpha.app/Contents" "$catalogue/research/opt/olvex"
printf '<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>' \
  >"$catalogue/alpha/opt/olvex/Alpha.app/Contents/Info.plist"
cp -a "$research_app" "$catalogue/research/opt/olvex/"
# Data enough that the download shows on the progress page.
head -c 16M /dev/urandom >"$catalogue/research/opt/olvex/Olvex Research.app/Contents/Resources.dat"
cat >"$catalogue/Alpha.plist" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict><key>ApplicationName</key><string>Alpha.app</string>
<key>InstallFolderPath</key><string>/opt/olvex</string><key>MinimumOS</key><string>10.6</string>
<key>SilentInstall</key><integer>1</integer><key>DisplayName</key><dict><key>EN</key><string>Alpha Utility</string></dict>
<key>ApplicationDescription</key><dict><key>EN</key><string>The Alpha utility.</string></dict></dict></plist>
PLIST
cat >"$catalogue/UpdateCenter.plist" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict><key>ApplicationName</key><string>UpdateCenter.app</string>
<key>InvitationInfo</key><dict>
  <key>countryIDforOAI</key><array><string>SG</string></array>
  <key>bannerURL</key><dict><key>EN</key><string>$server/banners/invitation-en.html</string></dict>
  <key>bannerURLforOAI</key><dict><key>EN</key><string>$server/banners/invitation-oai.html</string></dict>
</dict></dict></plist>
PLIST
cat >"$catalogue/catalogue.plist" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict>
<key>Lists</key><dict>
  <key>SoftwareList</key><array>
    $(block UpdateCenter2 "$(key DriverVersion 2.0.0)$(key DriverLocation "$server/files/self.pkg")$(key DriverSize 10)")
    $(block UpdateCenter "$(key DriverVersion 2.0.0)$(key DriverLocation "$server/files/self.pkg")$(key DriverSize 10)")
    $(block UpdateCenterInfo "$(key DriverLocation "$server/info/UpdateCenter.plist")")
    $(block Alpha "$(key DriverVersion 1.0)$(key DriverLocation "$server/files/Alpha.pkg")$(key DriverSize 1048576)")
    $(block AlphaInfo "$(key DriverLocation "$server/info/Alpha.plist")")
  </array>
  <key>ModelList</key><array>
    $(block "OLVEX Sample Printer" "$(key ScannerDriver Alpha)")
    $(block "OLVEX Sim Printer" "$(key ScannerDriver Alpha)")
  </array>
</dict>
<key>Files</key><dict><key>/info/Alpha.plist</key><string>Alpha.plist</string>
  <key>/info/UpdateCenter.plist</key><string>UpdateCenter.plist</string></dict>
<key>Packages</key><dict>
  <key>/files/Alpha.pkg</key><dict><key>From</key><string>alpha</string></dict>
  <key>/research/OlvexResearch.pkg</key><dict><key>From</key><string>research</string></dict>
</dict>
<key>Redirect</key><dict>
  <key>24</key><dict><key>Location</key><string>{server}/research</string>
    <key>Via</key><array><string>/hop</string></array></dict>
  <key>17</key><string>{server}/registration</string>
</dict>
<key>Research</key><dict><key>Replies</key><dict>
  <key>Sim_Printer</key><dict><key>Busy</key><integer>1</integer><key>Recruited</key><integer>2</integer>
    <key>Maximum</key><integer>10</integer><key>Download</key><string>{server}/research/OlvexResearch.pkg</string>
    <key>Title</key><string>Help us with your %s</string>
    <key>Banner</key><string>{server}/banners/research.html</string></dict>
</dict></dict>
<key>Banners</key><dict>
  <key>/banners/invitation-en.html</key><array><string>&lt;h2&gt;Join the Olvex research programme&lt;/h2&gt;</string>
    <string>Tell us how you print, and help make the next printers better.</string>
    <string>&lt;a href="$server/banners/more.html"&gt;Read more about the programme&lt;/a&gt;</string></array>
  <key>/banners/invitation-oai.html</key><array><string>The programme of your region.</string></array>
  <key>/banners/research.html</key><array><string>The research server's own banner.</string></array>
</dict>
</dict></plist>
PLIST

update_server_start "$catalogue/catalogue.plist"
update_preferences
export OLVEX_CA_FILE=$authority/authority.pem OLVEX_ELEVATE=$support/elevate_standin OLVEX_ELEVATE_ANSWER=grant
export OLVEX_ELEVATE_LOG=$OLVEX_HOME/elevate.log
source "$support/browser.sh"

# The research application, already listening for its notice.
notice=$OLVEX_HOME/research-notice.plist
"$research_app/Contents/Linux/Olvex Research" --record "$notice" >"$OLVEX_HOME/research.out" 2>&1 &
owned+=($!)
# It starts under the sanitizers, as the programs below do, which a loaded machine takes a while for.
wait_for 'grep -q listening "$OLVEX_HOME/research.out"' 60 || fail "the research application does not listen"

display_start
preferences=$OLVEX_HOME/Preferences/com.olvex.UpdateCenter.plist

# One run: the check, then Install and Agree for Alpha, which each run finds missing again, up to the invitations.
run() {
  local name=$1 country=$2
  rm -rf "$OLVEX_HOME/root/opt/olvex/Alpha.app"
  export LANG=en_$country.UTF-8 LC_ALL=
  "$stage/bin/olvex-sim" --model printer -- "$app/Contents/Linux/UpdateCenter" -CD:WEBINST \
    >>"$OLVEX_HOME/updatecenter.log" 2>&1 &
  program=$!
  # The simulator and the program start under the sanitizers, which on a loaded machine took most of 30 s.
  wait_for '[[ -n $(window "Olvex UpdateCenter - Test Server Access") ]]' 120 ||
    fail "$name: the main window did not open"
  main=$(window "Olvex UpdateCenter - Test Server Access")
  wait_for '[[ $(grep -c "GET /info/Alpha.plist" "$OLVEX_HOME/requests.log") -ge $runs && -z $(window UpdateCenter) ]]' 60 ||
    fail "$name: the check did not end"
  sleep 1
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  click_from_corner "$main" 50 22
  # A loaded machine takes seconds for a sheet that a click opens here; it is given 30.
  wait_for '[[ -n $(window Install) ]]' 30 || fail "$name: the licence sheet did not open"
  click_from_corner "$(window Install)" 50 22
}
runs=1

# The first run, in Germany.
run first GB
wait_for '[[ -n $(window "Customer Research Programme") ]]' 90 || fail "the research sheet did not open"
sheet=$(window "Customer Research Programme")
grep -q "POST /redirect.aspx?.*CTI=24" "$OLVEX_HOME/requests.log" || fail "the redirect service was not asked"
[[ $(grep -c "GET /research/status?dev_id=Sim_Printer&con_id=GB&os_info=0x91" "$OLVEX_HOME/requests.log") == 2 ]] ||
  fail "the busy research server was not asked again"
wait_for 'grep -q "GET /banners/invitation-en.html" "$OLVEX_HOME/requests.log"' 10 || fail "the invitation page was not fetched"
sleep 1
shot research-invitation "$sheet"
# A link of the page opens in the browser; the page itself stays.
eval "$(xdotool getwindowgeometry --shell "$sheet")"
xdotool mousemove $((X + 100)) $((Y + 124)) click 1
wait_for 'grep -q "^$server/banners/more.html$" "$seen" 2>/dev/null' 10 || fail "the page's link did not open in the browser"
click_from_corner "$sheet" 50 22 # Join (Return would follow the link that has the focus now)
sleep 0.5
shot research-questionnaire-1 "$sheet"
# Family, then two to five people; Next. (Arrows move within a question, Space chooses, Tab goes to the next.)
keys "$sheet" space Tab Right space Return
sleep 0.5
shot research-questionnaire-2-of-2 "$sheet"
# Back keeps the answers: Back (the Cancel button's place), then Next again.
click_from_corner "$sheet" 160 22
sleep 0.5
shot research-questionnaire-back "$sheet"
click_from_corner "$sheet" 50 22
sleep 0.5
# Photos; Woman; the year from the pop-up; then Next ends the questionnaire.
keys "$sheet" Tab space Tab Tab Tab Right space Tab F4 End Return
sleep 0.5
shot research-questionnaire-answered "$sheet"
xdotool key Return
shot research-progress "$sheet"
wait_for '[[ -s $notice ]]' 60 || fail "the research application heard no notice"
wait_for '[[ -z $(window "Customer Research Programme") ]]' 20 || fail "the research sheet stayed"
grep -q "GET /research/OlvexResearch.pkg" "$OLVEX_HOME/requests.log" || fail "the research application was not fetched"
[[ -x "$OLVEX_HOME/root/opt/olvex/Olvex Research.app/Contents/Linux/Olvex Research" ]] ||
  fail "the research application was not installed"
grep -q "<key>PrinterModelNameNotificationKey</key>" "$notice" || fail "the notice names no model"
grep -q "PurposeOfUse&gt;Family" "$notice" || grep -q "PurposeOfUse>Family" "$notice" ||
  fail "the notice carries no answers: $(cat "$notice")"
grep -q "$server/research" "$notice" || fail "the notice names no research server"
cp "$notice" "$OLVEX_HOME/notice-first.plist"

# Then the registration sheet; Register opens its page.
wait_for '[[ -n $(window "Online registration") ]]' 20 || fail "the registration sheet did not open"
registration=$(window "Online registration")
sleep 1
shot registration "$registration"
keys "$registration" Return # Register, the default button
wait_for 'grep -q "CTI=17" "$seen"' 10 || fail "Register opened nothing"
grep -q "^$server/redirect.aspx?.*CTI=17.*&LVL=1$" "$seen" || fail "Register opened $(cat "$seen")"
wait_for '[[ -n $(window "Installation finished") ]]' 30 || fail "the first run did not end at alert 1001"
keys "$(window "Installation finished")" Return
# A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds; so below as well.
wait_for '! running_child "$program"' 60 || fail "the first run did not quit"
grep -q "<string>SQ00012345</string>" "$preferences" || fail "the invited serial was not kept"

# The second run, in the US, where no questionnaire is used: Join installs at once, and no answers go with the
# notice. The rotation asks the same printer again, as it is the only one.
rm -f "$notice"
runs=2
run second US
wait_for '[[ -n $(window "Customer Research Programme") ]]' 90 || fail "the second research sheet did not open"
sheet=$(window "Customer Research Programme")
sleep 1
shot research-invitation-us "$sheet"
keys_to "$sheet" Return
shot research-progress-us "$sheet"
wait_for '[[ -s $notice ]]' 60 || fail "the second notice did not come"
! grep -q "PrinterQuestionnaireAnserKey" "$notice" || fail "answers went with the notice in the US"
wait_for '[[ -n $(window "Installation finished") ]]' 30 || fail "the second run did not end at alert 1001"
keys "$(window "Installation finished")" Return
wait_for '! running_child "$program"' 60 || fail "the second run did not quit"

# The third run: "Do not show again", then Decline; the fourth run asks no research server at all.
runs=3
statuses=$(grep -c "GET /research/status" "$OLVEX_HOME/requests.log")
run third GB
wait_for '[[ -n $(window "Customer Research Programme") ]]' 90 || fail "the third research sheet did not open"
sheet=$(window "Customer Research Programme")
sleep 1
# The check box is the leftmost control of the sheet's bottom row: Decline after ticking it.
keys "$sheet" shift+Tab shift+Tab space
shot research-do-not-show "$sheet"
keys "$sheet" Escape
wait_for '[[ -n $(window "Installation finished") ]]' 30 || fail "the third run did not end at alert 1001"
keys "$(window "Installation finished")" Return
wait_for '! running_child "$program"' 60 || fail "the third run did not quit"
grep -A1 "DoNotShowAppletInvitation" "$preferences" | grep -q "<true/>" || fail "Do not show again was not kept"
runs=4
statuses=$(grep -c "GET /research/status" "$OLVEX_HOME/requests.log")
run fourth GB
wait_for '[[ -n $(window "Installation finished") ]]' 90 || fail "the fourth run did not end at alert 1001"
[[ $(grep -c "GET /research/status" "$OLVEX_HOME/requests.log") == "$statuses" ]] ||
  fail "the research server was asked although the person declined for good"
keys "$(window "Installation finished")" Return
wait_for '! running_child "$program"' 60 || fail "the fourth run did not quit"
echo "UpdateCenter invitation test passed; screenshots in $shots"
