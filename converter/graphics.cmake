# Graphics capture: graphics device, image export, underline detector,
# width measurer, JPEG encoder (in pdfr, beside the canvas that uses it),
# settings switches.
add_library(wm_graphics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wm_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_uline_processor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_width_getter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XOutputDev.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PBMOutputDev.cpp)
target_include_directories(wm_graphics PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wm_graphics PUBLIC tk pdfr PkgConfig::POPPLER PkgConfig::FREETYPE
  PkgConfig::FONTCONFIG JPEG::JPEG)
