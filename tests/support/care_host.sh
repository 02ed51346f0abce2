# What the script tests of CareHost and its plug-ins share. `preferences` is the host's preference file below
# OLVEX_HOME, its folder made; `care_log_on` writes the debug file that turns on the log of the host and its plug-ins,
# and nothing else, as a file that its readers believe: a regular one that only its owner may write.
preferences=$OLVEX_HOME/var-tmp/olwbsprt/com.olvex.CareHost.plist
mkdir -p "$(dirname "$preferences")"

care_log_on() {
  local debug=$OLVEX_HOME/Shared/com.olvex.tumelo.debug.plist
  mkdir -p "$(dirname "$debug")"
  printf '<?xml version="1.0"?><plist version="1.0"><dict><key>logMode</key><true/></dict></plist>' >"$debug"
  chmod 0644 "$debug"
}

# relaunched_host PID: PID is a host that this test's runs started again: the program at `app`, with this test's home.
# relaunched_hosts: all of them; host_gone: there are none; end_relaunched_hosts: ends each that is left.
relaunched_host() {
  [[ $(readlink "/proc/$1/exe" 2>/dev/null) == "$app/Contents/Linux/CareHost" ]] &&
    tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qx "OLVEX_HOME=$OLVEX_HOME"
}
relaunched_hosts() {
  local entry
  for entry in /proc/[0-9]*; do ! relaunched_host "${entry#/proc/}" || echo "${entry#/proc/}"; done
  return 0
}
host_gone() { [[ -z $(relaunched_hosts) ]]; }
end_relaunched_hosts() {
  local pid
  # Each is looked at again just before its signal: one that ended since may have left its number to another.
  for pid in $(relaunched_hosts); do ! relaunched_host "$pid" || kill "$pid" 2>/dev/null || true; done
}
