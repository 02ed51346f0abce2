# A package's medium for the front end's tests, and the steps that run it. Source it after display.sh and
# display_start; it needs $OLVEX_STAGE, and the viewer's path in $viewer.

medium="$OLVEX_HOME/medium"
shared="$OLVEX_HOME/tmp"  # what the suite takes for /tmp below OLVEX_HOME
record="$OLVEX_HOME/record.log"
front="$OLVEX_STAGE/Applications/Olvex Setup.app/Contents/Linux/Olvex Setup"
sim_app="$OLVEX_STAGE/Applications/Utilities/Sim Installer.app"
export OLVEX_TEST_RECORD="$record"
export OLVEX_ELEVATE="$standin" OLVEX_ELEVATE_ANSWER=grant
export OLVEX_SIM_INSTALLER="$OLVEX_HOME/sim-installer.plist"
unset QT_QPA_PLATFORM
# A sanitizer's finding must not pass for a result type: the front end, the helper and the programs they start write
# their standard error into front.err, which sanitizer_clean looks through.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=86" TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}exitcode=86"
sanitizer_clean() {
  ! grep -q "Sanitizer\|runtime error" "$OLVEX_HOME/front.err" || fail "a sanitizer found something"
}

# The desktop's default application for plain text is the recording viewer.
export XDG_DATA_HOME="$OLVEX_HOME/share" XDG_DATA_DIRS="$OLVEX_HOME/none"
export XDG_CONFIG_HOME="$OLVEX_HOME/config" XDG_CONFIG_DIRS="$OLVEX_HOME/none"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$medium/_model" "$medium/_cdres/Japanese" "$shared"
cat >"$XDG_DATA_HOME/applications/com.olvex.test.Viewer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test Viewer
Exec=$viewer %f
MimeType=text/plain;
EOF
printf '[Default Applications]\ntext/plain=com.olvex.test.Viewer.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

# sim_settings EXITCODE [RESULTFILE...]
sim_settings() {
  local code=$1 files="" file
  shift
  for file; do files+="<string>$file</string>"; done
  cat >"$OLVEX_SIM_INSTALLER" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Record</key><string>$OLVEX_HOME/sim.log</string>
<key>ExitCode</key><integer>$code</integer>
<key>ResultFiles</key><array>$files</array>
</dict></plist>
EOF
}

# write_medium SETUP-TEXT: the setup file in UTF-16 with its mark, the table file in UTF-8 with tabs, a model file.
write_medium() {
  printf '%s\n' "$1" | iconv -f UTF-8 -t UTF-16 >"$medium/Setup.oif"
  printf 'Key\tEnglish\tJapanese\nGreeting\tHello\tKonnichiwa\n' >"$medium/Setup.csv"
  printf '[Model]\nProductName\tOLVEX Sample\n' >"$medium/_model/Sample.omi"
}

# run_front ARGUMENTS...: runs the front end in the medium; its exit status in $status, its output in $output.
run_front() {
  status=0
  output=$(cd "$medium" && "$front" "$@" 2>>"$OLVEX_HOME/front.err") || status=$?
}

# The front end in the background, its id in $program.
start_front() {
  (cd "$medium" && exec "$front" "$@" >"$OLVEX_HOME/front.out" 2>>"$OLVEX_HOME/front.err") &
  program=$!
}

# finish_front: waits for the front end started with start_front; its status in $status.
finish_front() {
  status=0
  wait "$program" || status=$?
  program=
}

# screenshot NAME: the whole screen as a PNG into the screenshot folder.
screenshot() {
  picture_png "$screenshots/$1.png"
}
