# A test's own network, for a script run under `unshare -Urn`: loopback, and a veth pair va/vb so that the programs
# see a network interface other than loopback, which they ask for before they go to a server. The kernel reports the
# pair running a moment after it is set up; programs that look at once would take the machine to be offline, so
# private_network_up returns only then. An address given is put on va.
private_network_up() {
  local i
  ip link set lo up
  ip link add va type veth peer name vb
  [[ -z ${1:-} ]] || ip addr add "$1" dev va
  ip link set va up && ip link set vb up
  for ((i = 0; i < 50; i++)); do
    [[ $(ip -o link show va) == *"state UP"* ]] && return 0
    sleep 0.2
  done
  echo "the test's network did not come up" >&2
  return 1
}
