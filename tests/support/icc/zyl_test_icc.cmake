# Defines the static library zyl_test_icc (ICC profiles written with LittleCMS
# for tests). Guarded so that any test folder may include this file, in any
# order, and the target is defined once.
include_guard(GLOBAL)

if(NOT TARGET PkgConfig::ZYL_LCMS2)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZYL_LCMS2 REQUIRED IMPORTED_TARGET GLOBAL lcms2)
endif()

add_library(zyl_test_icc STATIC ${CMAKE_CURRENT_LIST_DIR}/icc_profiles.cpp)
target_include_directories(zyl_test_icc PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zyl_test_icc PRIVATE PkgConfig::ZYL_LCMS2)
