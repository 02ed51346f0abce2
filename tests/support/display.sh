# A private X display for a window test, and the steps that every such test takes. Source it, list the tools the
# test needs with need_tools, and call display_start. When the script exits, the display ends, and so does the
# program under test (its pid in `program`) and every pid the script adds to `owned`. fail() shows the files that
# the script lists in `logs`. processes.sh, sourced here, signals only the script's own running children.

# Where these helpers lie, for the ones that call a script beside them once the test has left its first folder.
display_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$display_support/processes.sh"

program=
owned=()
logs=()
# No accessibility bus: nothing here listens on one.
export QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1

# A command that fails outside a test of the script ends it through `set -e` without a word, and the test's output
# would then say nothing of where it stood. The trap keeps the last such command, with its line and status, and the
# script tells it as it ends. A failure that fail() reports ends with `exit`, which no ERR trap sees.
stopped_at=
set -E
trap 'stopped_at="line $LINENO of ${BASH_SOURCE[0]##*/}, status $?: $BASH_COMMAND"' ERR

end_owned() {
  local status=$?
  ((status == 0)) || [[ -z $stopped_at ]] || echo "FAILED: the script stopped at $stopped_at" >&2
  end_child ${program:+"$program"} "${owned[@]}"
  display_release "${display_claims[@]}"
  ! declare -F on_exit >/dev/null || on_exit
}
trap end_owned EXIT

need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: install the [test] packages" >&2 && exit 1; }
  done
}

fail() {
  echo "FAILED: $*" >&2
  ((${#logs[@]} == 0)) || cat "${logs[@]}" >&2 || true
  exit 1
}

# display_start [WIDTHxHEIGHT [OPTION...]]: starts Xvfb, 1280x1024 unless told otherwise and with any further options
# of the server given, and exports its DISPLAY. Every X server of a test is started here, so that each claims its number.
# Each test takes a display number of its own at random, well above the low ones, and claims it for the whole machine
# first, with the lock file that X servers keep for their number. A server told its number does not look at that file
# when it writes that number to -displayfd, and tests in network namespaces of their own each see only their own
# server's abstract socket: two tests of one number would each start, and then share by name the socket file, which a
# server removes when it ends, and the compiled keyboard map, which it writes again whenever its last client leaves,
# so that one test's clients hang or are refused on a display that the other test unsettled. A number whose lock or
# socket file is there, even a stale one, is left alone. The server does not reset when its last client leaves: a
# reset drops every connection that has not finished its greeting, and a test's own tools come and go while the
# program under test is still connecting, which on a busy machine then found "could not connect to display".
display_start() {
  local number display try pid lock
  for try in $(seq 1 20); do
    number=$((1000 + RANDOM % 30000))
    lock=/tmp/.X$number-lock
    [[ ! -e /tmp/.X11-unix/X$number ]] || continue
    (set -o noclobber && printf '%10d\n' $$ >"$lock") 2>/dev/null || continue
    exec 3<> <(:)
    Xvfb ":$number" -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset "${@:2}" \
      >"$OLVEX_HOME/xvfb.log" 2>&1 &
    pid=$!
    if read -r -t 20 display <&3; then
      exec 3<&-
      owned+=("$pid")
      display_claims+=("$pid:$lock")
      export DISPLAY=:$display
      return 0
    fi
    exec 3<&-
    end_child "$pid"
    display_release "$pid:$lock"
  done
  fail "Xvfb did not start"
}

# "${probed[@]}" COMMAND...: runs COMMAND with the markup probe loaded into it and into the programs that it starts
# (env execs COMMAND, so that $! is still its number): each records in $OLVEX_HOME/markup.log the widgets that showed
# the hostile name of platform/ui/testing/markup_probe.h, and those that drew it as markup. markup_check then fails on
# any of the latter, or when no widget showed the name.
probed=(env "MARKUP_PROBE_LOG=$OLVEX_HOME/markup.log"
  "LD_PRELOAD=${OLVEX_STAGE:-}/../probes/markup_probe.so${LD_PRELOAD:+:$LD_PRELOAD}")
[[ -z ${OLVEX_SANITIZE:-} ]] || probed+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
markup_check() {
  local log=$OLVEX_HOME/markup.log
  grep -q '^PROBE' "$log" 2>/dev/null || fail "the markup probe did not run"
  ! grep '^MARKUP' "$log" >&2 || fail "a window drew the hostile name as markup"
  grep -q '^SHOWN' "$log" || fail "no window showed the hostile name"
}

# display_manager: a window manager on the display, as a person's desktop has one: it frames and places the windows
# that the program does not place itself. It ends with the script.
display_manager() {
  openbox --sm-disable >"$OLVEX_HOME/openbox.log" 2>&1 &
  owned+=($!)
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 20 || fail "openbox did not start"
}
# left_of WINDOW, right_of WINDOW: where its own area begins and ends on the screen, its frame left out.
left_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $NF}'; }
right_of() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Width:/ {w = $NF} END {print x + w}'; }

# display_release SERVER:LOCK...: gives up each claim on a display's number once its server has ended, which removes
# its socket file as it goes, and so would take it from a server started on the number after it.
display_claims=()
display_release() {
  local claim i
  for claim; do
    for ((i = 0; i < 100; i++)); do
      running_child "${claim%%:*}" || break
      sleep 0.1
    done
    rm -f "${claim#*:}"
  done
}

# wait_for TEST SECONDS: polls every 0.2 s, SECONDS times five. That is the least it waits: a TEST that takes long
# itself, as a picture of the screen does on a busy machine, lengthens the wait, and never shortens it.
wait_for() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    eval "$1" && return 0
    sleep 0.2
  done
  return 1
}

# picture_pnm [WINDOW]: the screen, or that window, as a PNM picture on standard output. Qt's windows bring colormaps
# of their own, so xwd reads the screen window by window, and a window that closes meanwhile, as a program ends or a
# dialog goes, makes it fail with BadDrawable; on a busy machine that happened at the moment a test took its picture.
# The picture is then taken again, a few times at most, and the last error is shown.
picture_pnm() {
  local from=(-root) try dump=$OLVEX_HOME/picture.$BASHPID.xwd
  [[ -z ${1:-} ]] || from=(-id "$1")
  for ((try = 0; try < 5; try++)); do
    if xwd -silent "${from[@]}" -out "$dump" 2>"$dump.err"; then
      xwdtopnm <"$dump" 2>/dev/null && rm -f "$dump" "$dump.err" && return 0
      break
    fi
  done
  cat "$dump.err" >&2
  rm -f "$dump" "$dump.err"
  return 1
}
# shot NAME [WINDOW]: the screen, or that window, into $shots/NAME.ppm.
shot() { picture_pnm ${2:+"$2"} >"$shots/$1.ppm"; }
# picture_png FILE [WINDOW]: the screen, or that window, as a PNG file.
picture_png() { picture_pnm ${2:+"$2"} | pnmtopng >"$1" 2>/dev/null; }
# picture_still FILE [WINDOW]: waits, a minute at most, until the screen or that window is painted and holds still for
# a moment, and keeps that picture in FILE. A window that has not drawn yet shows no more than the two colours of the
# bare screen behind it.
picture_still() {
  local still_file=$1 still_window=${2:-}
  wait_for 'picture_png "$still_file" $still_window && sleep 0.2 && picture_png "$still_file.next" $still_window &&
    cmp -s "$still_file" "$still_file.next" &&
    (($({ pngtopnm "$still_file" | ppmhist -noheader; } 2>/dev/null | wc -l) > 2))' 60 ||
    return 1
  rm -f "$still_file.next"
}
# picture_changed FROM FILE [WINDOW]: waits, a minute at most, until the screen or that window shows something else
# than the picture in FROM, and keeps it in FILE once it holds still. What a program shows next tells that it is done
# with what it was asked before.
picture_changed() {
  local changed_from=$1 changed_file=$2 changed_window=${3:-}
  wait_for 'picture_png "$changed_file" $changed_window && ! cmp -s "$changed_from" "$changed_file"' 60 &&
    picture_still "$changed_file" "$changed_window"
}
# picture_drawn FILE LEFT TOP WIDTH HEIGHT: that part of the picture holds more than one colour, so something is drawn
# there.
picture_drawn() {
  (($({ pngtopnm "$1" | pnmcut -left "$2" -top "$3" -width "$4" -height "$5" | ppmhist -noheader; } 2>/dev/null |
    wc -l) > 1))
}
# picture_has_text FILE LEFT TOP WIDTH HEIGHT: that part of the PNG picture holds text, or other dark drawing: more
# than 20 of its pixels are dark. A picture that is cut short or smaller than that part holds none yet, quietly.
picture_has_text() {
  { pngtopnm "$1" | pnmcut -left "$2" -top "$3" -width "$4" -height "$5" |
    python3 "$display_support/picture_pixels.py" dark 20; } 2>/dev/null
}
# click_from_corner WINDOW DX DY: clicks the point that far left of and above the window's bottom right corner.
click_from_corner() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH - $2)) $((Y + HEIGHT - $3)) click 1
}

# keys_to WINDOW KEY...: gives that window the keyboard, then presses the keys. A window that has just come up may not
# have the keyboard yet, nor one that another window took it from, and keys sent to whatever has it would go astray.
keys_to() { xdotool windowfocus --sync "$1" key "${@:2}"; }

# windows TITLE: every visible window of that title; window TITLE: the newest of them.
# A search that the display does not answer gives up after ten seconds, so that a test says where it stood.
windows() { timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
window() { windows "$1" | tail -1; }

# bells_start: after display_start, writes down every beep of the display; beeps: how many there were so far.
bells_start() {
  printf 'Bell() shell "echo bell >>%s/bells"\n' "$OLVEX_HOME" >"$OLVEX_HOME/bells.cfg"
  xkbevd -cfg "$OLVEX_HOME/bells.cfg" >"$OLVEX_HOME/bells.log" 2>&1 &
  owned+=($!)
  sleep 0.2
}
beeps() { wc -l <"$OLVEX_HOME/bells" 2>/dev/null || echo 0; }
