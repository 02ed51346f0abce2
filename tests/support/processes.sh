# Signalling what a test script started, by its process id. Ids come round again within minutes on a busy machine:
# once the shell has collected a child that ended, its number may go to any new process, another test's display
# among them. So an id is signalled only while /proc says it is still a running child of this shell, and a child's
# own children only through it, while they are still its children. A collected number comes back only after the
# kernel has handed out the others, which takes far longer than the moment between the look and the signal.

# process_of PID: reads the state letter and the parent of process PID into `process_state` and `process_parent`;
# fails when there is no such process.
process_of() {
  local line fields
  [[ ${1:-} =~ ^[1-9][0-9]*$ ]] && { read -r line </proc/"$1"/stat; } 2>/dev/null || return 1
  # The name in brackets may hold spaces and brackets of its own; the fields after the last bracket are plain.
  fields=${line##*) }
  process_state=${fields%% *}
  fields=${fields#* }
  process_parent=${fields%% *}
}

# child_of PARENT PID: PID is a process that PARENT started, and it has not ended.
child_of() { process_of "${2:-}" && [[ $process_parent == "$1" && $process_state != [ZX] ]]; }

# running_child PID: PID is a child of this shell, or of the subshell that asks, and it has not ended.
running_child() { child_of "$$" "${1:-}" || child_of "$BASHPID" "${1:-}"; }

# signal_child SIGNAL PID: sends SIGNAL to PID while it is a running child; fails when it is not.
signal_child() { running_child "${2:-}" && kill -s "$1" "$2" 2>/dev/null; }

# end_child PID...: ends each PID that is still a running child. Its own children go first, so that none outlives it
# and holds the test's output open; that is also how the program run by a wrapper such as olvex-sim ends.
end_child() {
  local pid kid
  for pid; do
    running_child "$pid" || continue
    for kid in $(pgrep -P "$pid"); do
      ! child_of "$pid" "$kid" || kill "$kid" 2>/dev/null || true
    done
    signal_child TERM "$pid" || true
  done
  return 0
}
