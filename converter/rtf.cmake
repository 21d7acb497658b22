# RTF side and the program: page writer, RTF output device, driver, main.
add_executable(wordmill ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(wordmill PRIVATE wm_text)
