# Makes the ZIP and the installer of one Windows build (run by the release
# target with cmake -P; the -D values come from packaging/CMakeLists.txt).
#
# The folder STAGE/BASE holds what both carry; the ZIP is that folder, the
# installer installs its content. Older ZIPs and installers in RELEASE_DIR go
# first, so the folder holds exactly one of each.

set(top ${STAGE}/${BASE})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${top})

file(COPY ${PROGRAMS} DESTINATION ${top})
file(COPY ${SOURCE_DIR}/LICENSE ${SOURCE_DIR}/CHANGELOG.md ${SOURCE_DIR}/SECURITY.md DESTINATION ${top})

# The guides as they are now; an empty or missing docs/ makes a release
# without them.
file(GLOB guides ${SOURCE_DIR}/docs/*.md)
file(GLOB pictures ${SOURCE_DIR}/docs/images/*)
if(guides)
  file(COPY ${guides} DESTINATION ${top}/docs)
endif()
if(pictures)
  file(COPY ${pictures} DESTINATION ${top}/docs/images)
endif()

# The notices of the runtime linked into the programs, from the copyright
# files of the Debian packages the build used.
set(notices ${top}/THIRD-PARTY-NOTICES.txt)
file(WRITE ${notices} "Third-party notices

paiement.exe, Tallyport.exe, card_terminal_sim.exe and data_terminal_sim.exe
are linked statically with parts of:

- the MinGW-w64 runtime and its winpthreads library (Debian package
  ${MINGW_DEV}); their copyright and licence texts follow in part 1;
- GCC's runtime libraries libgcc and libstdc++, under the GNU General Public
  License version 3 with the GCC Runtime Library Exception, version 3.1, which
  lets programs compiled with GCC carry them under terms of their own (Debian
  package gcc-mingw-w64-base); their copyright and licence texts follow in
  part 2.

")
set(part 1)
foreach(package ${MINGW_DEV} gcc-mingw-w64-base)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${copyright} is missing: the notices of ${package} cannot be gathered")
  endif()
  file(READ ${copyright} text)
  file(APPEND ${notices} "======================================================================
Part ${part}: ${package} (${copyright})
======================================================================

${text}
")
  math(EXPR part "${part} + 1")
endforeach()

# Windows' Notepad of old reads CR LF only.
foreach(f ${notices} ${top}/LICENSE ${top}/CHANGELOG.md ${top}/SECURITY.md)
  file(READ ${f} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${f} "${text}")
endforeach()

file(MAKE_DIRECTORY ${RELEASE_DIR})
file(GLOB old ${RELEASE_DIR}/Tallyport-paiement-*.zip ${RELEASE_DIR}/Tallyport-paiement-*-setup.exe)
if(old)
  file(REMOVE ${old})
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${BASE}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The ZIP could not be made (${status})")
endif()

execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 "-XTarget ${NSIS_TARGET}"
  -DVERSION=${VERSION} -DSOURCE=${top} -DOUTFILE=${SETUP} -DICON=${ICON}
  "-DCOMPANY=${COMPANY}" "-DPRODUCT=${PRODUCT}" "-DCOPYRIGHT=${COPYRIGHT}" ${NSI}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${ZIP} ${SETUP})
  message(FATAL_ERROR "makensis failed (${status})")
endif()
