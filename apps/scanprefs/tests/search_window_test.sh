#!/usr/bin/env bash
# The window's network search and an address found by its MAC, in a network namespace of its own (unshare -Urn) with
# a veth pair to a second one, where simulated scanners of the second protocol stand: one on IPv4 that also answers
# on a link-local IPv6 address, one on another link-local address, and one that is silent at first. Under Xvfb:
# 1. The search at start refreshes the rows found by their MAC: an answer of another IP version is dropped, and a
#    silent scanner's row says "not found" at the time-out and keeps its stored address.
# 2. Adding: the dialog's search finds the link-local scanner, and its pick is stored with its scope; a name that an
#    entry has asks first (with a beep), No keeps the dialog, Yes replaces that entry.
# 3. With every scanner answering the search ends as soon as each row has an address, long before its time-out.
# 4. A MAC entry whose scanner has moved is searched for by the test, which stores the address it found.
# Screenshots are kept in $SCANPREFS_SHOTS when that is set.
set -euo pipefail
source "$(dirname "$0")/../../../tests/support/display.sh"
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/installation.sh"
need_tools Xvfb xdotool xwd xwdtopnm pnmtopng xkbevd
logs=("$OLVEX_HOME/scanprefs.log")
probe=$1
shots=${SCANPREFS_SHOTS:-$OLVEX_HOME/shots}
mkdir -p "$shots"
sim=$OLVEX_STAGE/bin/olvex-sim

ip link set lo up
unshare -n sleep 600 &
holder=$!
owned+=($holder)
declare -A servers=()
on_exit() {
  local name
  for name in "${!servers[@]}"; do end_child "${servers[$name]}"; done
}
# A reading of its namespace can fail while it execs; an empty one is no answer. The name of this one is quoted, as
# unquoted it would be a pattern in which "[4026...]" stands for one digit, and match no name at all.
wait_for 'there=$(readlink /proc/$holder/ns/net) && [[ -n $there && $there != "$(readlink /proc/self/ns/net)" ]]' 10 ||
  fail "no second namespace"
there=(nsenter -t "$holder" -n)
ip link add name va type veth peer name vb netns "$holder" || fail "no veth pair"
ip link set va addrgenmode none
ip addr add 192.0.2.1/24 brd + dev va
ip addr add fe80::a/64 dev va nodad
ip link set va up
"${there[@]}" ip link set vb addrgenmode none
for address in 192.0.2.2/24 192.0.2.3/24 192.0.2.4/24; do "${there[@]}" ip addr add $address brd + dev vb; done
for address in fe80::b/64 fe80::c/64; do "${there[@]}" ip addr add $address dev vb nodad; done
"${there[@]}" ip link set vb up
"${there[@]}" ip link set lo up
await_links va && await_links -n "$holder" vb lo || fail "the veth pair did not come up"

# An installation of its own, with the one data source.
scanprefs_installation "Sim Nexthop IS"

# serve NAME OPTIONS...: a scanner in the second namespace, until stop NAME.
serve() {
  local name=$1
  shift
  rm -f "$OLVEX_HOME/ready-$name"
  "${there[@]}" "$sim" --model network-is "$@" -- sh -c "touch '$OLVEX_HOME/ready-$name'; exec sleep 600" \
    >"$OLVEX_HOME/sim-$name.log" 2>&1 &
  servers[$name]=$!
  # A minute of real time, not a count of looks: under the thread checker on a busy machine the simulator took more
  # than the five seconds that 250 looks were meant to be.
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    [[ -e $OLVEX_HOME/ready-$name ]] && return 0
    running_child "${servers[$name]}" || fail "the scanner $name did not start"
    sleep 0.02
  done
  fail "the scanner $name did not start in time"
}
stop() {
  end_child "${servers[$1]}"
  wait "${servers[$1]}" 2>/dev/null || true
  unset "servers[$1]"
}

display_start 1024x768
bells_start

count() { windows "$1" | wc -l; }
# message: the program's window over its main window, such as a question or a test's message.
message() { windows ScanPrefsTool | grep -vx "$w" | tail -1; }
start() {
  env "$@" "$program_file" >"$OLVEX_HOME/scanprefs.log" 2>&1 &
  program=$!
  # The program starts under the sanitizers, which on a loaded machine took more than half of 20 s.
  wait_for '[[ -n $(windows ScanPrefsTool) ]]' 120 || fail "the window did not open"
  w=$(windows ScanPrefsTool | head -1)
  sleep 0.5
}
ended() { ! running_child "$program"; }
# OK saves; it answers only once no search runs, and the window goes then: `closed` is when, in SECONDS. The program
# ends after that, which a sanitizer build, checking for leaks as it exits, takes a loaded machine several seconds for;
# a click on the window that is gone by then would fail, and end the script with the display's "BadWindow".
ok() {
  local i
  for ((i = 0; i < ${1:-10} * 5; i++)); do
    click "$w" 448 443 2>/dev/null || true
    sleep 0.2
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || break
  done
  closed=$SECONDS
  ! xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || fail "OK did not answer within ${1:-10} s"
  wait_for ended 60 || fail "the program did not end once its window had gone"
  wait "$program" || fail "the program ended with $?"
  program=
}
list() { "$probe" list "Sim Nexthop IS"; }

# The silent scanner's entry, the moving scanner's, and a typed one, in that order from the bottom.
"$program_file" '-OVPC:"Sim Nexthop IS",MAC:02004F4C5604' || [[ $? == 1 ]] || fail "no entry for the silent scanner"
# The first is registered in lower case, as a device list may write it: the search still finds its scanner.
"$program_file" '-OVPC:"Sim Nexthop IS",MAC:02:00:4f:4c:56:02' || [[ $? == 1 ]] || fail "no entry for the first scanner"
"$program_file" '-OVPC:"Sim Nexthop IS",IP:C0000207' || [[ $? == 1 ]] || fail "no typed entry"

serve first --listen 192.0.2.2 --mac 02004F4C5602
serve first-v6 --listen '[fe80::b%vb]' --mac 02004F4C5602
serve link --listen '[fe80::c%vb]' --mac 02004F4C5603
serve silent --listen 192.0.2.3 --mac 02004F4C5604 --fault silent

# 1. The search at start ends by its time-out (3 s at this speed).
start OLVEX_CLOCK_SPEED=10
sleep 5
shot search-timed-out "$w"

# 2. Only the link-local scanner answers the add dialog's search.
stop first
stop first-v6
click "$w" 454 127
wait_for '[[ -n $(windows "Add a Network Scanner") ]]' 10 || fail "no add dialog"
d=$(windows "Add a Network Scanner")
sleep 3
shot add-searching "$d"
click "$d" 100 48
xdotool mousemove --window "$d" 220 262 click --repeat 3 1
xdotool windowfocus --sync "$d" type "Network Scanner 3"
shot add-found "$d"
before=$(beeps)
answer "$d"
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no question before replacing an entry"
question=$(message)
shot replace "$question"
(($(beeps) > before)) || fail "the question came without a beep"
answer "$question" Escape
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the question stayed"
[[ -n $(windows "Add a Network Scanner") ]] || fail "No closed the add dialog"
answer "$d"
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no question the second time"
answer "$(message)"
wait_for '[[ -z $(windows "Add a Network Scanner") ]]' 10 || fail "Yes left the add dialog"
sleep 0.5
shot added "$w"
ok
expected="Network Scanner 3|fe80::c%va|02004F4C5603|1
Network Scanner 2|192.0.2.2|02004F4C5602|1
Network Scanner 1|127.0.0.1|02004F4C5604|1"
[[ $(list) == "$expected" ]] || fail "after the first run the list is: $(list)"

# 3. Every scanner answers: the search ends at once, though its time-out is 30 s.
stop silent
serve answering --listen 192.0.2.3 --mac 02004F4C5604
serve first --listen 192.0.2.2 --mac 02004F4C5602
serve first-v6 --listen '[fe80::b%vb]' --mac 02004F4C5602
start
# From the window's showing to its going: the program's own start, slow on a loaded machine, is not the search's.
shown=$SECONDS
sleep 1
shot search-ended "$w"
ok 8
((closed - shown < 15)) || fail "the search took $((closed - shown)) s"
expected="Network Scanner 3|fe80::c%va|02004F4C5603|1
Network Scanner 2|192.0.2.2|02004F4C5602|1
Network Scanner 1|192.0.2.3|02004F4C5604|1"
[[ $(list) == "$expected" ]] || fail "after the second run the list is: $(list)"

# 4. The first scanner has moved, and is not there while the window searches; its test finds it.
stop first
stop first-v6
start OLVEX_CLOCK_SPEED=10
sleep 5
shot moved-not-found "$w"
serve moved --listen 192.0.2.4 --mac 02004F4C5602
click "$w" 60 161
click "$w" 100 395
wait_for '[[ $(count ScanPrefsTool) == 2 ]]' 10 || fail "no test message"
test_message=$(message)
wait_for 'outcome_shown "$test_message"' 30 || fail "no outcome of the test"
shot mac-test "$test_message"
answer "$test_message"
wait_for '[[ $(count ScanPrefsTool) == 1 ]]' 10 || fail "the test message stayed"
ok
[[ $(list) == *"Network Scanner 2|192.0.2.4|02004F4C5602|1"* ]] || fail "the test did not store the address found: $(list)"
echo passed
