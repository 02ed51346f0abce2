# The machine of the installer services' window tests, for a script that has set `support`, `authority`,
# `research_app`, `secret` and `screenshots` and then sources this: a private network with loopback and a link that
# is up, a copy of the installation whose information service and internet check lead to the simulated update server
# on this machine, a simulated USB printer behind its queue, the research application listening for its notice, a
# browser that writes down what it opens, the medium's signed updater package, the service host's shared file with a
# key of its own, and Xvfb. `serve CATALOGUE [FAULT]...` starts the update server; the catalogue lies in `$catalogue`.
# `start ARGUMENTS...` starts Olvex Setup with the printer plugged in; `click X Y`, `next`, `back`, `finish` and
# `sheet NAME` act on its window, `shot NAME` takes the screen's picture; `hold_prompt` and `held_sheet NAME` keep the
# password prompt of the next package install waiting while its sheet is looked at.
source "$support/display.sh"
source "$support/private_network.sh"
source "$support/installation_copy.sh"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng ppmhist cupsd lpadmin ip
rm -rf "$screenshots" && mkdir -p "$screenshots"
export LANG=en_GB.UTF-8 LC_ALL=
export OLVEX_CLOCK_SPEED=4

ip link set lo up
# A link that is up, so that the machine counts as connected: a dummy one, or a pair where the kernel has none.
if ip link add d0 type dummy 2>/dev/null; then
  ip link set d0 up && await_links d0 || fail "no link came up"
else
  private_network_up || fail "no link came up"
fi

# The copy of the installation, its redirect service and internet check on this machine.
port=8443
server=https://localhost:$port
stage=$OLVEX_HOME/stage
copy_installation "$OLVEX_STAGE" "$stage"
kit=$stage/Library/Frameworks/SetupServiceKit.framework
information=$kit/Versions/A/Frameworks/OlvexInformationService.framework/Contents/Info.plist
sed -i "s|<string>go.olvex.example</string>|<string>localhost:$port</string>|" "$information"
grep -q "localhost:$port" "$information" || fail "the information service was not pointed at the server"
sed -i "s|https://connectivity.platform.example/check.html|$server/internet-check.html|" "$kit/Resources/Info.plist"
grep -q "$server/internet-check.html" "$kit/Resources/Info.plist" || fail "the internet check was not pointed at the server"
front="$stage/Applications/Olvex Setup.app/Contents/Linux/Olvex Setup"

shot() { picture_pnm | pnmtopng >"$screenshots/$1.png"; }
# A failure leaves the screen's picture too.
fail() {
  echo "FAILED: $*" >&2
  [[ -z ${DISPLAY:-} ]] || shot failure || true
  ((${#logs[@]} == 0)) || tail -n 30 "${logs[@]}" >&2 || true
  exit 1
}

# The simulated printer's queue beside the maker's two.
cups_sim_printer=1
source "$support/private_cups.sh"

# The server: redirections, the research server recruiting the printer, two archives whose Sim Installer carries an
# application each, and the portal's banner.
catalogue=$OLVEX_HOME/catalogue
survey="Applications/Olvex Software/Olvex Utilities/SurveyPlugin.app"
portal="Applications/Olvex Software/MyOlvex Portal/MyOlvex Portal.app"
mkdir -p "$catalogue/research-payload/$survey/Contents" "$catalogue/portal-payload/$portal/Contents"
printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' >"$catalogue/research-payload/$survey/Contents/Info.plist"
printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' >"$catalogue/portal-payload/$portal/Contents/Info.plist"
cat >"$catalogue/catalogue.plist" <<PLIST
<?xml version="1.0"?><plist version="1.0"><dict>
<key>Redirect</key><dict>
  <key>24</key><string>{server}/research</string>
  <key>62</key><string>{server}/portal/Portal.zip?msg={server}/banners/portal.html</string>
  <key>17</key><string>{server}/registration</string>
</dict>
<key>Research</key><dict><key>Replies</key><dict>
  <key>Sim_Printer</key><dict><key>Recruited</key><integer>2</integer><key>Maximum</key><integer>10</integer>
    <key>Download</key><string>{server}/research/Research.zip</string>
    <key>Title</key><string>Help us with your %s</string>
    <key>Banner</key><string>Join the Olvex research programme.</string>
    <key>Text</key><array><string>Tell us how you print,</string><string>and help make the next printers better.</string></array>
  </dict>
</dict></dict>
<key>Archives</key><dict>
  <key>/research/Research.zip</key><dict><key>Payload</key><string>research-payload</string></dict>
  <key>/portal/Portal.zip</key><dict><key>Payload</key><string>portal-payload</string></dict>
</dict>
<key>Banners</key><dict>
  <key>/banners/portal.html</key><array><string>&lt;h2&gt;MyOlvex Portal&lt;/h2&gt;</string>
    <string>Everything for your printer in one place.</string></array>
</dict>
</dict></plist>
PLIST
requests=$OLVEX_HOME/requests.log
# serve CATALOGUE [FAULT]...: the update server, in place of the one before. The archives come slowly, so that
# their sheets can be seen.
server_pid=
serve() {
  local catalogue_file=$1 fault faults=(--fault slow:/research/Research.zip --fault slow:/portal/Portal.zip)
  shift
  for fault; do faults+=(--fault "$fault"); done
  if [[ -n $server_pid ]]; then
    end_child "$server_pid"
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$OLVEX_HOME/server.out"
  "$stage/bin/olvex-update-server" --catalogue "$catalogue_file" --port $port --log "$requests" "${faults[@]}" \
    >"$OLVEX_HOME/server.out" 2>&1 &
  server_pid=$!
  owned+=("$server_pid")
  # Under the address checker, beside other tests and a build, the server had not begun to listen after ten
  # seconds; the other tests of this server give it a minute, which only a server that never starts sits out.
  wait_for '[[ -s $OLVEX_HOME/server.out ]]' 60 || fail "the update server did not start"
}
logs=("$OLVEX_HOME/front.err" "$requests" "$OLVEX_HOME/server.out" "$OLVEX_HOME/research.out")
export OLVEX_CA_FILE=$authority/authority.pem OLVEX_ELEVATE=$support/elevate_standin OLVEX_ELEVATE_ANSWER=grant
export OLVEX_ELEVATE_LOG=$OLVEX_HOME/elevate.log OLVEX_ELEVATE_HOLD=$OLVEX_HOME/prompt-open
touch "$OLVEX_ELEVATE_LOG"
root=$OLVEX_HOME/root

# The installer of the outside engine writes down the events it gets.
events=$OLVEX_HOME/sim-installer.log
export OLVEX_SIM_INSTALLER=$OLVEX_HOME/sim-installer.plist
printf '<?xml version="1.0"?><plist version="1.0"><dict><key>Record</key><string>%s</string></dict></plist>' \
  "$events" >"$OLVEX_SIM_INSTALLER"

# The medium's updater package, signed by the build's key.
mkdir -p "$OLVEX_HOME/medium-content/Applications/Olvex Software/UpdateCenter.app/Contents"
printf '<?xml version="1.0"?><plist version="1.0"><dict/></plist>' \
  >"$OLVEX_HOME/medium-content/Applications/Olvex Software/UpdateCenter.app/Contents/Info.plist"
medium="$OLVEX_HOME/medium/Fetchwise Installer.pkg"
mkdir -p "$OLVEX_HOME/medium"
"$stage/bin/olvex-sign" archive --secret "$secret" --from "$OLVEX_HOME/medium-content" "$medium"

# The service host's shared file, with a key of its own that must stay.
host_file=$OLVEX_HOME/var-tmp/olwbsprt/com.olvex.CareHost.plist
mkdir -p "$(dirname "$host_file")"
printf '<?xml version="1.0"?><plist version="1.0"><dict><key>HostOwnKey</key><string>kept</string></dict></plist>' \
  >"$host_file"

# The browser writes down what it is asked to open.
source "$support/browser.sh"

# The research application, listening for its notice.
notice=$OLVEX_HOME/research-notice.plist
"$research_app/Contents/Linux/Olvex Research" --record "$notice" >"$OLVEX_HOME/research.out" 2>&1 &
owned+=($!)
wait_for 'grep -q listening "$OLVEX_HOME/research.out"' 60 || fail "the research application does not listen"

# The install marker, watched while it may stand.
marker=$OLVEX_HOME/tmp/olcurepa
watch_marker() {
  while :; do
    [[ ! -e $marker ]] || echo present >>"$OLVEX_HOME/marker.seen"
    sleep 0.05
  done
}

display_start 1024x768
out=$OLVEX_HOME/front.out
start() {
  "$stage/bin/olvex-sim" --model printer -- "$front" "$@" >"$out" 2>"$OLVEX_HOME/front.err" &
  program=$!
  wait_for '[[ -n $(window "Olvex Setup") ]]' 30 || fail "no window"
  win=$(window "Olvex Setup")
}
# click X Y: inside the navigator's window; its container of views lies at (20, 20), and below it the row of Back,
# Next or Finish in one place, and Cancel.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.6; }
back() { click 493 490; }
next() { click 595 490; }
finish() { click 595 490; }
finished() {
  wait_for 'grep -q "^ServiceKitFinished$" "$out"' 20 || fail "the chain did not end"
  local rc=0
  wait "$program" || rc=$?
  program=
  [[ $rc == 1 ]] || fail "Olvex Setup ended with $rc"
}
# sheet NAME ROAD: the progress sheet of a download-and-install: its picture while it shows, and its end.
sheet() {
  local i
  for ((i = 0; i < 400; i++)); do
    [[ -z $(window "Downloading and installing") ]] || break
    sleep 0.05
  done
  ((i < 400)) || fail "$1: no progress sheet"
  sleep 0.3
  # The sheet by itself: without a window manager the screen's picture shows no more than its place. Above its bar
  # the sheet says what it does, once it has drawn, which a busy machine takes a while for; it may also go first.
  local id name=$1 said=
  id=$(window "Downloading and installing")
  sheet_says() {
    picture_pnm "$id" 2>/dev/null | pnmtopng >"$screenshots/$name.png" 2>/dev/null &&
      picture_has_text "$screenshots/$name.png" 5 0 80 26 && said=1
  }
  [[ -z $id ]] || wait_for 'sheet_says || [[ -z $(window "Downloading and installing") ]]' 10 ||
    fail "$1: the progress sheet says nothing"
  [[ -n $said ]] || echo "the sheet $1 went before its picture was taken" >&2
  wait_for '[[ -z $(window "Downloading and installing") ]]' 60 || fail "$1: the sheet stayed"
  sleep 0.5
}


# hold_prompt: the next request for the rights waits, as a password prompt does, until held_sheet answers it.
hold_prompt() {
  asked=$(wc -l <"$OLVEX_ELEVATE_LOG")
  touch "$OLVEX_ELEVATE_HOLD"
}
# held_sheet NAME: once the prompt is up, the package install's progress sheet is pictured: the window must have
# painted it (a bar and a button, not one flat colour). Then the sheet is made wider from outside, and the window must
# answer while the prompt still waits: laid out anew, its Cancel button drawn at the new right edge. Then the prompt is
# answered and the sheet goes.
held_sheet() {
  local id picture=$OLVEX_HOME/$1.pnm wider=$OLVEX_HOME/$1-wider.pnm colours WIDTH HEIGHT
  wait_for '(($(wc -l <"$OLVEX_ELEVATE_LOG") > asked))' 20 || fail "$1: the rights were not asked for"
  wait_for '[[ -n $(window "Downloading and installing") ]]' 20 || fail "$1: no progress sheet"
  id=$(window "Downloading and installing")
  # The prompt holds the sheet up meanwhile: each picture is taken again until the window has painted, which a busy
  # machine takes a while for.
  sleep 0.5
  wait_for 'picture_pnm "$id" >"$picture" && colours=$(ppmhist -noheader "$picture" | wc -l) && ((colours > 8))' 10 ||
    fail "$1: the sheet was not painted while the prompt waited (${colours:-no} colours)"
  pnmtopng <"$picture" >"$screenshots/$1.png"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool windowsize "$id" $((WIDTH + 160)) "$HEIGHT"
  sleep 0.5
  colours=
  wait_for 'picture_pnm "$id" >"$wider" &&
    colours=$(pamcut -left $((WIDTH + 40)) "$wider" | ppmhist -noheader | wc -l) && ((colours > 8))' 10 ||
    fail "$1: the window did not answer while the prompt waited (${colours:-no} colours where it grew)"
  pnmtopng <"$wider" >"$screenshots/$1-wider.png"
  [[ -e $OLVEX_ELEVATE_HOLD ]] || fail "$1: the prompt was answered too early"
  rm -f "$OLVEX_ELEVATE_HOLD"
  wait_for '[[ -z $(window "Downloading and installing") ]]' 20 || fail "$1: the sheet stayed"
  sleep 0.5
}
