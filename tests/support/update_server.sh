# The peers of a test of the updater, for a script that has sourced display.sh: a copy of the installation, the
# update server over a catalogue, the shared preference file that leads the updater to it, and the pieces that a
# catalogue is written from. The server listens on `port`, 8443 unless the script chose another; screenshots go to
# `shots`, $UPDATECENTER_SHOTS when that is set; `support` is this folder, with the other helpers of the tests.

port=${port:-8443}
server=https://localhost:$port
shots=${UPDATECENTER_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$support/installation_copy.sh"

# update_stage [FOLDER]: copies the installation under test to FOLDER, $OLVEX_HOME/stage unless told, and names it
# `stage` and the updater in it `app`.
update_stage() {
  stage=${1:-$OLVEX_HOME/stage}
  copy_installation "$OLVEX_STAGE" "$stage"
  app="$stage/Applications/Olvex Software/UpdateCenter.app"
}

# update_server_start CATALOGUE [OPTION...]: the stage's update server over that catalogue, with the options given, its requests in requests.log and its
# pid in `server_pid`. It prints its port once it listens. The old server's output goes first: the shell truncates
# the file only when the new process starts, so a wait could otherwise read the previous server's port.
update_server_start() {
  rm -f "$OLVEX_HOME/server.out"
  "$stage/bin/olvex-update-server" --catalogue "$1" --port "$port" --log "$OLVEX_HOME/requests.log" "${@:2}" \
    >"$OLVEX_HOME/server.out" 2>&1 &
  server_pid=$!
  owned+=("$server_pid")
  wait_for 'grep -qx "$port" "$OLVEX_HOME/server.out" 2>/dev/null' 20 ||
    fail "the update server did not start: $(cat "$OLVEX_HOME/server.out" 2>/dev/null)"
}
update_server_stop() {
  [[ -z ${server_pid:-} ]] || { end_child "$server_pid" && wait "$server_pid" 2>/dev/null || true; }
  server_pid=
}

# update_preferences [log]: the shared preference file, readable by all, that leads the updater to the server; with
# "log", in log mode as well, which keeps the tables of each check under Shared/Fetchwise_Log.
update_preferences() {
  local mode='' file=$OLVEX_HOME/Shared/com.olvex.Smart_Fetchwise.plist
  [[ ${1:-} != log ]] || mode='<key>LogModeKey</key><true/>'
  mkdir -p "$(dirname "$file")"
  cat >"$file" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict>$mode
<key>ServerURLPathKey</key><string>$server/dsc/du/01/DriverUpdateInfo?</string></dict></plist>
PLIST
  chmod 0644 "$file"
}

# The pieces of a catalogue. block NAME KEYS: one entry of a list; key NAME VALUE: one of its keys.
block() { printf '<dict><key>Name</key><string>%s</string><key>Keys</key><dict>%s</dict></dict>' "$1" "$2"; }
key() { printf '<key>%s</key><string>%s</string>' "$1" "$2"; }
# section NAME [KEY VALUE]...: one section of a firmware description.
section() {
  local name=$1 keys=
  shift
  while (($#)); do
    keys+=$(key "$1" "$2")
    shift 2
  done
  block "$name" "$keys"
}
# firmware_information NAME [KEYS]: the information file of the firmware updater NAME, with any further keys given.
firmware_information() {
  cat <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict><key>ApplicationName</key><string>$1.app</string>
<key>InstallFolderPath</key><string>/Applications/Olvex Software/Olvex Firmware Updater</string>${2:-}
<key>MinimumOS</key><string>10.4.0</string>
<key>DisplayName</key><dict><key>EN</key><string>$1</string></dict>
<key>ApplicationDescription</key><dict><key>EN</key><string>Updates the firmware.</string></dict></dict></plist>
PLIST
}
# firmware MODEL VERSION FILE UPDATER: the firmware list's entry of a model, its description at /rcx/FILE.rcx.zip.
firmware() {
  block "OLVEX $1" "$(key DriverVersion "$2")$(key DriverLocation "$server/rcx/$3.rcx.zip")$(key DriverSize 2048)$(key ScannerDriver "$4")"
}
# updater UPDATER FILE: the firmware information's entries of an updater, its image at /fw/FILE.dmg and its
# information file at /info/FILEFirmwareInfo.plist.
updater() {
  block "$1" "$(key DriverLocation "$server/fw/$2.dmg")$(key DriverSize 65536)"
  block "$1FirmwareInfo" "$(key DriverLocation "$server/info/$2FirmwareInfo.plist")$(key DriverSize 1024)"
}

# firmware_catalogue MODEL [DEVICE VERSION FILE UPDATER DESCRIPTION IMAGE]...: the catalogue of a firmware check, in
# $catalogue/catalogue.plist. The updater's own newer version and MODEL without a driver are listed; each DEVICE has
# its firmware list entry of that VERSION, its updater's entries and information file, FILEFirmwareInfo.plist in
# $catalogue, its description at /rcx/FILE.rcx.zip with the sections DESCRIPTION, and the updater's image at
# /fw/FILE.dmg, whose own description has the sections IMAGE.
firmware_catalogue() {
  local model=$1 entries='' updaters='' files='' descriptions='' images=''
  shift
  while (($#)); do
    entries+=$(firmware "$1" "$2" "$3" "$4")
    updaters+=$(updater "$4" "$3")
    files+="<key>/info/$3FirmwareInfo.plist</key><string>$3FirmwareInfo.plist</string>"
    descriptions+="<key>/rcx/$3.rcx.zip</key><dict><key>Sections</key><array>$5</array></dict>"
    images+="<key>/fw/$3.dmg</key><dict><key>App</key><string>$4.app</string><key>Sections</key><array>$6</array></dict>"
    shift 6
  done
  cat >"$catalogue/catalogue.plist" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict>
<key>Lists</key><dict>
  <key>SoftwareList</key><array>
    $(block UpdateCenter2 "$(key DriverVersion 2.0.0)$(key DriverLocation "$server/files/self.pkg")$(key DriverSize 10)")
  </array>
  <key>ModelList</key><array>$(block "OLVEX $model" "$(key ScannerDriver None)")</array>
  <key>RCXFileList</key><array>$entries</array>
  <key>FirmwareInformation</key><array>$updaters</array>
</dict>
<key>Files</key><dict>$files</dict>
<key>RcxFiles</key><dict>$descriptions</dict>
<key>UpdaterImages</key><dict>$images</dict>
</dict></plist>
PLIST
}

# A firmware check in log mode: check_begins before the updater starts, check_ended NAME once it has, its pid in
# `program`. That waits for the main window, `main`, and for the check's end, shoots the window, and finds in `table`
# the table that the check wrote at its end, if it wrote one. offers MODEL: that table offers a firmware updater for
# MODEL.
check_begins() {
  : >"$OLVEX_HOME/requests.log"
  touch "$OLVEX_HOME/run-started"
}
check_ended() {
  wait_for '[[ -n $(window "Olvex UpdateCenter - Test Server Access") ]]' 30 || fail "$1: the main window did not open"
  main=$(window "Olvex UpdateCenter - Test Server Access")
  wait_for 'grep -q "CTI=63" "$OLVEX_HOME/requests.log" && [[ -z $(window UpdateCenter) ]]' 90 ||
    fail "$1: the check did not end"
  sleep 1
  shot "$1" "$main"
  table=$(find "$OLVEX_HOME/Shared/Fetchwise_Log" -name SoftwareInfo.plist -newer "$OLVEX_HOME/run-started")
}
offers() { [[ -n $table ]] && grep -q "<key>$1- FW</key>" "$table"; }

# fail, for these tests: the screen and the windows open, the ends of the updater's log and of the server's, and the
# files that the script lists in `logs`.
fail() {
  echo "FAILED: $*" >&2
  [[ -z ${DISPLAY:-} ]] || {
    shot failure
    xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  }
  grep -v "^Cannot find module" "$OLVEX_HOME/updatecenter.log" 2>/dev/null | tail -40 >&2 || true
  tail -30 "$OLVEX_HOME/requests.log" >&2 2>/dev/null || true
  ((${#logs[@]} == 0)) || cat "${logs[@]}" >&2 || true
  exit 1
}
