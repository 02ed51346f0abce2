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
    network-is) echo "Sim Network IS" ;;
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

finish() {
  ((failures == 0)) || { echo "$failures failures"; exit 1; }
  echo "all cases passed"
}
