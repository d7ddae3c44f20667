# The parts of Steinberg's VST3 SDK we compile, straight from where the package installs them.
set(S "${ULVANTO_VST3_SDK_DIR}")
add_library(vst3sdk STATIC
  ${S}/pluginterfaces/base/funknown.cpp
  ${S}/pluginterfaces/base/coreiids.cpp
  ${S}/pluginterfaces/base/ustring.cpp
  ${S}/public.sdk/source/vst/vstinitiids.cpp
  ${CMAKE_SOURCE_DIR}/framework/vst3/sdk/GuiIids.cpp)
target_include_directories(vst3sdk SYSTEM PUBLIC ${S})
target_compile_options(vst3sdk PRIVATE -w)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(vst3sdk PUBLIC DEVELOPMENT=1)
else()
  target_compile_definitions(vst3sdk PUBLIC RELEASE=1)
endif()
