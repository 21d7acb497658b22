# RTF side and the program: page writer, RTF output device, driver, command
# line; main alone makes the executable.
add_library(wm_rtf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PageWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfOutputDev.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_convertor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wm_cmdline.cpp)
target_include_directories(wm_rtf PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wm_rtf PUBLIC wm_text)

add_executable(wordmill ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(wordmill PRIVATE wm_rtf)
