#!/usr/bin/env bash
# The service views at a real display: the registration view of the narrow layout finished by its own button, and a
# wide chain in preview mode (Control and Option held while the framework starts) through the portal offer, the
# reminder and the registration page, whose Register opens the maker's home page in the browser.
# Screenshots of each view go to $SERVICEKIT_SHOTS when that is set.
set -euo pipefail
host=$1
source "$(dirname "$0")/../../../tests/support/display.sh"
need_tools Xvfb xdotool xwd xwdtopnm
shots=${SERVICEKIT_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"
display_start 1024x768

# The browser writes down what it is asked to open.
mkdir -p "$OLVEX_HOME/opener"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"$0.seen"\n' >"$OLVEX_HOME/opener/xdg-open"
chmod +x "$OLVEX_HOME/opener/xdg-open"
export PATH=$OLVEX_HOME/opener:$PATH
seen=$OLVEX_HOME/opener/xdg-open.seen

shot() { xwd -silent -id "$win" | xwdtopnm 2>/dev/null >"$shots/$1.ppm"; }
# click X Y: inside the host's window.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.5; }

start() {
  out=$OLVEX_HOME/host.out
  "$host" "$@" >"$out" 2>&1 &
  program=$!
  logs=("$out")
  wait_for '[[ -n $(window "Service Host") ]]' 20 || fail "no host window"
  win=$(window "Service Host")
  wait_for 'grep -q "^status" "$out"' 20 || fail "no status"
  sleep 0.5
}

# The narrow layout: the view's own Finish, bottom right of the 700x440 container at (10, 10).
start FY11 o-Reg
grep -q '^status 0$' "$out" || fail "the framework's status"
shot registration-narrow
click 650 421
wait_for 'grep -q finished "$out"' 10 || fail "Finish did not end the chain"
wait "$program" || fail "the host failed"
program=

# The wide layout in preview mode.
xdotool keydown ctrl+alt
start FY12 MXP_MEC
xdotool keyup ctrl+alt
# Offline, only preview mode shows the portal offer.
shot portal-wide
click 44 386    # "Do not install it"
click 552 473   # the host's Next, enabled by the view
shot reminder-wide
click 44 248    # "Do not install it"
click 552 473
shot registration-wide
click 360 234   # Register Online
wait_for '[[ -s $seen ]]' 10 || fail "Register opened nothing"
[[ $(cat "$seen") == "https://www.olvex.example/" ]] || fail "Register opened $(cat "$seen")"
click 656 473   # the host's Finish
wait_for 'grep -q finished "$out"' 10 || fail "Finish did not end the chain"
echo "passed"
