# shellcheck shell=bash
# copy_installation FROM TO: a copy at TO, which must not exist yet, of the installation that the build laid at FROM.
# What programs write into an installation while they run (its caches, the machine's preferences, the drafts of files
# being saved) stays behind: tests beside this one write and remove those at any moment, and a copy that took them
# along would answer from another test's cache, or fail on a file that went while it was being read.
copy_installation() {
  mkdir "$2" || return
  tar -C "$1" -cf - --exclude=./Library/Caches --exclude=./Library/Preferences --exclude='.olvex-draft-*' . |
    tar -C "$2" -xpf -
  local -a status=("${PIPESTATUS[@]}")
  ((status[0] == 0 && status[1] == 0))
}
