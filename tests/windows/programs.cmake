# The Windows pieces of the programs, run under wine: zylflash's result-code
# texts as string resources, print_photo's photo reading through WIC, and
# the EXIF reader that both builds use. Included from
# tests/windows/CMakeLists.txt (gtest and gtest_main for mingw).

# The resources and the lookup of zylflash itself against the table.
add_executable(win_result_texts_tests ${CMAKE_CURRENT_LIST_DIR}/result_texts_test.cpp)
target_include_directories(win_result_texts_tests PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(win_result_texts_tests PRIVATE zylflash_result_texts gtest_main)
add_test(NAME win_result_texts COMMAND win_result_texts_tests)

# WIC reading PNG and JPEG files the tests write; the EXIF reader's tables.
add_executable(win_photo_tests ${CMAKE_CURRENT_LIST_DIR}/wic_photo_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/examples/exif_orientation_test.cpp)
target_include_directories(win_photo_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/examples)
target_link_libraries(win_photo_tests PRIVATE example_photo gtest_main)
add_test(NAME win_photo COMMAND win_photo_tests)

set_tests_properties(win_result_texts win_photo PROPERTIES LABELS "windows;unit" TIMEOUT 300)
