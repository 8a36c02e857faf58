# The distribution's hardening flags, as dpkg-buildflags gives them with every hardening feature
# on: stack protector, fortified functions, format checks, read-only relocations bound at start
# (relro, now) and position-independent executables. Only those flags are taken: optimisation
# and debug information stay the build type's. Left out under the sanitizers, whose runtimes
# fortified functions would bypass.
option(TARVOLIQUE_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
if(NOT TARVOLIQUE_HARDENING OR TARVOLIQUE_SANITIZE OR TARVOLIQUE_TSAN)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (dpkg-dev): building without hardening flags")
  return()
endif()

function(tarvolique_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(flags "")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags INCLUDE REGEX
       "^(-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-D_FORTIFY_SOURCE=.*|-Wformat.*|-Werror=format-security|-fPIE|-pie|-Wl,-z,.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tarvolique_buildflags(CPPFLAGS hardening_cppflags)
tarvolique_buildflags(CXXFLAGS hardening_cxxflags)
tarvolique_buildflags(LDFLAGS hardening_ldflags)
# Position-independent code everywhere, so the static tool can link as a static PIE; Debian's
# compilers link every other executable as a PIE by default (CMake's own -pie would override
# the tool's -static-pie).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})
