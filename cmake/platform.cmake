# The one place the target platform is chosen. OS-specific sources are named
# name_${KV_PLATFORM}.cpp beside the header they implement.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(KV_PLATFORM linux)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(KV_PLATFORM windows)
else()
  message(FATAL_ERROR "No platform backend for ${CMAKE_SYSTEM_NAME}")
endif()

# The version script and --no-undefined are options of GNU ld for ELF objects; on
# Windows the export list is a module-definition file instead.
if(KV_PLATFORM STREQUAL "linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(KV_LINKER_IS_GNU_ELF ON)
else()
  set(KV_LINKER_IS_GNU_ELF OFF)
endif()

if(KV_PLATFORM STREQUAL "windows")
  # Programs and the DLL carry their C and C++ runtimes and threads inside, so they need
  # nothing beside them but the system's own DLLs.
  add_link_options(-static)
  # Windows 7 and later: CancelIoEx and the rest of what the backends call.
  add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
