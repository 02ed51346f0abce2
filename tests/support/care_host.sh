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
