# Text layout: text model, page text assembly, line/block/band building.
add_library(wm_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TextModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextBidi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayout.cpp)
target_include_directories(wm_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wm_text PUBLIC wm_graphics)
