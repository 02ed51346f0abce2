# why_failed LOG FAILED [CONSOLE]: for each of the first eight cases that the list FAILED names, the line of its output
# in LOG that tells most of why it failed: the first that reports a failure or an error (with the next four, where
# they hold the failed check and its values), or else its last line that is not one of the runner's rules of dashes. A
# case that printed nothing at all is told so. LOG, FAILED and CONSOLE are the test runner's full log, its list of
# failed cases and what it showed on the console. The full log says of a case that timed out or crashed only that it
# failed, and such a case is often ended before it could say so itself: the verdict on the console, as "Timeout" or
# "Exception: SegFault", then stands beside its time.
why_failed() {
  [[ -f $1 ]] || return 0
  local console=${3:-}
  [[ -n $console && -f $console ]] || console=/dev/null
  awk -v console="$console" -v names="$(cut -d: -f2- "$2" | head -n 8)" 'BEGIN { split(names, list, "\n"); for (i in list) wanted[list[i]] = 1 }
    FILENAME == console {
      # "3/7 Test #3: name .....***Timeout   3.01 sec"
      if (match($0, /Test +#[0-9]+: [^ ]+ [.]* *[*][*][*]/)) {
        verdict = substr($0, RSTART + RLENGTH)
        sub(/ +[0-9.]+ sec.*$/, "", verdict)
        split(substr($0, RSTART, RLENGTH), parts, " ")
        for (i in parts) if (parts[i] ~ /^#[0-9]+:$/) case_name = parts[i + 1]
        if (verdict != "Failed") verdicts[case_name] = verdict
      }
      next
    }
    $2 == "Testing:" { name = $3; inside = 0; told = last = ""; ended = more = 0; next }
    $0 == "Output:" && name in wanted { inside = 1; next }
    $0 == "<end of output>" && inside { inside = 0; ended = 1; next }
    /^Test time = / && ended {
      ended = 0
      if (told == "") told = last != "" ? last : "(it printed nothing)"
      printf "%s (%s s%s): %s\n", name, $4, name in verdicts ? ", " verdicts[name] : "", substr(told, 1, 480)
      next
    }
    inside && NF && $0 !~ /^-+$/ {
      last = $0
      if (more) { told = told " " $0; more-- }
      else if (told == "" && $0 ~ /FAIL|Failure|[Ee]rror|Timeout|timed out|Sanitizer|Assertion|Aborted/) {
        told = $0
        more = $0 ~ /Failure$/ ? 4 : 0
      }
    }' "$console" "$1"
}
