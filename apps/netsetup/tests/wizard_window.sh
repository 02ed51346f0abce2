# The installed wizard on the test's display, sourced after tests/support/display.sh with `install` naming the
# installation whose wizard runs.
app="$install/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"

# start_wizard [SPEED [LANGUAGE]]: the wizard, its clock SPEED times as fast as the devices' (at its own speed without
# one), in English unless told otherwise, until its window is up and has the focus; `program` is its id and `wizard`
# its window, found by the program rather than by a title that the language changes.
start_wizard() {
  env ${1:+OLVEX_CLOCK_SPEED=$1} LD_LIBRARY_PATH="$install/lib" LANGUAGE="${2:-en}" \
    "$app/Contents/Linux/NetSetupWizard" 2>"$OLVEX_HOME/errors" &
  program=$!
  wait_for '(($(shown) > 0))' 20 || fail "no wizard window"
  wizard=$(timeout 10 xdotool search --onlyvisible --pid "$program" | head -1)
  xdotool windowfocus --sync "$wizard"
  sleep 1
}

# shown: how many windows of the program show.
shown() { timeout 10 xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l; }
# sheet: the program's window that shows now besides the wizard's.
sheet() { timeout 10 xdotool search --onlyvisible --pid "$program" | grep -vx "$wizard" | tail -1; }
