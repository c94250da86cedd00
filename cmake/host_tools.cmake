# The build machine's tools (tools/): part of a native build; a cross build
# makes them with the build machine's compiler in a build of their own.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_dir ${PROJECT_BINARY_DIR}/host-tools)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build . -j 2
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_dir}/make_chinese_tables ${host_dir}/velmora_icon_tool)
  set(VELMORA_MAKE_CHINESE_TABLES ${host_dir}/make_chinese_tables)
  set(VELMORA_MAKE_CHINESE_TABLES_DEPENDS host_tools ${host_dir}/make_chinese_tables)
  set(VELMORA_ICON_TOOL ${host_dir}/velmora_icon_tool)
  set(VELMORA_ICON_TOOL_DEPENDS host_tools ${host_dir}/velmora_icon_tool)
else()
  set(VELMORA_TOOLS_ICON ${VELMORA_BUILD_APP})
  add_subdirectory(tools)
  set(VELMORA_MAKE_CHINESE_TABLES $<TARGET_FILE:make_chinese_tables>)
  set(VELMORA_MAKE_CHINESE_TABLES_DEPENDS make_chinese_tables)
  if(VELMORA_BUILD_APP)
    set(VELMORA_ICON_TOOL $<TARGET_FILE:velmora_icon_tool>)
    set(VELMORA_ICON_TOOL_DEPENDS velmora_icon_tool)
  endif()
endif()
