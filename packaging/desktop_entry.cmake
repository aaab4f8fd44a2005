# Run by `cmake --install` (packaging/CMakeLists.txt): writes the menu entry for the prefix of
# this installation, naming the installed q9studio by its full path, and installs it. Set
# before: Q9_DESKTOP_ID, Q9_DESKTOP_TEMPLATE (the .desktop.in), Q9_DESKTOP_WORK (a folder of
# the build), Q9_BINDIR and Q9_APPLICATIONS_DIR (relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${Q9_BINDIR}/q9studio")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break: ${program}")
endif()

# Exec is a command line: a path with a character the desktop entry reserves is quoted, and in
# the quotes ", `, $ and \ are escaped; % is doubled anywhere (it starts a field code). Then,
# as in every string of the file, each backslash is written twice. TryExec is a plain string.
set(command "${program}")
if(command MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" command "${command}")
  string(REPLACE "\"" "\\\"" command "${command}")
  string(REPLACE "`" "\\`" command "${command}")
  string(REPLACE "$" "\\$" command "${command}")
  set(command "\"${command}\"")
endif()
string(REPLACE "%" "%%" command "${command}")
string(REPLACE "\\" "\\\\" Q9_EXEC "${command}")
string(REPLACE "\\" "\\\\" Q9_TRY_EXEC "${program}")

# A folder of this installation's own: installations into other prefixes may run at once.
string(MD5 installation "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${Q9_DESKTOP_WORK}/desktop-${installation}/${Q9_DESKTOP_ID}.desktop")
configure_file("${Q9_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${Q9_APPLICATIONS_DIR}" TYPE FILE
  FILES "${entry}")
