# The person's browser, for a test script: an xdg-open first on PATH that writes down each address that it is asked
# to open, a line each, in the file `seen`, and opens nothing.
mkdir -p "$OLVEX_HOME/opener"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"$0.seen"\n' >"$OLVEX_HOME/opener/xdg-open"
chmod +x "$OLVEX_HOME/opener/xdg-open"
export PATH=$OLVEX_HOME/opener:$PATH
seen=$OLVEX_HOME/opener/xdg-open.seen
