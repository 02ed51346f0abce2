# The simulated NetworkManager of sim/wifi (its README says what it offers) on a system bus of the test's own, for a
# script run under `unshare -Urn`. nm_mock_start SCENE starts dbus-daemon and the mock below $OLVEX_HOME, exports
# DBUS_SYSTEM_BUS_ADDRESS, NM_MOCK_PID and NM_BUS_PID, and returns once NetworkManager answers (at most 10 s);
# nm_mock_stop ends both by their ids.
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

nm_mock_start() {
  local scene=${1:-'{}'} folder i
  folder=$(mktemp -d "${OLVEX_HOME:?}/nm-XXXXXX")
  NM_MOCK_LOG=$folder/network_manager.log
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$folder/system_bus" >"$folder/bus.log" 2>&1 &
  NM_BUS_PID=$!
  for ((i = 0; i < 100; i++)); do
    [[ -S $folder/system_bus ]] && break
    sleep 0.1
  done
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$folder/system_bus NM_BUS_PID NM_MOCK_LOG
  # dbusmock belongs to the system's Python, not to whichever python3 comes first on the path.
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m dbusmock --system \
    --template "$(dirname "${BASH_SOURCE[0]}")/../../sim/wifi/nm_cableless.py" -p "$scene" >"$NM_MOCK_LOG" 2>&1 &
  NM_MOCK_PID=$!
  export NM_MOCK_PID
  for ((i = 0; i < 100; i++)); do
    gdbus call --system --dest org.freedesktop.NetworkManager --object-path /org/freedesktop/NetworkManager \
      --method org.freedesktop.DBus.Properties.Get org.freedesktop.NetworkManager Version &>/dev/null && return 0
    running_child "$NM_MOCK_PID" || break
    sleep 0.1
  done
  echo "the simulated NetworkManager did not answer; its log is $NM_MOCK_LOG" >&2
  nm_mock_stop
  return 1
}

nm_mock_stop() {
  local pid
  for pid in ${NM_MOCK_PID:-} ${NM_BUS_PID:-}; do
    end_child "$pid"
    wait "$pid" 2>/dev/null
  done
  NM_MOCK_PID= NM_BUS_PID=
  return 0
}
