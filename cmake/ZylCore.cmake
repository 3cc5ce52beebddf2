# The core of both SDK libraries is one static library, zylcore, gathered from
# the folders under lib/. Each folder calls zyl_core_sources() with its files;
# zyl_finish_core() then creates the target. Layer folders stay independent
# of each other in CMake while the C++ classes may refer across layers.

define_property(GLOBAL PROPERTY ZYL_CORE_SOURCES
  BRIEF_DOCS "sources of zylcore" FULL_DOCS "sources of zylcore")

function(zyl_core_sources)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY ZYL_CORE_SOURCES ${abs})
  endforeach()
endfunction()

function(zyl_finish_core)
  get_property(srcs GLOBAL PROPERTY ZYL_CORE_SOURCES)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zylcore STATIC ${srcs})
  target_include_directories(zylcore PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/lib)
  target_compile_options(zylcore PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  find_package(Threads REQUIRED)
  target_link_libraries(zylcore PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endfunction()
