#!/usr/bin/env bash
# The program itself, with nobody at the screen (the run names Qt's offscreen platform): a start that cannot go on says
# why on standard error, and hands back -1 in the installer's start options. It runs from a copy of the installed bundle without the Wi-Fi control bundle, so
# that the start stops at its first check whatever else the installation holds.
set -eu
stage=$1
app="$stage/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"
copy="$OLVEX_HOME/Applications/Olvex Software/OlvexNet/NetSetupWizard.app"
mkdir -p "$(dirname "$copy")"
cp -a "$app" "$copy"
rm -rf "$copy/Contents/PlugIns/OVSF.bundle"
mkdir -p "$OLVEX_HOME/tmp"
cat > "$OLVEX_HOME/tmp/olvextempBV.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Mode</key><string>Easy</string><key>ModelName</key><string>Sim Scanner</string></dict></plist>
PLIST
status=0
LD_LIBRARY_PATH="$stage/lib" LANGUAGE=en QT_QPA_PLATFORM=offscreen timeout 20 "$copy/Contents/Linux/NetSetupWizard" 2> "$OLVEX_HOME/errors" || status=$?
cat "$OLVEX_HOME/errors"
fail() { echo "FAIL: $*"; exit 1; }
[[ $status -eq 0 ]] || fail "the program ended with $status"
grep -q "data files are missing or damaged" "$OLVEX_HOME/errors" || fail "no start-up alert on standard error"
grep -q "<key>ReturnCode</key>" "$OLVEX_HOME/tmp/olvextempBV.plist" || fail "no return code handed back"
grep -A1 "<key>ReturnCode</key>" "$OLVEX_HOME/tmp/olvextempBV.plist" | grep -q "<string>-1</string>" ||
  fail "the return code is not -1"
grep -q "<key>ModelName</key>" "$OLVEX_HOME/tmp/olvextempBV.plist" || fail "the installer's options were lost"
[[ ! -e "$OLVEX_HOME/Applications/Olvex Software/Sim Scanner.app" ]] || fail "a shortcut after a failed start"
echo "PASS"
