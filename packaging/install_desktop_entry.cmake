# Run by `cmake --install`: the menu entry names the executable where it is
# being installed, so --prefix given at install time counts as much as the
# prefix the build was configured with. DESTDIR is a staging area, not part of
# the name.
#   QUILVAN_DESKTOP_IN, QUILVAN_BINDIR, QUILVAN_APPLICATIONS (relative or absolute)
foreach(dir BINDIR APPLICATIONS)
  if(IS_ABSOLUTE "${QUILVAN_${dir}}")
    set(${dir} "${QUILVAN_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${QUILVAN_${dir}}")
  endif()
endforeach()
set(exe "${BINDIR}/quilvan")
# Quoted as the desktop entry format asks when the path holds a reserved
# character: inside double quotes, " ` $ and \ take a backslash; then the
# string itself escapes every backslash, and % stands doubled.
if(exe MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" exe "${exe}")
  string(REPLACE "\"" "\\\"" exe "${exe}")
  string(REPLACE "`" "\\`" exe "${exe}")
  string(REPLACE "$" "\\$" exe "${exe}")
  string(REPLACE "\\" "\\\\" exe "${exe}")
  set(exe "\"${exe}\"")
endif()
string(REPLACE "%" "%%" QUILVAN_EXEC "${exe}")
set(out "$ENV{DESTDIR}${APPLICATIONS}/quilvan.desktop")
message(STATUS "Installing: ${out}")
configure_file("${QUILVAN_DESKTOP_IN}" "${out}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
