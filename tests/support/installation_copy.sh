# shellcheck shell=bash
# copy_installation FROM TO: a copy at TO, which must not exist yet, of the installation that the build laid at FROM.
# What programs write into an installation while they run (its caches, the machine's preferences, the drafts of files
# being saved) stays behind: tests beside this one write and remove those at any moment, and a copy that took them
# along would answer from another test's cache, or fail on a file that went while it was being read. The folders
# that hold those change as they are read; the reader says so with status 1, which is no failure of the copy. A copy
# that failed all the same is made again, a few times; the last failure is told.
copy_installation() {
  mkdir "$2" || return
  local try
  local -a status
  for try in 1 2 3; do
    # Both statuses are taken from within, so that a script under `set -e -o pipefail` gets to look at them.
    status=($(
      tar -C "$1" -cf - --warning=no-file-changed --warning=no-file-removed \
        --exclude=./Library/Caches --exclude=./Library/Preferences --exclude='.olvex-draft-*' . |
        tar -C "$2" -xpf -
      echo "${PIPESTATUS[@]}"
    ))
    ((status[0] <= 1 && status[1] == 0)) && return 0
    rm -rf "$2" && mkdir "$2" || break
  done
  echo "FAILED: the installation at $1 could not be copied to $2: the reader ended with ${status[0]}, the writer with ${status[1]}" >&2
  return 1
}
