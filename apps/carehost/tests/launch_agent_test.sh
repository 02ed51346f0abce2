#!/usr/bin/env bash
# The launch agent's road with the real program, in namespaces of its own: "-NAV:AGNT" with both sample plug-ins
# due opens no window, keeps [2, 3] and both flags, and ends; three seconds of the (sped-up) platform clock later it
# has started the host again, which takes its marker, reads and removes the list, shows both and quits.
set -euo pipefail
sample=$1
app="$OLVEX_STAGE/Applications/Olvex Software/CareHost.app"
export QT_QPA_PLATFORM=offscreen OLVEX_CLOCK_SPEED=20
fail() {
  echo "FAILED: $*" >&2
  cat "$OLVEX_HOME/host.log" >&2 || true
  exit 1
}

ip link set lo up
printf '127.0.0.1 localhost www.olvex.example go.olvex.example\n' >"$OLVEX_HOME/hosts"
mount --bind "$OLVEX_HOME/hosts" /etc/hosts
plugins=$OLVEX_HOME/PlugIns
for name in RegisterPlugin DownloaderPlugin SurveyPlugin; do
  mkdir -p "$plugins/$name.plugin" && cp -a "$sample/." "$plugins/$name.plugin/"
done
mount --bind "$plugins" "$app/Contents/PlugIns"

source "$(dirname "$0")/../../../tests/support/care_host.sh"
# Whatever happens, no host of this test outlives it: its home goes with it.
trap end_relaunched_hosts EXIT
care_log_on
python3 - "$preferences" <<'PY'
import datetime, plistlib, sys
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
first, access = now - datetime.timedelta(days=100), now - datetime.timedelta(days=8)
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"kRlxPreferenceDeviceIDKey": "PX-1",
                   "kRlxMXPFirstAccessDate": first, "kRlxMXPInternetAccessTime": access,
                   "kRlxAppletFirstAccessDate": first, "kRlxAppletInternetAccessTime": access,
                   "kRlxAppletDeviceIDListArray": [{"kRlxAppletDeviceIDListArrayDeviceIDKey": "PX-2"}]}, f)
PY

# The run itself ends once it has started the host again.
timeout 20 "$app/Contents/Linux/CareHost" -NAV:AGNT >"$OLVEX_HOME/host.log" 2>&1 || fail "the launch agent's run"
grep -q "CareHost alert" "$OLVEX_HOME/host.log" && fail "the launch agent's run showed an alert"

# The relaunch reads the list once and removes it; both plug-ins then run and end.
for ((i = 0; i < 100; i++)); do
  grep -q "Tmo: Launch Agent Mode" "$OLVEX_HOME/host.log" && ! grep -q kRlxLaunchPluginListKey "$preferences" && break
  sleep 0.1
done
grep -q "Tmo: Launch Agent Mode" "$OLVEX_HOME/host.log" || fail "the host was not started again"
[[ ! -e $OLVEX_HOME/run/com.olvex.DownloaderPlugin.launch ]] || fail "the marker is still there"
[[ ! -e $OLVEX_HOME/tmp/com.olvex.DownloaderPlugin.launch ]] || fail "something was left in /tmp"
python3 - "$preferences" <<'PY' || fail "the preference file"
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    kept = plistlib.load(f)
assert kept.get("rlxWorkMode") is True and kept.get("kRlxAppletWorkModeKey") is True, kept
assert "kRlxLaunchPluginListKey" not in kept, kept
PY
# The started host ends by itself once both plug-ins have run; until then it may still write its preferences.
for ((i = 0; i < 600; i++)); do
  host_gone && break
  sleep 0.1
done
host_gone || fail "the host that was started again did not end"
echo "launch agent road passed"
