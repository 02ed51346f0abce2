# shellcheck shell=bash
# copy_installation FROM TO: a copy at TO, which must not exist yet, of the installation that the build laid at FROM.
# What programs write into an installation while they run (its caches, the machine's preferences, the drafts of files
# being saved) stays behind: tests beside this one write and remove those at any moment, and a copy that took them
# along would answer from another test's cache, or fail on a file that went while it was being read. The folders
# that hold those change as they are read; the reader says so with status 1, which is no failure of the copy.
copy_installation() {
  mkdir "$2" || return
  tar -C "$1" -cf - --warning=no-file-changed --warning=no-file-removed \
    --exclude=./Library/Caches --exclude=./Library/Preferences --exclude='.olvex-draft-*' . |
    tar -C "$2" -xpf -
  local -a status=("${PIPESTATUS[@]}")
  ((status[0] <= 1 && status[1] == 0))
}
