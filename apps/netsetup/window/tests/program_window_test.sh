#!/usr/bin/env bash
# The installed program on a display of its own. Started by hand (its own start options), it shows the wizard's
# window with the framework's title and texts and the first page's buttons; Escape asks whether to quit, and the
# question's first button ends it. Started by the installer with an option it does not know, it says so in one alert
# and hands back -1. A copy with the translators' marker beside it walks its pages.
set -eu
stage=$1
source "$(dirname "$0")/../../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm
shots=${NETSETUP_SHOTS:-$OLVEX_HOME}
mkdir -p "$shots" "$OLVEX_HOME/tmp"
logs=("$OLVEX_HOME/errors")
display_start 1024x768

app="$stage/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"
installer_options="$OLVEX_HOME/tmp/olvextempBV.plist"
rm -f "$installer_options"
# The program's windows on the screen.
shown() { timeout 10 xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l; }
# Waits up to SECONDS for the program to end; its exit status in `status`.
ended() {
  wait_for '! running_child "$program"' "$1" || return 1
  status=0
  wait "$program" || status=$?
  program=
}

LD_LIBRARY_PATH="$stage/lib" LANGUAGE=en "$app/Contents/Linux/NetSetupWizard" 2>"$OLVEX_HOME/errors" &
program=$!
wait_for '[[ -n $(window "Network Setup") ]]' 20 || fail "no wizard window"
wizard=$(window "Network Setup")
eval "$(xdotool getwindowgeometry --shell "$wizard")"
[[ $WIDTH -eq 780 && $HEIGHT -eq 560 ]] || fail "the window is ${WIDTH}x$HEIGHT"
sleep 1
shot program-window "$wizard"
running_child "$program" || fail "the program ended"
! grep -q "Unrecoverable" "$OLVEX_HOME/errors" || fail "the framework failed"

keys_to "$wizard" Escape
wait_for '(($(shown) > 1))' 10 || fail "Escape did not ask whether to quit"
sleep 1  # drawn
question=$(timeout 10 xdotool search --onlyvisible --pid "$program" | grep -vx "$wizard" | tail -1)
shot quit-question "$question"
keys_to "$question" Return
ended 3 || fail "the question's first button did not end the program"
((status == 0)) || fail "the program ended with $status"

# The installer's options, with one that the program does not know.
cat >"$installer_options" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>Foo</key><string>Bar</string></dict></plist>
PLIST
LD_LIBRARY_PATH="$stage/lib" LANGUAGE=en "$app/Contents/Linux/NetSetupWizard" 2>"$OLVEX_HOME/errors" &
program=$!
wait_for '(($(shown) > 0))' 20 || fail "no start-up alert"
sleep 1  # drawn
alert=$(timeout 10 xdotool search --onlyvisible --pid "$program" | tail -1)
shot startup-alert "$alert"
[[ -z $(window "Network Setup") ]] || fail "the wizard's window opened after a failed start"
keys_to "$alert" Return
ended 3 || fail "the alert's button did not end the program"
grep -A1 "<key>ReturnCode</key>" "$installer_options" | grep -q "<string>-1</string>" || fail "no -1 handed back"
grep -q "<key>Foo</key>" "$installer_options" || fail "the installer's options were lost"

# With the marker beside a copy of the program, the translators' check walks every page once the window is up and
# says which translation it walked; every text of English and of each translation fits where it stands.
rm -f "$installer_options"
copy="$OLVEX_HOME/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"
mkdir -p "$(dirname "$copy")"
cp -a "$app" "$copy"
cat >"$copy/LocalizeCheck.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LOCALIZE_CHECK_FLAG</key><true/></dict></plist>
PLIST
# check_translation LANGUAGE LOCALE TITLE
check_translation() {
  LD_LIBRARY_PATH="$stage/lib" LANGUAGE=$1 "$copy/Contents/Linux/NetSetupWizard" 2>"$OLVEX_HOME/errors" &
  program=$!
  wait_for "grep -q '^### End Localize Check ($2) ###\$' '$OLVEX_HOME/errors'" 30 || fail "the check in $1 did not end"
  grep -q "^### Start Localize Check ($2) ###$" "$OLVEX_HOME/errors" || fail "the check in $1 did not start"
  # Between its two lines the check names each text that does not fit by its key; the program's other messages
  # have words.
  local misfits
  misfits=$(sed -n '/^### Start Localize Check/,/^### End Localize Check/p' "$OLVEX_HOME/errors" |
    grep -E '^[A-Za-z][A-Za-z0-9_]*$' || true)
  [[ -z $misfits ]] || fail "in $1 these texts do not fit:" $misfits
  # Found by the program, as a search by name does not match a title outside Latin-1.
  local title
  title=$(timeout 10 xdotool search --onlyvisible --pid "$program" | head -1 | xargs -r xdotool getwindowname)
  [[ $title == "$3" ]] || fail "the window did not stay open in $1: \"$title\""
  signal_child TERM "$program"
  ended 5 || fail "the check's program in $1 did not end"
}
check_translation en en_US "Network Setup"
check_translation de de_DE "Netzwerkeinrichtung"
check_translation ar ar_EG "إعداد الشبكة"
echo "PASS"
