# A test's own links, for scripts run under `unshare -Urn`.

# await_links [-n PID] NAME...: returns once every link named is up and running, here or in the network namespace of
# the process PID, and fails, naming the first that is not, after 30 s of real time. `ip link set up` returns before
# the kernel's link watcher has taken a new link for running: until then a program that asks whether the machine is
# on a network finds none, and what is sent over the link is dropped without an error. The two ends of a pair are two
# links, each asked for in its own namespace. `ip` does not show the running flag itself, but the state that it
# follows: UP, or UNKNOWN for a link that reports no carrier of its own (loopback, a dummy).
await_links() {
  local in=() name line flags deadline=$((EPOCHSECONDS + 30))
  if [[ ${1:-} == -n ]]; then
    in=(nsenter -t "$2" -n)
    shift 2
  fi
  for name; do
    while :; do
      line=$("${in[@]}" ip -o link show dev "$name" 2>/dev/null) || line=
      if [[ $line =~ \<([^>]*)\>.*\ state\ (UP|UNKNOWN)\  ]]; then
        flags=",${BASH_REMATCH[1]},"
        [[ $flags == *,UP,* && $flags == *,LOWER_UP,* ]] && break
      fi
      if ((EPOCHSECONDS >= deadline)); then
        echo "the link $name was not running within 30 s of being set up: ${line:-not there}" >&2
        return 1
      fi
      sleep 0.05
    done
  done
}

# private_network_up [ADDRESS]: loopback, and a veth pair va/vb, so that the programs see a network interface other
# than loopback, which they ask for before they go to a server; returns once both ends run. An address given is put
# on va.
private_network_up() {
  ip link set lo up
  ip link add va type veth peer name vb
  [[ -z ${1:-} ]] || ip addr add "$1" dev va
  ip link set va up && ip link set vb up
  await_links lo va vb || {
    echo "the test's network did not come up" >&2
    return 1
  }
}
