# Runs at install time, so the Exec line names the launcher where this install puts it,
# also when the prefix is chosen only then (cmake --install --prefix).
#
# Expects VRX_DESKTOP_TEMPLATE, VRX_DESKTOP_OUTPUT, VRX_DESKTOP_BINDIR and
# VRX_DESKTOP_DATADIR (install-relative or absolute folders).

if(IS_ABSOLUTE "${VRX_DESKTOP_BINDIR}")
    set(bindir "${VRX_DESKTOP_BINDIR}")
else()
    set(bindir "${CMAKE_INSTALL_PREFIX}/${VRX_DESKTOP_BINDIR}")
endif()
if(IS_ABSOLUTE "${VRX_DESKTOP_DATADIR}")
    set(datadir "${VRX_DESKTOP_DATADIR}")
else()
    set(datadir "${CMAKE_INSTALL_PREFIX}/${VRX_DESKTOP_DATADIR}")
endif()

# The program is always quoted, so a prefix with blanks works. Inside the quotes a
# backslash goes before ", `, $ and \; the desktop file's string escaping then doubles
# every backslash, and a percent sign is doubled so it is no field code.
set(program "${bindir}/Launcher.exe")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "`" "\\`" program "${program}")
string(REPLACE "$" "\\$" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(VRX_DESKTOP_EXEC "\"${program}\"")

configure_file("${VRX_DESKTOP_TEMPLATE}" "${VRX_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${VRX_DESKTOP_OUTPUT}")
