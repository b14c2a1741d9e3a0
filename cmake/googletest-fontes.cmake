# GoogleTest built from the sources of Debian's googletest package, for a target that has no
# packaged GoogleTest (the Windows cross build). Built without the project's warning options:
# its code is not ours to keep warning-free.
set(KV_GOOGLETEST_FONTES /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${KV_GOOGLETEST_FONTES}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${KV_GOOGLETEST_FONTES} "
                      "(Debian package googletest)")
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${KV_GOOGLETEST_FONTES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(alvo gtest gtest_main)
  set_property(TARGET ${alvo} PROPERTY COMPILE_OPTIONS "")
  if(NOT TARGET GTest::${alvo})
    add_library(GTest::${alvo} ALIAS ${alvo})
  endif()
endforeach()
