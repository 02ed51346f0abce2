#!/usr/bin/env bash
# The reason line that the run of every check prints for each failed case, taken from what the test runner itself
# wrote of a small project of failing cases: a script stopped by a silent command or by fail(), one that the runner
# ended for its time, one that crashed, and a test program with a failed check and one that crashed in a case.
set -euo pipefail
support=$(cd "$(dirname "$0")/.." && pwd)
source "$support/why_failed.sh"
project=$OLVEX_HOME/project
mkdir -p "$project"

script() {
  {
    echo 'set -euo pipefail'
    echo "source '$support/display.sh'"
    cat
  } >"$project/$1.sh"
}
script silent <<'X'
echo starting
grep -q nothing /dev/null
echo done
X
script stopped <<'X'
echo starting
fail "the window did not open"
X
script slow <<'X'
echo "waiting for the window"
echo "---------------------"
sleep 60
X
script crashed <<'X'
echo starting
bash -c 'kill -SEGV $$'
X
cat >"$project/checks.sh" <<'X'
cat <<'Y'
[ RUN      ] Suite.Check
/src/a_test.cpp:12: Failure
Expected equality of these values:
  count
    Which is: 1
  2
[  FAILED  ] Suite.Check (0 ms)
[----------] 1 test from Suite (0 ms total)
Y
exit 1
X
cat >"$project/aborted.sh" <<'X'
echo '[ RUN      ] Suite.Crash'
kill -SEGV $$
X
cat >"$project/CMakeLists.txt" <<X
cmake_minimum_required(VERSION 3.20)
project(reasons NONE)
enable_testing()
foreach(name silent stopped slow crashed checks aborted)
  add_test(NAME \${name} COMMAND bash "$project/\${name}.sh")
endforeach()
set_tests_properties(slow PROPERTIES TIMEOUT 2)
X
cmake -S "$project" -B "$project/build" >/dev/null
temporary=$project/build/Testing/Temporary
(cd "$project/build" && ! ctest --parallel 6 --output-log "$temporary/Console.log" >/dev/null 2>&1)

told=$(why_failed "$temporary/LastTest.log" "$temporary/LastTestsFailed.log" "$temporary/Console.log")
status=0
expect() {
  grep -qE "^$1 \([0-9.]+ s$2\): $3" <<<"$told" || { echo "FAILED: no line for $1 of the form: $2: $3" >&2 && status=1; }
}
expect silent '' 'FAILED: the script stopped at line 4 of silent.sh, status 1: grep -q nothing /dev/null$'
expect stopped '' 'FAILED: the window did not open$'
expect slow ', Timeout' 'waiting for the window$'
expect crashed '' 'FAILED: the script stopped at line 4 of crashed.sh, status 139: '
expect checks '' '/src/a_test.cpp:12: Failure Expected equality of these values: +count +Which is: 1 +2$'
expect aborted ', Exception: SegFault' '\[ RUN      \] Suite.Crash$'
((status == 0)) || { echo "$told" >&2 && exit 1; }
# Without the console's copy, as before it was kept, each case is still told by its output.
told=$(why_failed "$temporary/LastTest.log" "$temporary/LastTestsFailed.log")
expect slow '' 'waiting for the window$'
((status == 0)) || { echo "$told" >&2 && exit 1; }
