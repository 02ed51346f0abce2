#!/usr/bin/env bash
# The launch agent's road with the real plug-ins and the simulated update server, under Xvfb with real clicks, in
# namespaces of its own. "-NAV:AGNT" with the downloader and the research plug-in both due opens no window: it asks the redirect
# service for both offers and the research server for its status once, keeps [2, 3] with both flags, and starts the
# host again without a script. That start shows the portal's banner and then the research invitation, each with its
# box, from what the run kept: no second redirect or status query reaches the server. Both boxes are ticked; the
# choices stay in the preference file, and the next run of the launch agent finds nothing due and asks nothing.
#
# Arguments: the folder of the test authority, and the folder for the screenshots.
set -euo pipefail
authority=$1
shots=$2
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng ip python3 mount
rm -rf "$shots" && mkdir -p "$shots"
# A clock at its own pace leaves the three seconds before the host starts again to look at what the run kept.
export LANG=en_GB.UTF-8 LC_ALL= OLVEX_CLOCK_SPEED=1
export OLVEX_CA_FILE=$authority/authority.pem

ip link set lo up
app="$OLVEX_STAGE/Applications/Olvex Software/CareHost.app"
portal="$OLVEX_STAGE/Applications/Olvex Software/MyOlvex Portal"
[[ ! -e $portal && ! -e "$portal.app" ]] || fail "a portal application is in the installation"

# The host's redirect service and reachability probe lie on the server, in this mount namespace only.
port=8443
server=https://localhost:$port
info=$OLVEX_HOME/Info.plist
sed -e "s|\(<key>OlvexRedirectServiceURL</key><string>\)[^<]*|\1$server/redirect.aspx?|" \
  -e "s|\(<key>OlvexReachabilityProbeURL</key><string>\)[^<]*|\1$server/internet-check.html|" \
  "$app/Contents/Info.plist" >"$info"
grep -q "$server/redirect.aspx?" "$info" && grep -q "$server/internet-check.html" "$info" ||
  fail "the host was not pointed at the server"
mount --bind "$info" "$app/Contents/Info.plist"

requests=$OLVEX_HOME/requests.log
"$OLVEX_STAGE/bin/olvex-update-server" --catalogue "$(dirname "$0")/../../../sim/updateserver/fixtures/carehost/catalogue.plist" \
  --port $port --tls "$authority" --log "$requests" >"$OLVEX_HOME/server.out" 2>&1 &
owned+=($!)
wait_for 'grep -qx "$port" "$OLVEX_HOME/server.out" 2>/dev/null' 20 ||
  fail "the update server did not start: $(cat "$OLVEX_HOME/server.out" 2>/dev/null)"

source "$(dirname "$0")/../../../tests/support/care_host.sh"
care_log_on

# Both offers were last made 8 days ago, 100 days after the first: both are due.
python3 - "$preferences" <<'PY'
import datetime, plistlib, sys
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)
first, last = now - datetime.timedelta(days=100), now - datetime.timedelta(days=8)
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"kRlxPreferenceDeviceIDKey": "SP-100",
                   "kRlxMXPFirstAccessDate": first, "kRlxMXPInternetAccessTime": last,
                   "kRlxAppletFirstAccessDate": first, "kRlxAppletInternetAccessTime": last,
                   "kRlxAppletDeviceIDListArray": [{"kRlxAppletDeviceIDListArrayDeviceIDKey": "SP-100"}]}, f)
PY
# picture NAME WINDOW: that window alone, into NAME.png.
picture() { shot "$1" "$2" && pnmtopng "$shots/$1.ppm" >"$shots/$1.png" 2>/dev/null && rm "$shots/$1.ppm"; }
# Whatever happens, no host of this test outlives it.
on_exit() { end_relaunched_hosts; }
# count WHAT: the requests of the server's log that hold WHAT.
count() { grep -c -- "$1" "$requests" 2>/dev/null || true; }
kept() { python3 - "$preferences" "$@" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    kept = plistlib.load(f)
for check in sys.argv[2:]:
    assert eval(check), (check, kept)
PY
}

display_start
err=$OLVEX_HOME/carehost.err
logs=("$err" "$requests" "$OLVEX_HOME/server.out")
"$app/Contents/Linux/CareHost" -NAV:AGNT >"$OLVEX_HOME/carehost.out" 2>"$err" &
program=$!

# While the run waits to start the host again, the file holds the list and both flags.
wait_for 'kept "kept.get(\"kRlxLaunchPluginListKey\") == [2, 3]" 2>/dev/null' 30 ||
  fail "the launch agent's run kept no list [2, 3]"
kept 'kept.get("rlxWorkMode") is True' 'kept.get("kRlxAppletWorkModeKey") is True' \
  '"kRlxPreferenceServerURL" in kept' '"kRlxAppletLaunchAgentsLaunchInfo" in kept' ||
  fail "the run did not keep both offers for the relaunch"
[[ -z $(xdotool search --onlyvisible --name . 2>/dev/null) ]] || fail "the launch agent's run opened a window"
wait "$program" || fail "the launch agent's run ended with an error"
program=
[[ $(count "CTI=62") == 1 && $(count "CTI=24") == 1 && $(count "/research/status?") == 1 ]] ||
  fail "the run did not ask once for each: $(cat "$requests")"
[[ ! -e $OLVEX_HOME/tmp/com.olvex.DownloaderPlugin.launch ]] || fail "something was left in /tmp"

# The host that the run started: the portal's banner first, with its box.
banner=$(wait_for '[[ -n $(window "Get the Olvex portal") ]]' 30 && window "Get the Olvex portal") ||
  fail "the relaunch showed no portal banner"
grep -q "Tmo: Launch Agent Mode" "$err" || fail "the host was not started in the launch agent's mode"
sleep 1
picture relaunch-banner "$banner"
# The box, above the buttons at the left; then its second button, which now reads Close.
xdotool mousemove --window "$banner" 30 362 click 1
wait_for 'kept "kept.get(\"kRlxDoNotShowThisMessageAgain\") is True" 2>/dev/null' 10 ||
  fail "the banner's box did not write its choice at once"
sleep 0.5
picture relaunch-banner-ticked "$banner"
xdotool mousemove --window "$banner" 415 400 click 1

# Then the research invitation, titled by the reply that the run kept, with its box.
invitation=$(wait_for '[[ -n $(window "Printer research for SP-100") ]]' 30 && window "Printer research for SP-100") ||
  fail "the relaunch showed no research invitation"
sleep 1
picture relaunch-invitation "$invitation"
xdotool mousemove --window "$invitation" 30 362 click 1
wait_for 'kept "kept.get(\"kRlxAppletDoNotShowThisMessageAgain\") is True" 2>/dev/null' 10 ||
  fail "the invitation's box did not write its choice at once"
sleep 0.5
picture relaunch-invitation-ticked "$invitation"
xdotool mousemove --window "$invitation" 415 400 click 1

# The host quits after the last of the two.
wait_for host_gone 20 || fail "the relaunched host did not quit"
[[ ! -e $OLVEX_HOME/run/com.olvex.DownloaderPlugin.launch ]] || fail "the marker is still there"
grep -q "RLX: Banner url is \[$server/banners/portal.html\]" "$err" || fail "the banner was not the kept answer's"
[[ $(count "CTI=62") == 1 && $(count "CTI=24") == 1 && $(count "/research/status?") == 1 ]] ||
  fail "the relaunch asked the server again: $(cat "$requests")"
kept 'kept.get("rlxWorkMode") is False' 'kept.get("kRlxAppletWorkModeKey") is False' \
  '"kRlxLaunchPluginListKey" not in kept' '"kRlxPreferenceServerURL" not in kept' \
  '"kRlxAppletLaunchAgentsLaunchInfo" not in kept' '"kAPLAppletCommonInformation" not in kept' \
  'kept.get("kRlxDoNotShowThisMessageAgain") is True' 'kept.get("kRlxAppletDoNotShowThisMessageAgain") is True' ||
  fail "the preference file after the relaunch"

# The ticked boxes hold: the next run finds nothing due, asks nothing and starts nothing.
before=$(wc -l <"$requests")
"$app/Contents/Linux/CareHost" -NAV:AGNT >>"$OLVEX_HOME/carehost.out" 2>>"$err" || fail "the second run"
sleep 4
[[ $(wc -l <"$requests") == "$before" ]] || fail "the second run asked the server: $(tail -n +$((before + 1)) "$requests")"
host_gone || fail "the second run started the host again"
echo "launch agent road passed; screenshots in $shots"
