# Run by `cmake --install` and cpack: the desktop entry and the manual page name the
# prefix they are installed under, which `--prefix` can change after configuring.
# Set by the caller: SNIHOVIIA_STAGE (a folder for the written files),
# SNIHOVIIA_ENTRY_IN, SNIHOVIIA_MAN_IN, SNIHOVIIA_ENTRY_NAME and the GNUInstallDirs
# folders SNIHOVIIA_BINDIR, SNIHOVIIA_DATADIR, SNIHOVIIA_MANDIR (relative to the prefix).
cmake_policy(SET CMP0057 NEW) # IN_LIST

# A folder per destination: a staging install and the package may be made at once.
string(MD5 _key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(_out "${SNIHOVIIA_STAGE}/${_key}")
file(MAKE_DIRECTORY "${_out}")

# On the system prefixes the program is on every session's PATH; elsewhere (such as
# ~/.local, whose bin/ joins PATH only at a later login) the entry names it in full.
set(_program "${CMAKE_INSTALL_PREFIX}/${SNIHOVIIA_BINDIR}/snihoviia")
set(_system_prefixes /usr /usr/local /usr/ /usr/local/)
if(CMAKE_INSTALL_PREFIX IN_LIST _system_prefixes)
  set(SNIHOVIIA_TRYEXEC snihoviia)
  set(SNIHOVIIA_EXEC snihoviia)
else()
  # The desktop entry's escapes: a string's backslash doubled; in Exec, an argument with
  # reserved characters quoted, with " ` $ \ escaped inside, and % doubled.
  string(REPLACE "\\" "\\\\" SNIHOVIIA_TRYEXEC "${_program}")
  if(_program MATCHES "^[A-Za-z0-9/._+,:=@-]+$")
    set(SNIHOVIIA_EXEC "${_program}")
  else()
    set(_q "${_program}")
    foreach(_c "\\" "\"" "`" "$")
      string(REPLACE "${_c}" "\\${_c}" _q "${_q}")
    endforeach()
    string(REPLACE "\\" "\\\\" _q "${_q}")
    set(SNIHOVIIA_EXEC "\"${_q}\"")
  endif()
  string(REPLACE "%" "%%" SNIHOVIIA_EXEC "${SNIHOVIIA_EXEC}")
endif()
configure_file("${SNIHOVIIA_ENTRY_IN}" "${_out}/${SNIHOVIIA_ENTRY_NAME}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SNIHOVIIA_DATADIR}/applications" TYPE FILE
     FILES "${_out}/${SNIHOVIIA_ENTRY_NAME}")

# The manual page's FILES: the shipped pictures where this install puts them.
file(READ "${SNIHOVIIA_MAN_IN}" _man)
string(REPLACE "-" "\\-" _data "${CMAKE_INSTALL_PREFIX}/${SNIHOVIIA_DATADIR}/snihoviia/Wallpapers/")
string(REPLACE "@SNIHOVIIA_WALLPAPER_FOLDER@" "${_data}" _man "${_man}")
file(WRITE "${_out}/snihoviia.1" "${_man}")
# Compressed as Debian wants it (-n: no name or time stamp).
execute_process(COMMAND gzip -9n -c "${_out}/snihoviia.1" OUTPUT_FILE "${_out}/snihoviia.1.gz"
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SNIHOVIIA_MANDIR}/man1" TYPE FILE
     FILES "${_out}/snihoviia.1.gz")
