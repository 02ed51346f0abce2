# A private cupsd on a UNIX socket with two of the maker's queues, Inkjet ("OLVEX Sample Printer") and Laser
# ("OLVEX Sample Laser"), for a test script that sources tests/support/display.sh first. Exports CUPS_SERVER.
# Queues of other device schemes (usb, socket) may be added when `cups_schemes` names them before this is sourced:
# each gets a backend of our own that prints nothing, beside the system's filters. The PPDs' "FileVersion" is 1.0
# unless `cups_inkjet_version` or `cups_laser_version` names another; `cups_utility` gives the Inkjet queue an
# "APPrinterUtilityPath"; `cups_foreign=1` adds a queue of another maker, Foreign ("Elsewhere Page 9");
# `cups_sim_printer=1` adds SimInkjet ("OLVEX Sim Printer"), the queue of the simulated printer on USB.
cups=$OLVEX_HOME/cups
mkdir -p "$cups"/{conf,cache,log,spool,run,ppd}
server_bin=/usr/lib/cups
[[ ${cups_sim_printer:-} != 1 || " ${cups_schemes:-} " == *" usb "* ]] || cups_schemes="${cups_schemes:-} usb"
if [[ -n ${cups_schemes:-} ]]; then
  server_bin=$cups/bin
  mkdir -p "$server_bin/backend"
  for entry in /usr/lib/cups/*; do [[ $(basename "$entry") == backend ]] || ln -s "$entry" "$server_bin/"; done
  ln -s /usr/lib/cups/backend/* "$server_bin/backend/" 2>/dev/null || true
  for scheme in $cups_schemes; do
    rm -f "$server_bin/backend/$scheme"
    printf '#!/bin/sh\nexit 0\n' >"$server_bin/backend/$scheme"
    chmod 0700 "$server_bin/backend/$scheme"
  done
fi
cat >"$cups/conf/cupsd.conf" <<CONF
Listen $cups/run/cups.sock
LogLevel warn
WebInterface No
Browsing Off
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$cups/conf/cups-files.conf" <<CONF
ServerRoot $cups/conf
CacheDir $cups/cache
DataDir /usr/share/cups
RequestRoot $cups/spool
TempDir $cups/spool
ServerBin $server_bin
StateDir $cups/run
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
Sandboxing Relaxed
FileDevice Yes
CONF
cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" &
owned+=($!)
export CUPS_SERVER=$cups/run/cups.sock
# The socket's file is there from the moment cupsd binds it, a moment before it listens, and a loaded machine can
# stretch that moment: a request sent then is refused. The scheduler is ready once it answers one.
wait_for 'lpstat -r 2>/dev/null | grep -q "is running"' 30 ||
  fail "cupsd did not start: $(tail -5 "$cups/log/error_log" 2>/dev/null)"
# queue NAME OPTION...: adds that queue, or fails saying what lpadmin answered last. A cupsd that a loaded machine
# keeps waiting may refuse or miss a request that it takes a moment later, so it is asked again for a while.
queue() {
  local answer queue_options=("$@")
  wait_for 'answer=$(lpadmin -p "${queue_options[@]}" 2>&1)' 30 || fail "the queue $1 could not be added: $answer"
}
ppd() {
  local version=${4:-1.0} maker=${5:-Olvex} model="OLVEX $1"
  [[ $maker == Olvex ]] || model="$1"
  cat <<PPD
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "$version"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "X.PPD"
*Manufacturer: "$maker"
*Product: "($model)"
*ModelName: "$model"
*ShortNickName: "$model"
*NickName: "$model${6:+ $6}"
*PSVersion: "(3010.000) 0"
*OLIJ1284DeviceID: "MFG:${maker^^};CMD:$2;MDL:$1;RID:$3;"
*OLIJMarket: "WW"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: ""
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD
}
ppd "Sample Printer" ESCPL2 1A "${cups_inkjet_version:-}" >"$cups/ppd/inkjet.ppd"
if [[ -n ${cups_utility:-} ]]; then printf '*APPrinterUtilityPath: "%s"\n' "$cups_utility" >>"$cups/ppd/inkjet.ppd"; fi
ppd "Sample Laser" POSTSCRIPT 2B "${cups_laser_version:-}" >"$cups/ppd/laser.ppd"
queue Inkjet -E -v file:///dev/null -P "$cups/ppd/inkjet.ppd"
queue Laser -E -v file:///dev/null -P "$cups/ppd/laser.ppd"
if [[ ${cups_foreign:-} == 1 ]]; then
  ppd "Elsewhere Page 9" PCL 9Z 1.0 Elsewhere "(recommended)" >"$cups/ppd/foreign.ppd"
  queue Foreign -E -v file:///dev/null -P "$cups/ppd/foreign.ppd"
fi
if [[ ${cups_sim_printer:-} == 1 ]]; then
  ppd "Sim Printer" ESCPL2 1A >"$cups/ppd/sim.ppd"
  queue SimInkjet -E -v "usb://OLVEX/Sim%20Printer" -P "$cups/ppd/sim.ppd"
fi
