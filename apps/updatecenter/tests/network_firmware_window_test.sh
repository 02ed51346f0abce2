#!/usr/bin/env bash
# UpdateCenter's firmware check of a network scanner under Xvfb, in a private network: a simulated IS scanner on
# 127.0.0.1:1865 that the network search finds. The check reads its "#VER" over IS and its network interface's
# version over SNMP, and fetches and parses the descriptions of both. Current firmware is offered nothing; older
# firmware gets an updater for each ("MODEL- FW", "MODEL_NWFW- FW"), and installing them puts the verified updaters
# into "Olvex Firmware Updater/MODEL" and ".../MODEL_NWFW". Once those are installed, as new as the server's, the
# older scanner is offered neither again. Screenshots go to $UPDATECENTER_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/update_server.sh"
authority=$1

need_tools Xvfb xdotool xwd xwdtopnm ip

# Loopback, where the scanner is, and a network beside it: the search's broadcasts need a way out, and the updater
# goes to its server only while an interface other than loopback is running, which the kernel tells a moment after
# the link comes up.
private_network_up 192.0.2.1/24

update_stage

# The scanner reports "MAIN0100" and its interface "NW.1.00" at first; the server brings MAIN0200 and NW.1.10.
catalogue=$OLVEX_HOME/catalogue
mkdir -p "$catalogue"
# Installed without a question, as network firmware is.
silent='<key>SilentInstall</key><integer>2</integer>'
firmware_information "Sim Network Firmware Updater" "$silent" >"$catalogue/SimNetworkFirmwareInfo.plist"
firmware_information "Sim Network Interface Updater" "$silent" >"$catalogue/SimInterfaceFirmwareInfo.plist"
# A scanner's description names its release in "D" as well, which is what an installed one is compared by.
scanner_rcx="$(section A 1 3 2 13)$(section D 3 MAIN0200)$(section Z_1 1 MAIN 3 0200 10 '$(0,4)')"
interface_rcx="$(section A 1 3 2 11)$(section D 3 NW.1.10 7 '$(3,1)+$(5,2)')"
firmware_catalogue "Sim Nexthop IS" \
  "Sim Nexthop IS" 0200 SimNetwork "Sim Network Firmware Updater" "$scanner_rcx" "$scanner_rcx" \
  "Sim Nexthop IS_NWFW" 1.10.FY12 SimInterface "Sim Network Interface Updater" "$interface_rcx" "$interface_rcx"

update_server_start "$catalogue/catalogue.plist"
update_preferences log
export OLVEX_CA_FILE=$authority/authority.pem OLVEX_ELEVATE=$support/elevate_standin OLVEX_ELEVATE_ANSWER=grant
export OLVEX_ELEVATE_LOG=$OLVEX_HOME/elevate.log LANG=en_GB.UTF-8
display_start

# Starts UpdateCenter beside the scanner, with its firmware and its interface's as given (and any further options of
# the simulator), and waits for the check's end and its table, which log mode writes when there are candidates.
check() {
  local name=$1 firmware=$2 interface=$3
  check_begins
  "$stage/bin/olvex-sim" --model network-is --listen 127.0.0.1 --mac 02004F4C5608 --discoverable \
    --interface-firmware "$interface" --firmware "$firmware" "${@:4}" -- "$app/Contents/Linux/UpdateCenter" \
    -CD:WEBINST >>"$OLVEX_HOME/updatecenter.log" 2>&1 &
  program=$!
  check_ended "$name"
}
close() {
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  click_from_corner "$main" 140 22
  # A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds; so below as well.
  wait_for '! running_child "$program"' 60 || fail "$1: Close did not end the program"
  ended "$1"
}
# The program and the simulator around it ended well.
ended() {
  local status=0
  wait "$program" || status=$?
  program=
  ((status == 0)) || fail "$1: the run ended with status $status"
}
# A description is fetched only for a device whose version was read: the scanner's over IS, its interface's over
# SNMP.
fetched() {
  grep -q "GET /rcx/SimNetwork.rcx.zip" "$OLVEX_HOME/requests.log" || fail "$1: the scanner's version was not read"
  grep -q "GET /rcx/SimInterface.rcx.zip" "$OLVEX_HOME/requests.log" || fail "$1: the interface's version was not read"
}

# The scanner and its interface as new as the server's: both descriptions are fetched, as the versions were read,
# and nothing is offered.
check network-current MAIN0200 NW.1.10
fetched network-current
! offers "Sim Nexthop IS" || fail "a current scanner was offered an updater"
! offers "Sim Nexthop IS_NWFW" || fail "a current interface was offered an updater"
close network-current

# A scanner whose information block lacks "#VER" has no version to compare, and its interface is then not asked.
check network-no-version MAIN0100 NW.1.00 --fault token-no-version
! grep -q "GET /rcx/" "$OLVEX_HOME/requests.log" || fail "a description was fetched for a scanner without a version"
[[ -z $table ]] || fail "a scanner without a version was offered an updater"
close network-no-version

check network-older MAIN0100 NW.1.00
fetched network-older
offers "Sim Nexthop IS" || fail "no firmware updater offered for the scanner: ${table:-no table}"
offers "Sim Nexthop IS_NWFW" || fail "no firmware updater offered for the scanner's interface"

# Install (the rightmost button), Agree on the licence sheet, Cancel the registration sheet of the invitation phase,
# and Quit at the end of the run.
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_from_corner "$main" 50 22
# A loaded machine takes seconds for a sheet that a click opens here; it is given 30.
wait_for '[[ -n $(window Install) ]]' 30 || fail "the licence sheet did not open"
click_from_corner "$(window Install)" 50 22
wait_for '[[ -n $(window "Online registration") ]]' 60 || fail "the registration sheet did not open"
registration=$(window "Online registration")
xdotool windowactivate --sync "$registration" 2>/dev/null || true
xdotool windowfocus --sync "$registration" 2>/dev/null || true
xdotool key Escape
wait_for '[[ -n $(window "Installation finished") ]]' 60 || fail "the run did not end at alert 1001"
finished=$(window "Installation finished")
sleep 0.5
shot network-installed "$finished"
# Where the administrator helper lays what it installs, and where the updater looks for it.
updaters="$OLVEX_HOME/root/Applications/Olvex Software/Olvex Firmware Updater"
for item in "Sim Nexthop IS/Sim Network Firmware Updater.app/Contents/Info.plist" "Sim Nexthop IS/SimNetwork.efu" \
  "Sim Nexthop IS_NWFW/Sim Network Interface Updater.app/Contents/Info.plist" "Sim Nexthop IS_NWFW/SimInterface.efu"; do
  [[ -f $updaters/$item ]] || fail "$item was not installed"
done
[[ $(grep -c . "$OLVEX_ELEVATE_LOG") == 1 ]] || fail "the rights were asked for more than once"
keys_to "$finished" Return
wait_for '! running_child "$program"' 60 || fail "Quit did not end the program"
ended network-installed

# The installed updaters are as new as the server's: the older scanner is offered neither again.
check network-installed-current MAIN0100 NW.1.00
fetched network-installed-current
! offers "Sim Nexthop IS" || fail "an updater as new as the installed one was offered"
! offers "Sim Nexthop IS_NWFW" || fail "an interface updater as new as the installed one was offered"
close network-installed-current
[[ -z $(grep "UpdateCenter alert" "$OLVEX_HOME/updatecenter.log" | grep -v "alert 1001:") ]] || fail "an alert was shown"
echo "UpdateCenter network firmware test passed; screenshots in $shots"
