#!/usr/bin/env bash
# The installed program on a display of its own: started by hand (its own start options), it shows the wizard's
# window with the framework's title and texts, and the first page's buttons.
set -eu
stage=$1
source "$(dirname "$0")/../../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm
shots=${NETSETUP_SHOTS:-$OLVEX_HOME}
mkdir -p "$shots" "$OLVEX_HOME/tmp"
logs=("$OLVEX_HOME/errors")
display_start 1024x768

app="$stage/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"
LD_LIBRARY_PATH="$stage/lib" LANGUAGE=en "$app/Contents/Linux/NetSetupWizard" 2>"$OLVEX_HOME/errors" &
program=$!
wait_for '[[ -n $(window "Network Setup") ]]' 20 || fail "no wizard window"
wizard=$(window "Network Setup")
eval "$(xdotool getwindowgeometry --shell "$wizard")"
[[ $WIDTH -eq 780 && $HEIGHT -eq 560 ]] || fail "the window is ${WIDTH}x$HEIGHT"
sleep 1
shot program-window "$wizard"
kill -0 "$program" || fail "the program ended"
! grep -q "Unrecoverable" "$OLVEX_HOME/errors" || fail "the framework failed"
echo "PASS"
