# Install layout and the Debian package.
#
#   cmake --install build [--prefix /usr]        (DESTDIR=... is honoured)
#   cd build && cpack -G DEB                      (wantools_<version>_<arch>.deb)
#
# The programs that need root go to sbin, the others to bin; manuals, the bash
# completion and the package's documents go to their usual places under the prefix.

set(wantools_man_sources
  ${PROJECT_SOURCE_DIR}/man/wanmode.8
  ${PROJECT_SOURCE_DIR}/man/chanprobe.8
  ${PROJECT_SOURCE_DIR}/man/loopcount.1
  ${PROJECT_SOURCE_DIR}/man/wanmode-interfaces.5)
set(wantools_completion ${PROJECT_SOURCE_DIR}/completion/wanmode)

# ---- Programs -------------------------------------------------------------------------------
# wantools_install_program(TARGET DESTINATION): installs a program. When the install
# strips (cmake --install --strip, and always in the package) it also drops the
# compiler's .comment and .note sections, which a stripped program has no use for.
function(wantools_install_program target destination)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(program \"${destination}/$<TARGET_FILE_NAME:${target}>\")
      if(NOT IS_ABSOLUTE \"\${program}\")
        set(program \"\${CMAKE_INSTALL_PREFIX}/\${program}\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note \"\$ENV{DESTDIR}\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()

wantools_install_program(wanmode ${CMAKE_INSTALL_SBINDIR})
if(TARGET chanprobe)
  wantools_install_program(chanprobe ${CMAKE_INSTALL_SBINDIR})
endif()
if(TARGET loopcount)
  wantools_install_program(loopcount ${CMAKE_INSTALL_BINDIR})
endif()
# The reader of the boot settings files is run by the boot hook alone, so it stays off PATH.
if(TARGET read-conf)
  wantools_install_program(read-conf ${CMAKE_INSTALL_LIBEXECDIR}/wantools)
endif()

# ---- Documents, compressed at build time ----------------------------------------------------
# gzip -n leaves out the name and time stamp, so the same sources give the same bytes.
find_program(WANTOOLS_GZIP gzip REQUIRED)
set(wantools_doc_dir ${CMAKE_BINARY_DIR}/doc)

# The package's change log. A package whose version has no Debian revision is a native
# one, and its change log is installed as changelog.gz.
set(WANTOOLS_CHANGELOG_DATE "Fri, 18 Dec 2026 12:00:00 +0000")
set(WANTOOLS_MAINTAINER "wantools developers <wantools@users.noreply.example.org>")
file(CONFIGURE OUTPUT ${wantools_doc_dir}/changelog CONTENT
"wantools (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}: wanmode shows and sets synchronous serial WAN
    interfaces, chanprobe runs the telephony driver's channel diagnostic,
    loopcount measures busy-loop speed. With manuals and bash completion.
  * wan- options of /etc/network/interfaces, applied by an ifupdown hook,
    and wanmode@.service for systemd hosts without ifupdown.

 -- ${WANTOOLS_MAINTAINER}  ${WANTOOLS_CHANGELOG_DATE}
")

file(CONFIGURE OUTPUT ${wantools_doc_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: wantools
Upstream-Contact: ${WANTOOLS_MAINTAINER}

Files: *
Copyright: 2026 wantools developers
License: GPL-2+

License: GPL-2+
 This program is free software; you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation; either version 2 of the License, or (at your option)
 any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT
 ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS
 FOR A PARTICULAR PURPOSE. See the GNU General Public License for more
 details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 2 can be found in /usr/share/common-licenses/GPL-2.
")

set(wantools_compressed)
foreach(source IN LISTS wantools_man_sources ITEMS ${wantools_doc_dir}/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${wantools_doc_dir}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${WANTOOLS_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND wantools_compressed ${output})
endforeach()
add_custom_target(wantools_docs ALL DEPENDS ${wantools_compressed})

install(FILES ${wantools_doc_dir}/wanmode.8.gz ${wantools_doc_dir}/chanprobe.8.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${wantools_doc_dir}/loopcount.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${wantools_doc_dir}/wanmode-interfaces.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${wantools_doc_dir}/copyright ${wantools_doc_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The words of wanmode's language, which the hook and the completion read.
install(FILES ${WANTOOLS_WORDS_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wantools)

# Files that name the install's prefix are written at install time, when it is known
# (cmake --install --prefix and CPack's own install set it then), each install's into a
# folder of its own: two installs from one build at once, of two prefixes, never hand each
# other their files.
install(CODE "
  string(SHA1 wantools_install_key \"\$ENV{DESTDIR}:\${CMAKE_INSTALL_PREFIX}\")
  set(wantools_configured ${CMAKE_BINARY_DIR}/install-time/\${wantools_install_key})")

# bash-completion loads a command's completion on demand from this directory, by the
# command's name. It reads the words file.
install(CODE "
  set(WANTOOLS_WORDS \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/wantools/words\")
  configure_file(${wantools_completion} \${wantools_configured}/wanmode @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions\"
       TYPE FILE FILES \${wantools_configured}/wanmode)")

# ---- Settings at boot: the ifupdown hook, the systemd unit and its udev rule -----------------
# ifupdown and the unit's files are looked for in /etc whatever the prefix, so these two go
# there; the unit and the rule go under the prefix's lib, where systemd and udev also look
# (/usr/lib and /usr/local/lib).
set(WANTOOLS_IFUPDOWN_DIR /etc/network CACHE PATH "ifupdown's directory, for the hook")
set(WANTOOLS_CONF_DIR /etc/wantools CACHE PATH "where the systemd unit reads NAME.conf")
set(WANTOOLS_HOOK ${WANTOOLS_IFUPDOWN_DIR}/if-pre-up.d/wanmode)
set(WANTOOLS_RUN_DIR /run/wantools CACHE PATH "where the systemd unit records the PVCs it made")
# The unit's RuntimeDirectory= is named relative to /run.
if(NOT WANTOOLS_RUN_DIR MATCHES "^/run/([^/]+)$")
  message(FATAL_ERROR "WANTOOLS_RUN_DIR (${WANTOOLS_RUN_DIR}) must be a directory of /run")
endif()
set(WANTOOLS_RUNTIME_DIRECTORY ${CMAKE_MATCH_1})
set(wantools_boot_dir ${CMAKE_BINARY_DIR}/boot)
# The unit runs its program under the install's libexec: the build's copy, which the tests
# read, names the configured prefix; the one installed names the prefix of the install.
set(WANTOOLS_LIBEXEC_DIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/wantools)
configure_file(${PROJECT_SOURCE_DIR}/boot/wanmode@.service.in ${wantools_boot_dir}/wanmode@.service
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/boot/81-wanmode.rules.in ${wantools_boot_dir}/81-wanmode.rules
               @ONLY)
# The conffile, run from if-pre-up.d and from if-post-down.d through a link, hands on to the
# hook under libexec; the hook and the unit's program share hook-lib.sh, which they source.
file(MAKE_DIRECTORY ${wantools_boot_dir}/if-post-down.d)
file(CREATE_LINK ../if-pre-up.d/wanmode ${wantools_boot_dir}/if-post-down.d/wanmode SYMBOLIC)
# They run the install's own programs, read the words file and keep the unit's record of the
# PVCs it made under WANTOOLS_RUN_DIR.
install(CODE "
  set(WANTOOLS_SBIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}\")
  set(WANTOOLS_LIBEXEC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/wantools\")
  set(WANTOOLS_READ_CONF \"\${WANTOOLS_LIBEXEC_DIR}/read-conf\")
  set(WANTOOLS_RUN_DIR ${WANTOOLS_RUN_DIR})
  set(WANTOOLS_CONF_DIR ${WANTOOLS_CONF_DIR})
  set(WANTOOLS_RUNTIME_DIRECTORY ${WANTOOLS_RUNTIME_DIRECTORY})
  set(WANTOOLS_WORDS \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/wantools/words\")
  foreach(file ifupdown-conffile ifupdown-hook unit hook-lib.sh wanmode@.service)
    configure_file(${PROJECT_SOURCE_DIR}/boot/\${file}.in \${wantools_configured}/\${file} @ONLY)
  endforeach()
  file(INSTALL DESTINATION ${WANTOOLS_IFUPDOWN_DIR}/if-pre-up.d TYPE PROGRAM RENAME wanmode
       FILES \${wantools_configured}/ifupdown-conffile)
  file(INSTALL DESTINATION \"\${WANTOOLS_LIBEXEC_DIR}\" TYPE PROGRAM
       FILES \${wantools_configured}/ifupdown-hook \${wantools_configured}/unit)
  file(INSTALL DESTINATION \"\${WANTOOLS_LIBEXEC_DIR}\" TYPE FILE
       FILES \${wantools_configured}/hook-lib.sh)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \${wantools_configured}/wanmode@.service)")
install(FILES ${wantools_boot_dir}/if-post-down.d/wanmode
        DESTINATION ${WANTOOLS_IFUPDOWN_DIR}/if-post-down.d)
install(FILES ${wantools_boot_dir}/81-wanmode.rules DESTINATION lib/udev/rules.d)

# ---- Debian package -------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wantools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WANTOOLS_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "wantools developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for synchronous serial WAN and telephony cards")
set(CPACK_PACKAGE_DESCRIPTION
"Small command-line programs for a Linux host that carries synchronous
serial (WAN) and telephony interface cards:
 * wanmode shows and sets a synchronous serial interface through the
   kernel's generic HDLC layer: interface type, clock and loopback; the
   line protocol (raw HDLC, Cisco HDLC, Frame Relay, PPP, X.25) with its
   parameters; and Frame Relay PVCs. An ifupdown hook (wan- options in
   /etc/network/interfaces) and a systemd unit apply these settings and
   create the PVCs, under names of your choice, at every boot.
 * chanprobe runs the telephony driver's diagnostic on one channel.
 * loopcount measures how much busy-loop work the processor does in five
   seconds.
")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# The hook brings a card's link down with ip. Recommended, not required: the programs need
# nothing but the C library, and a host with ifupdown has it already (ifupdown depends on
# iproute2).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS iproute2)
# Every file under /etc is a conffile: an administrator's change to the hook survives an
# upgrade, and the hook stays when the package is removed (it then does nothing).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/debian/conffiles CONTENT "${WANTOOLS_HOOK}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build's package is of the target's architecture, which dpkg-architecture tells from
# the target's GNU triplet (the toolchain files of cmake/toolchains give it).
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
# The programs need nothing but the C library; dpkg-shlibdeps (dpkg-dev) names the
# version they were built against (in a cross build, from the target's libc6, installed
# with dpkg --add-architecture).
find_program(WANTOOLS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(WANTOOLS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)
