# RTF side and the program: page writer, RTF output device, driver, command
# line; main alone makes the executable.
add_library(wm_rtf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PageWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtfOutputDev.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_convertor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wm_cmdline.cpp)
target_include_directories(wm_rtf PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wm_rtf PUBLIC wm_text varnel_core)
# --version prints the project's version.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/wm_cmdline.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS WM_VERSION="${PROJECT_VERSION}")

# Programs that display pages link core_jpeg_messages.cpp themselves: it
# must be part of the executable to stand in for libjpeg's jpeg_std_error.
set(WM_CORE_JPEG_MESSAGES ${CMAKE_CURRENT_LIST_DIR}/core_jpeg_messages.cpp CACHE INTERNAL "")
add_executable(wordmill ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${WM_CORE_JPEG_MESSAGES})
target_link_libraries(wordmill PRIVATE wm_rtf ${CMAKE_DL_LIBS})
