#!/usr/bin/env bash
# The agent on schedule, under Xvfb: the desktop's autostart (dex) runs the entry that the installation step wrote
# for a copy of the installation; with the last check 31 days back and candidates on the server, the agent checks,
# rewrites the date, hands its tables to UpdateCenter, which starts hidden, takes the file and asks the server
# nothing more.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/update_server.sh"
make_catalogue=$1 secret=$2 authority=$3 write_autostart=$4
need_tools Xvfb xdotool xprop dex desktop-file-validate cupsd lpadmin ip

private_network_up

# A copy of the installation at a path that does not name the updater.
[[ $OLVEX_HOME != *UpdateCenter* ]] || fail "the home's path names the updater"
update_stage "$OLVEX_HOME/olvex"
agent="$app/Contents/Resources/UpdateAgent.app"
[[ -x $agent/Contents/Linux/UpdateAgent ]] || fail "the agent does not lie inside UpdateCenter"
[[ -e $app/Contents/Frameworks/PrinterLink.framework ]] || fail "PrinterLink does not lie in the updater's frameworks"
logs+=("$OLVEX_HOME/agent.out")

# The autostart entry, as `cmake --install` writes it for this prefix.
cmake -DPREFIX="$stage" -P "$write_autostart"
entry=$stage/etc/xdg/autostart/com.olvex.UpdateAgent.desktop
desktop-file-validate "$entry" || fail "the entry does not validate"
grep -q "^Exec=\"$agent/Contents/Linux/UpdateAgent\"\$" "$entry" || fail "the entry names another program: $(grep Exec "$entry")"

# Two of the maker's queues, so that the check has printers to ask for.
source "$support/private_cups.sh"

"$make_catalogue" "$OLVEX_HOME/catalogue" "$port" "$secret"
update_server_start "$OLVEX_HOME/catalogue/catalogue.plist"
update_preferences
export OLVEX_CA_FILE=$authority/authority.pem LANG=en_GB.UTF-8 OLVEX_CLOCK_SPEED=100

# The agent's last check lies 31 days back.
last=$(date -u -d '31 days ago' +%Y-%m-%dT%H:%M:%SZ)
mkdir -p "$OLVEX_HOME/Preferences"
defaults=$OLVEX_HOME/Preferences/com.olvex.UpdateAgent.plist
cat >"$defaults" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict><key>LastCheckDate</key><date>$last</date></dict></plist>
PLIST

display_start
handoff=$OLVEX_HOME/run/fchagent_${USER:-$(id -u)}
dex -a -s "$stage/etc/xdg/autostart" >"$OLVEX_HOME/agent.out" 2>&1 || fail "dex did not start the entry"

# The agent's check reaches the server, then the updater starts and takes the file.
wait_for 'grep -q "GET /info/" "$OLVEX_HOME/requests.log" 2>/dev/null' 60 || fail "the agent asked the server nothing"
wait_for '[[ -n $(xdotool search --name "^Olvex UpdateCenter" 2>/dev/null) ]]' 60 || fail "the updater did not start"
window=$(xdotool search --name "^Olvex UpdateCenter" | tail -1)
program=$(xdotool getwindowpid "$window")
wait_for '[[ ! -e $handoff ]]' 20 || fail "the updater left the hand-off file"
grep -q "<date>$last</date>" "$defaults" && fail "the last check's date was not rewritten"
grep -q "<key>LastCheckDate</key>" "$defaults" || fail "the agent's defaults lost the date"
requests=$(wc -l <"$OLVEX_HOME/requests.log")
sleep 1
[[ $(wc -l <"$OLVEX_HOME/requests.log") == "$requests" ]] || fail "the updater asked the server itself"
# Hidden: shown minimised, and not the active window.
[[ $(xdotool getactivewindow 2>/dev/null || echo none) != "$window" ]] || fail "the updater took the focus"
xprop -id "$window" WM_HINTS | grep -q "Initial state is Iconic" || fail "the updater did not start minimised"
echo "UpdateAgent schedule test passed"
