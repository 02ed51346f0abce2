# The settings utility's window tests: an installation of their own, and the program's windows shot and clicked.
# Source it after display.sh, with `shots` set.

# scanprefs_installation MODEL...: lays the program, the libraries, the simulator and the data sources of those
# models into $OLVEX_HOME/installation, `root`, each data source without its machine-wide settings file, which the
# program writes; `program_file` is the program.
scanprefs_installation() {
  local model
  root=$OLVEX_HOME/installation
  mkdir -p "$root/Applications/Olvex Software" "$root/Library/Image Capture/TWAIN Data Sources" "$root/bin"
  cp -r "$OLVEX_STAGE/lib" "$root/lib"
  cp "$OLVEX_STAGE/bin/olvex-sim" "$root/bin/"
  cp -r "$OLVEX_STAGE/Applications/Olvex Software/ScanPrefsTool.app" "$root/Applications/Olvex Software/"
  for model; do
    cp -r "$OLVEX_STAGE/Library/Image Capture/TWAIN Data Sources/$model.ds" "$(data_source "$model")"
    rm -f "$(data_source "$model")/Contents/Resources/$model/Olvex Setting LM Prefs"
  done
  program_file="$root/Applications/Olvex Software/ScanPrefsTool.app/Contents/Linux/ScanPrefsTool"
}
# dialog_ready DIALOG X Y WIDTH HEIGHT: that part of a settings dialog, a caption or a field, shows dark text, as it
# does once the dialog takes input. A local settings dialog stands unusable, all its text greyed, while its test runs.
dialog_ready() { picture_png "$OLVEX_HOME/ready.png" "$1" && picture_has_text "$OLVEX_HOME/ready.png" "${@:2}"; }
# data_source MODEL: the folder of that model's data source in the installation.
data_source() { printf '%s' "$root/Library/Image Capture/TWAIN Data Sources/$1.ds"; }

# shot NAME WINDOW: that window into $shots/NAME.png.
shot() {
  [[ -n $2 ]] || fail "no window to take the picture $1 of"
  picture_pnm "$2" | pnmtopng >"$shots/$1.png" ||
    fail "the window $2 for the picture $1 is gone; the program's windows now: $(xdotool search --onlyvisible \
      --name '^ScanPrefsTool$' 2>/dev/null | tr '\n' ' ')"
}
# click WINDOW X Y [BUTTON]: clicks that point of the window, with the left button unless told.
click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }
# answer WINDOW [KEY]: gives that window the keyboard and presses the key, Return unless told. On a busy machine the
# main window may take the focus back after its message opened, and a key sent to whatever has it would go astray.
answer() { xdotool windowfocus --sync "$1" key "${2:-Return}"; }
# type_into WINDOW X Y TEXT: clicks that field of the window, gives the window the keyboard and types TEXT over what
# the field held.
type_into() {
  click "$1" "$2" "$3"
  xdotool windowfocus --sync "$1" key ctrl+a type "$4"
}
# icon_sum MESSAGE: a checksum of where the program's progress message shows its icon, of a message that is drawn;
# empty while it is not. A message that has just come up, before the program draws it, shows what lies beneath it: so
# the margins around the icon must be the message's own plain background first.
icon_sum() {
  local picture=$OLVEX_HOME/message.ppm box
  picture_pnm "$1" >"$picture" 2>/dev/null || return 0
  for box in "0 0 64 16" "0 48 64 16" "0 16 16 32" "48 16 16 32"; do
    pamcut $box "$picture" 2>/dev/null | ppmhist -noheader 2>/dev/null | awk '{ print $1, $2, $3 }'
  done | sort -u | awk 'END { exit NR != 1 }' || return 0
  pamcut 16 16 32 32 "$picture" 2>/dev/null | tee "$OLVEX_HOME/icon.ppm" | md5sum
}
# outcome_shown MESSAGE [BEFORE]: the progress message shows an outcome, whose icon is coloured, where the running text
# has none; with BEFORE, an icon_sum taken at an earlier outcome, an icon other than that one.
outcome_shown() {
  local sum
  sum=$(icon_sum "$1")
  [[ -n $sum && $sum != "${2:-}" ]] || return 1
  ppmhist -noheader "$OLVEX_HOME/icon.ppm" 2>/dev/null | awk '
    { max = $1; min = $1; for (i = 2; i <= 3; i++) { if ($i > max) max = $i; if ($i < min) min = $i } }
    max - min > 60 { coloured += $5 }
    END { exit coloured < 20 }'
}

# icon_colour WINDOW: which icon that alert or message shows in its top left corner, by its colour: red for the stop
# sign, yellow for the caution and blue for the note; nothing when none of them has twenty pixels of its own there, as
# while the window is not drawn yet or has gone.
icon_colour() {
  { picture_pnm "$1" | pamcut 0 0 80 80 | python3 "$display_support/picture_pixels.py" icon; } 2>/dev/null
}

# hold_data_source HOLDER: HOLDER opens the office scanner's data source beside the simulator and keeps it until
# release_data_source; its pid is in `held`, and what it said once it held the source in `answer`. The program under
# test closes the source a moment after the last call that a test sees it make, and a holder that comes meanwhile is
# refused: so the holder is started again until the source is free, for half a minute at most. The holder and the
# simulator start under the sanitizers, which a loaded machine takes a while for: `holder_start` seconds at most.
holder_start=120
hold_data_source() {
  local holding_program=$1
  wait_for 'try_hold "$holding_program"' 30 || fail "the data source did not come free for the holder"
}
# try_hold HOLDER: holds the data source, as hold_data_source does, when it is free now; true then. A holder that has
# not answered in time may still take the source later, and holds it until its input ends: so that ends first.
try_hold() {
  answer=
  coproc HOLD { "$root/bin/olvex-sim" --model office -- "$1" "Sim Office"; }
  held=$HOLD_PID
  read -r -t "$holder_start" answer <&"${HOLD[0]}" || true
  [[ $answer == held ]] && return 0
  # The shell drops the names of a holder's pipes once it has ended.
  [[ -z ${HOLD[1]:-} ]] || eval "exec ${HOLD[1]}>&-"
  wait "$held" || true
  held=
  return 1
}
release_data_source() {
  eval "exec ${HOLD[1]}>&-"
  wait "$held" || true
  held=
}
