# Writes the autostart entry of UpdateAgent for an installation at PREFIX (into DESTDIR, when set): the desktop
# session starts the agent at each login. Run by `cmake --install`, and by the tests for a copy of the installation.
if(NOT PREFIX)
  message(FATAL_ERROR "PREFIX is not set")
endif()
set(agent "${PREFIX}/Applications/Olvex Software/UpdateCenter.app/Contents/Resources/UpdateAgent.app/Contents/Linux/UpdateAgent")
# A quoted argument of Exec: \ " ` $ are escaped in the argument, and each backslash once more in the entry's text.
string(REPLACE "\\" "\\\\" quoted "${agent}")
foreach(character "\"" "`" "$")
  string(REPLACE "${character}" "\\${character}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(WRITE "$ENV{DESTDIR}${PREFIX}/etc/xdg/autostart/com.olvex.UpdateAgent.desktop"
"[Desktop Entry]
Type=Application
Name=Olvex Update Agent
Comment=Looks for updates of the Olvex printer and scanner software once a month
Exec=\"${quoted}\"
NoDisplay=true
Terminal=false
X-GNOME-Autostart-enabled=true
")
