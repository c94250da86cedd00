# velmora.msi (packaging/windows/, the target msi): its tables, and under Wine
# in fresh prefixes of their own (so they run alongside the others): its
# install, the program started from its shortcut, its upgrade in place, the
# refused downgrade and its removal; and Authenticode signing.
if(NOT WIXL_EXECUTABLE)
  return()
endif()

# The next version, for the upgrade: the same program, its version resource
# and the package's version one patch level up (only main.cpp and the
# resources are built again).
if(NOT VELMORA_WIN32_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" OR CMAKE_MATCH_3 EQUAL 65535)
  message(FATAL_ERROR "no next version after ${VELMORA_WIN32_VERSION} for the upgrade test")
endif()
math(EXPR next_patch "${CMAKE_MATCH_3} + 1")
set(next_version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next_patch})
velmora_resources(velmora_next_resources ${next_version})
velmora_program(velmora_next "${VELMORA_GREETING_HOST}" "${VELMORA_SHORTENER_HOST}"
                velmora_next_resources)
set(next_msi ${CMAKE_CURRENT_BINARY_DIR}/velmora-${next_version}.msi)
velmora_msi(msi_next velmora_next ${next_version} ${next_msi})

set(msi ${PROJECT_BINARY_DIR}/velmora.msi)
set(wxs ${PROJECT_SOURCE_DIR}/packaging/windows/velmora.wxs)
add_test(NAME windows.msi.tables
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_tables.sh ${msi} $<TARGET_FILE:velmora>
                 ${VELMORA_WIN32_VERSION} ${wxs})
add_test(NAME windows.msi.tables.next
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_tables.sh ${next_msi} $<TARGET_FILE:velmora_next>
                 ${next_version} ${wxs})
add_test(NAME windows.msi.sign
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_sign.sh ${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh
                 $<TARGET_FILE:velmora> ${msi})
set(msi_tests windows.msi.tables windows.msi.tables.next windows.msi.sign)
set_tests_properties(${msi_tests} PROPERTIES LABELS "windows;msi" TIMEOUT 180)

find_program(XVFB_EXECUTABLE Xvfb)
if(XVFB_EXECUTABLE)
  add_test(NAME windows.msi.install
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_install.sh ${msi} $<TARGET_FILE:velmora>
                   ${VELMORA_WIN32_ICON})
  add_test(NAME windows.msi.upgrade
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/msi_upgrade.sh ${msi} $<TARGET_FILE:velmora>
                   ${next_msi} $<TARGET_FILE:velmora_next> ${VELMORA_WIN32_ICON})
  set_tests_properties(windows.msi.install windows.msi.upgrade PROPERTIES LABELS "windows;msi;gui"
                       TIMEOUT 180)
endif()
