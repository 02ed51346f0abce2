# What the fault tests share: the staged programs, a clock in milliseconds, and the ordinary scan after each case.
sim=$OLVEX_STAGE/bin/olvex-sim
scan=$OLVEX_STAGE/bin/olvex-scan
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"

now_ms() { date +%s%3N; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

source_of() {
  case $1 in
    office) echo "Sim Office" ;;
    network) echo "Sim Network" ;;
    network-is) echo "Sim Nexthop IS" ;;
    film) echo "Sim Film" ;;
    feeder) echo "Sim Feeder" ;;
  esac
}

# A small scan on a fresh simulator of the model, which must work.
ordinary_scan() {
  rm -f ordinary.png
  local feeder=()
  [[ $1 == feeder ]] && feeder=(--feeder)  # it has nothing else
  "$sim" --model "$1" -- "$scan" --source "$(source_of "$1")" "${feeder[@]}" --dpi 100 --area 0,0,1,1 \
    --output ordinary.png \
    2>ordinary.err || fail "$1: the ordinary scan after the case failed: $(cat ordinary.err)"
  [[ -s ordinary.png ]] || fail "$1: the ordinary scan wrote nothing"
  rm -f ordinary.png ordinary.err
}

# Nothing may stay behind but the files that the case names.
expect_no_drafts() {
  local left
  left=$(find . -maxdepth 1 -name '*.part' -printf '%f ')
  [[ -z $left ]] || fail "$1: left behind: $left"
}

# hold_at PROBE PATTERN: sets `hold` to the words that run a command with the write_hold probe loaded, so that it
# stops itself just before its first write to a file whose path matches PATTERN, and stays so until it is continued.
hold_at() {
  hold=(env "WRITE_HOLD_PATTERN=$2" "LD_PRELOAD=$1${LD_PRELOAD:+:$LD_PRELOAD}")
  # The probe is built without the sanitizer, and so comes before its runtime.
  [[ ${OLVEX_SANITIZE:-} != *address* ]] || hold+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
}

# await_hold RUNNER: waits until the olvex-scan that olvex-sim RUNNER runs has stopped itself there, and sets `held` to
# its number; a stopped program cannot end, so it may be signalled then. Fails when the runner ends first. A scan that
# neither comes there nor ends has hung, and any bound finds that: so it waits as long as the test's time allows, less
# a margin to say so and end the scan, since an address-checked scan of several large pages on a loaded machine took
# more than the two minutes that were allowed before.
await_hold() {
  local runner=$1 deadline=$((SECONDS + 120)) pid
  [[ ${OLVEX_TEST_TIMEOUT:-} =~ ^[0-9]+$ ]] && deadline=$((OLVEX_TEST_TIMEOUT - 40))
  held=""
  while ((SECONDS < deadline)) && running_child "$runner"; do
    for pid in $(pgrep -P "$runner" -x olvex-scan); do
      child_of "$runner" "$pid" && [[ $process_state == T ]] && { held=$pid; return 0; }
    done
    sleep 0.05
  done
  return 1
}

# The test runner ends a script that overruns its time without a word of why. Shortly before that, the script shows
# what it is still waiting for: each program that it has started and not collected, with the seconds that it has run.
report_before_time_out() {
  local limit=${OLVEX_TEST_TIMEOUT:-} script=$$
  [[ $limit =~ ^[0-9]+$ ]] && ((limit > 60)) || return 0
  (
    trap - EXIT
    local me=$BASHPID
    sleep $((limit - 20)) </dev/null >/dev/null 2>&1 &
    nap=$!
    trap 'kill "$nap"; exit 0' TERM
    wait "$nap" || exit 0
    echo "FAIL: the test's $limit s are nearly out after $((SECONDS)) s, and it still waits for:"
    ps -e -o pid=,ppid=,etimes=,args= | awk -v root="$script" -v skip="$me" '
      {
        pid = $1; parent = $2; took[pid] = $3
        $1 = $2 = $3 = ""
        sub(/^ +/, "")
        line[pid] = substr($0, 1, 400)
        kids[parent] = kids[parent] " " pid
      }
      function show(parent, depth,   n, kid, i) {
        n = split(kids[parent], kid, " ")
        for (i = 1; i <= n; i++) {
          if (kid[i] == skip) continue
          printf "%*s%s, %s s: %s\n", depth * 2, "", kid[i], took[kid[i]], line[kid[i]]
          show(kid[i], depth + 1)
        }
      }
      END { show(root, 1) }'
  ) &
  time_out_report=$!
  trap 'signal_child TERM "$time_out_report" || true' EXIT
}
report_before_time_out

finish() {
  ((failures == 0)) || { echo "$failures failures"; exit 1; }
  echo "all cases passed"
}
