# Include roots per folder. Sources include headers by folder ("link/link.h"), and each folder's
# library exposes an include root that holds that one folder only (a link into the source tree),
# so an include of a layer a target does not link fails to compile instead of building quietly.
# tests/layering_test.cpp checks the allowed dependencies of every folder as well.
#
# Where the file system gives no symbolic link (Windows without Developer Mode), or where a plain
# folder already stands in the link's place, the root holds copies of the folder's headers
# instead: configure_file copies a header again whenever it changes (CMake re-runs when one of
# them does), and the glob notices headers added or removed, so the copies never go stale.
function(pxr_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  set(link ${root}/${folder})
  if(NOT IS_SYMLINK ${link} AND NOT IS_DIRECTORY ${link})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${source} ${link} SYMBOLIC RESULT failed)
  endif()
  if(NOT IS_SYMLINK ${link})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.h)
    file(GLOB_RECURSE copies RELATIVE ${link} ${link}/*.h)
    foreach(header ${copies})
      if(NOT header IN_LIST headers)
        file(REMOVE ${link}/${header})
      endif()
    endforeach()
    foreach(header ${headers})
      configure_file(${source}/${header} ${link}/${header} COPYONLY)
    endforeach()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The compiler's warnings, per compiler, for the targets built from our own sources (third-party
# code built here, such as GoogleTest for the Windows tests, keeps its own settings).
add_library(pxr_warnings INTERFACE)
target_compile_options(pxr_warnings INTERFACE
  "$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall;-Wextra>"
  "$<$<AND:$<CXX_COMPILER_ID:GNU,Clang,AppleClang>,$<BOOL:${PXR_WERROR}>>:-Werror>"
  "$<$<CXX_COMPILER_ID:MSVC>:/W4>"
  "$<$<AND:$<CXX_COMPILER_ID:MSVC>,$<BOOL:${PXR_WERROR}>>:/WX>")

# Links pxr_warnings to every library and program defined in folder and the folders below it
# that are part of the source tree. Called once, after all folders are added.
function(pxr_link_warnings folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE pxr_warnings)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subfolder} NORMALIZE ours)
    if(ours)
      pxr_link_warnings(${subfolder})
    endif()
  endforeach()
endfunction()
