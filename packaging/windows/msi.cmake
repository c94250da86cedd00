# velmora.msi: velmora.exe packaged by wixl (msitools) from velmora.wxs, for
# the current user, without elevation. Included by adapters/win32.
#
#   velmora_msi(TARGET EXE_TARGET VERSION OUTPUT)
#
# makes OUTPUT (a package of version VERSION, X.Y.Z, holding EXE_TARGET as
# velmora.exe) by the target TARGET. With VELMORA_SIGN_PKCS12 set, velmora.exe
# (the copy in the package) and the package are signed (sign.sh).

find_program(WIXL_EXECUTABLE wixl)
find_program(OSSLSIGNCODE_EXECUTABLE osslsigncode)
set(VELMORA_SIGN_PKCS12 "$ENV{VELMORA_SIGN_PKCS12}" CACHE FILEPATH
    "PKCS#12 file (certificate and key) to sign velmora.exe and velmora.msi with; empty: unsigned. \
The password comes from the environment when building (VELMORA_SIGN_PASSWORD)")

if(NOT WIXL_EXECUTABLE)
  message(STATUS "wixl not found (Debian: wixl): velmora.msi is left out")
endif()
if(VELMORA_SIGN_PKCS12 AND NOT OSSLSIGNCODE_EXECUTABLE)
  message(FATAL_ERROR "VELMORA_SIGN_PKCS12 is set, but osslsigncode is missing (Debian: osslsigncode)")
endif()

function(velmora_msi target exe_target version output)
  if(NOT WIXL_EXECUTABLE)
    add_custom_target(${target} COMMAND ${CMAKE_COMMAND} -E echo "velmora.msi needs wixl (Debian: wixl)"
                      COMMAND ${CMAKE_COMMAND} -E false)
    return()
  endif()
  set(wxs ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/velmora.wxs)
  set(sign ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sign.sh)
  # The UpgradeCode, read from velmora.wxs (where it is fixed): the product
  # code of each version is a name-based UUID of the version under it.
  file(STRINGS ${wxs} upgrade_line REGEX "UpgradeCode=\"[-0-9A-Fa-f]+\"")
  if(NOT upgrade_line MATCHES "UpgradeCode=\"([-0-9A-Fa-f]+)\"")
    message(FATAL_ERROR "no UpgradeCode in ${wxs}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wxs})
  string(UUID product_code NAMESPACE ${CMAKE_MATCH_1} NAME "velmora ${version}" TYPE SHA1 UPPER)
  # wixl takes the files by names relative to its working folder.
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}-files)
  file(MAKE_DIRECTORY ${stage})
  set(sign_exe "")
  set(sign_msi "")
  if(VELMORA_SIGN_PKCS12)
    set(sign_exe COMMAND ${sign} ${VELMORA_SIGN_PKCS12} ${stage}/velmora.exe)
    set(sign_msi COMMAND ${sign} ${VELMORA_SIGN_PKCS12} ${output})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${exe_target}> ${stage}/velmora.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${VELMORA_WIN32_ICON} ${stage}/velmora.ico
    ${sign_exe}
    COMMAND ${WIXL_EXECUTABLE} --arch x64 -D Version=${version} -D ProductCode=${product_code}
            -D Exe=velmora.exe -D Icon=velmora.ico -o ${output} ${wxs}
    ${sign_msi}
    WORKING_DIRECTORY ${stage}
    DEPENDS ${exe_target} velmora_icon ${wxs} ${sign}
    COMMENT "Packaging velmora.msi ${version}: ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
