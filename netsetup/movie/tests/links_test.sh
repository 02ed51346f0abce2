#!/bin/sh
# SetupMovie links the widgets but nothing of the media libraries; its player plug-in links those.
#   links_test.sh CONTENTS
set -eu
needs() { readelf -d "$1" | grep NEEDED; }
bundle=$(needs "$1/Linux/SetupMovie.so")
player=$(needs "$1/PlugIns/SetupMoviePlayer.bundle/Contents/Linux/SetupMoviePlayer.so")
case $bundle in *Qt6Widgets*) ;; *) echo "SetupMovie does not link the widgets" >&2; exit 1 ;; esac
case $bundle in *Multimedia*) echo "SetupMovie links the media libraries itself" >&2; exit 1 ;; esac
case $player in *Qt6Multimedia*) ;; *) echo "the player does not link Qt Multimedia" >&2; exit 1 ;; esac
