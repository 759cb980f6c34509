# Debian's hardening flags, taken from dpkg-buildflags with every feature on (Debian 12
# leaves BIND_NOW off by default): stack protector, format checks, _FORTIFY_SOURCE, full
# RELRO and BIND_NOW. The optimisation, debug and path-mapping flags it also gives stay the
# build type's. Sanitizer builds go without: ASan replaces the checked functions itself.
option(SNIHOVIIA_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(SNIHOVIIA_HARDENING AND NOT SNIHOVIIA_SANITIZE AND NOT SNIHOVIIA_TSAN)
  find_program(SNIHOVIIA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT SNIHOVIIA_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
  else()
    foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
          COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${SNIHOVIIA_DPKG_BUILDFLAGS} --get ${_kind}
          OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(_flags UNIX_COMMAND "${_flags}")
      list(FILTER _flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
      set(_hardening_${_kind} ${_flags})
    endforeach()
    # glibc's checked functions need the optimiser; a Debug build would only be warned.
    foreach(_flag IN LISTS _hardening_CPPFLAGS)
      if(_flag MATCHES "^-D_FORTIFY_SOURCE")
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_flag}>)
      else()
        add_compile_options(${_flag})
      endif()
    endforeach()
    add_compile_options(${_hardening_CXXFLAGS})
    add_link_options(${_hardening_LDFLAGS})
    list(JOIN _hardening_CPPFLAGS " " _c)
    list(JOIN _hardening_CXXFLAGS " " _x)
    list(JOIN _hardening_LDFLAGS " " _l)
    message(STATUS "Hardening flags: ${_c} ${_x} ${_l}")
  endif()
endif()
