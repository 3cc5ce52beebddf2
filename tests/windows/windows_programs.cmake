# The Windows pieces of the programs: zylflash's result-code texts as string
# resources, print_photo's photo reading through WIC, and the EXIF reader
# that both builds use. Built for both architectures; run under wine by the
# 64-bit build only.

# The resources and the lookup of zylflash itself against the table.
add_executable(win_result_texts_tests ${CMAKE_CURRENT_LIST_DIR}/result_texts_test.cpp)
target_include_directories(win_result_texts_tests PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(win_result_texts_tests PRIVATE zylflash_result_texts gtest_main)

# WIC reading PNG and JPEG files the tests write; the EXIF reader's tables.
add_executable(win_photo_tests ${CMAKE_CURRENT_LIST_DIR}/wic_photo_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/examples/exif_orientation_test.cpp)
target_include_directories(win_photo_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/examples)
target_link_libraries(win_photo_tests PRIVATE example_photo gtest_main)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME windows.result_texts COMMAND win_result_texts_tests)
  add_test(NAME windows.photo COMMAND win_photo_tests)
  set_tests_properties(windows.result_texts windows.photo PROPERTIES LABELS "windows;unit" TIMEOUT 300)
endif()
