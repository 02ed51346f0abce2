#!/usr/bin/env bash
# Runs each case of the navigator test in a process of its own, from a fresh copy of the installation, in a private
# network and mount namespace with loopback and a second interface up.
set -euo pipefail
program=$1
stage=$OLVEX_HOME/stage
if [[ ${FETCHKIT_INNER:-} != 1 ]]; then
  export FETCHKIT_INNER=1
  exec unshare -Urnm "$0" "$@"
fi
source "$(dirname "$0")/../../../tests/support/private_network.sh"
source "$(dirname "$0")/../../../tests/support/installation_copy.sh"
private_network_up
# fresh_stage: a copy of the installation as it was built, with the test program in it. The copy that the last case
# left is kept when nothing in it was written, made, removed, renamed or given another mode since it was made: the
# installation is a gigabyte under the address checker, and a copy for every case wrote many of them to the disk that
# the tests running beside this one share.
copied=$OLVEX_HOME/stage.copied
fresh_stage() {
  [[ ! -e $copied ]] || [[ -n $(find "$stage" -cnewer "$copied" -print -quit) ]] || return 0
  rm -rf "$stage" "$copied"
  copy_installation "$OLVEX_STAGE" "$stage"
  cp "$program" "$stage/bin/"
  touch "$copied"
}
fresh_stage
copy="$stage/bin/$(basename "$program")"
failed=0
for case in $("$copy" --gtest_list_tests | awk '/^[^ ]/{suite=$1} /^  /{print suite $1}'); do
  fresh_stage
  # The printer cases run with a simulated USB printer plugged in: plain, or in packet mode.
  device=()
  case $case in
    *UsbPrinter*) device=("$stage/bin/olvex-sim" --model printer --) ;;
    *PacketModePrinter*) device=("$stage/bin/olvex-sim" --model printer-d4 --) ;;
  esac
  if ! "${device[@]}" "$copy" --gtest_filter="$case" --gtest_brief=1; then
    echo "FAILED: $case" >&2
    failed=1
  fi
done
rm -rf "$stage"
exit $failed
