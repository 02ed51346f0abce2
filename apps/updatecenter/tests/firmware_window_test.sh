#!/usr/bin/env bash
# UpdateCenter's firmware check under Xvfb, in a private network: a simulated USB office scanner and a simulated USB
# printer behind a maker's queue, both with older firmware, and the update server's firmware lists, zipped
# firmware descriptions and updater images. The check reads "#VER" from the scanner and the firmware reply of the
# printer, downloads and parses both descriptions and offers a firmware updater for each ("MODEL- FW"). A second run
# with current firmware on both offers none, and a third whose scanner description on the server is malformed
# offers none for it either. An installed updater whose description is as new as the server's is offered no more and
# kept while the printer still needs it, and deleted once the printer is current.
# Screenshots go to $UPDATECENTER_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/update_server.sh"
authority=$1

need_tools Xvfb xdotool xwd xwdtopnm cupsd lpadmin ip

private_network_up

update_stage

cups_sim_printer=1
source "$support/private_cups.sh"

# The firmware lists, descriptions and updaters. The printer reports "OVPF.1.05.A3" and the scanner "MAIN0100" at
# first; the server brings 1.07 and MAIN0200.
catalogue=$OLVEX_HOME/catalogue
mkdir -p "$catalogue"
firmware_information "Sim Printer Firmware Updater" >"$catalogue/SimPrinterFirmwareInfo.plist"
firmware_information "Sim Office Firmware Updater" >"$catalogue/SimOfficeFirmwareInfo.plist"
printer_rcx="$(section A 1 3 2 11)$(section D 3 OVPF.1.07.A3 7 '$(5,1)+$(7,2)')"
office_rcx="$(section A 1 3 2 13)$(section Z_1 1 MAIN 3 0200 10 '$(0,4)')"
write_catalogue() {
  firmware_catalogue "Sim Printer" \
    "Sim Printer" 1.07.FY12 SimPrinter "Sim Printer Firmware Updater" "$1" "$printer_rcx" \
    "Sim Office" 0200 SimOffice "Sim Office Firmware Updater" "$2" "$office_rcx"
}

update_preferences log
export OLVEX_CA_FILE=$authority/authority.pem LANG=en_GB.UTF-8
display_start

# One run with the scanner's firmware as given; the table it ends with is shot and kept, and Close ends it.
run() {
  local name=$1 scanner=$2
  check_begins
  "$stage/bin/olvex-sim" --model printer -- \
    "$stage/bin/olvex-sim" --model office --firmware "$scanner" -- "$app/Contents/Linux/UpdateCenter" -CD:WEBINST \
    >>"$OLVEX_HOME/updatecenter.log" 2>&1 &
  program=$!
  check_ended "$name"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  click_from_corner "$main" 140 22
  # A sanitizer build checks for leaks as it exits, which takes a loaded machine several seconds.
  wait_for '! running_child "$program"' 60 || fail "$name: Close did not end the program"
  program=
}

restart() {
  update_server_stop
  write_catalogue "$1" "$2"
  update_server_start "$catalogue/catalogue.plist"
}
restart "$printer_rcx" "$office_rcx"
run firmware-older MAIN0100
grep -q "GET /rcx/SimPrinter.rcx.zip" "$OLVEX_HOME/requests.log" || fail "the printer's description was not fetched"
grep -q "GET /rcx/SimOffice.rcx.zip" "$OLVEX_HOME/requests.log" || fail "the scanner's description was not fetched"
offers "Sim Printer" || fail "no firmware updater offered for the printer: ${table:-no table}"
offers "Sim Office" || fail "no firmware updater offered for the scanner"

# The server's printer firmware is the printer's own, and the scanner has the server's.
restart "$(section A 1 3 2 11)$(section D 3 OVPF.1.05.A3 7 '$(5,1)+$(7,2)')" "$office_rcx"
run firmware-current MAIN0200
! offers "Sim Printer" || fail "a current printer was offered an updater"
! offers "Sim Office" || fail "a current scanner was offered an updater"

# A malformed scanner description: no header version.
restart "$printer_rcx" "$(section A 2 13)$(section Z_1 1 MAIN 3 0200 10 '$(0,4)')"
run firmware-malformed MAIN0100
offers "Sim Printer" || fail "the printer's updater went with the scanner's malformed description"
! offers "Sim Office" || fail "a malformed description gave an updater"

# An installed updater of the printer: its folder holds the application and a zipped description, as an install
# lays them out.
# Where the administrator helper lays what it installs, and where the updater looks for it.
updaters="$OLVEX_HOME/root/Applications/Olvex Software/Olvex Firmware Updater"
installed_updater() {
  local folder="$updaters/Sim Printer"
  mkdir -p "$folder/Sim Printer Firmware Updater.app/Contents"
  printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' \
    >"$folder/Sim Printer Firmware Updater.app/Contents/Info.plist"
  printf 'RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1="3"\r\n2="11"\r\n[D]\r\n3="%s"\r\n7="$(5,1)+$(7,2)"\r\n' "$1" \
    >"$OLVEX_HOME/SimPrinter.rcx"
  rm -f "$folder/SimPrinter.efu"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2], "SimPrinter.rcx")' \
    "$folder/SimPrinter.efu" "$OLVEX_HOME/SimPrinter.rcx"
}
# As new as the server's 1.07, while the printer has 1.05: nothing is offered and the updater stays.
installed_updater OVPF.1.07.A3
restart "$printer_rcx" "$office_rcx"
run installed-current MAIN0100
! offers "Sim Printer" || fail "an updater as new as the installed one was offered"
offers "Sim Office" || fail "the scanner's updater went with the printer's"
[[ -d $updaters/Sim\ Printer ]] || fail "an installed updater that the printer still needs was deleted"
# The server and the installed updater bring the printer's own 1.05: no connected printer needs it any more.
installed_updater OVPF.1.05.A3
restart "$(section A 1 3 2 11)$(section D 3 OVPF.1.05.A3 7 '$(5,1)+$(7,2)')" "$office_rcx"
run installed-obsolete MAIN0100
! offers "Sim Printer" || fail "a current printer was offered an updater"
[[ ! -e $updaters/Sim\ Printer ]] || fail "the updater that no printer needs was kept"
[[ -z $(grep "UpdateCenter alert" "$OLVEX_HOME/updatecenter.log") ]] || fail "an alert was shown"
echo "UpdateCenter firmware test passed; screenshots in $shots"
