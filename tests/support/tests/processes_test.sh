#!/usr/bin/env bash
# processes_test, under unshare -Urpf --mount-proc: in a namespace of processes of its own, where the test can hand
# the number of a child that it collected to a stranger, the helpers of processes.sh leave the stranger alone, and
# end a running child together with the children it started.
set -u
# The first process of the namespace adopts every orphan; the stranger must not be the test's child, so the test
# runs as the first process's child.
if (($$ == 1)); then
  "$0" "$@"
  exit
fi
source "$(dirname "$0")/../processes.sh"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# ended PID: PID has ended, whether or not its parent has collected it yet.
ended() { ! process_of "$1" || [[ $process_state == [ZX] ]]; }
# eventually TEST: TEST holds within ten seconds.
eventually() {
  local i
  for ((i = 0; i < 200; i++)); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

# A child that ended and was collected, whose number the kernel then gives to a process of another parent. The
# stranger is stopped, so that a signal sent to it stays pending where the test can see it.
sleep 0 &
gone=$!
wait "$gone"
! running_child "$gone" || fail "a collected child still counts as running"
(
  echo $((gone - 1)) >/proc/sys/kernel/ns_last_pid
  exec 1>&- 2>&-
  sleep 600 &
  kill -STOP $!
)
eventually 'process_of "$gone" && [[ $process_state == T ]]' && [[ $process_parent != "$$" ]] ||
  fail "the number $gone did not go to a stopped stranger"
! running_child "$gone" || fail "the stranger counts as a running child"
! signal_child TERM "$gone" || fail "signal_child said it signalled the stranger"
end_child "$gone"
[[ $(sed -n 's/^\(SigPnd\|ShdPnd\):\s*//p' /proc/"$gone"/status) != *[1-9a-f]* ]] || fail "the stranger was signalled"

# A running child, a wrapper of two programs, ends with them; the wrapper alone would leave them running.
rm -f kids
bash -c 'sleep 600 & sleep 600 & echo $(jobs -p) >kids; wait' 2>/dev/null &
wrapper=$!
eventually '[[ -s kids ]]' || fail "the wrapper did not start its programs"
read -ra kids <kids
running_child "$wrapper" || fail "the wrapper does not count as a running child"
! running_child "${kids[0]}" || fail "a grandchild counts as a child"
signal_child 0 "$wrapper" || fail "the wrapper could not be signalled"
end_child "$wrapper"
wait "$wrapper"
for kid in "${kids[@]}"; do
  eventually "ended $kid" || fail "the wrapper's program $kid outlived it"
done
! signal_child 0 "$wrapper" || fail "the collected wrapper was signalled"
echo ok
