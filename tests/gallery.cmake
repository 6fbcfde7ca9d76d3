# The gallery: the GIF writer, the previews against fxhost render, the page,
# and the page in headless Chromium (through Node.js and Chromium's
# DevTools pipe; skipped without Chromium except in CI).
fx_test(test_gallery
  SOURCES test_gallery.cpp test_fxhost_util.cpp
  LIBS fxhostlib fxcatalog
  DEFINES FXHOST_BIN="$<TARGET_FILE:fxhost>"
          FXHOST_PLUGINS="${FX_PLUGIN_DIR}"
  DEPENDS fxhost ${FX_BUILT_PLUGINS}
  DISCOVER DISCOVERY_TIMEOUT 30)

list(LENGTH FX_BUILT_PLUGINS fx_gallery_cards)
find_program(FX_NODE node)
if(FX_NODE)
  add_test(NAME GalleryBrowser.PageInChromium
    COMMAND ${FX_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/gallery/browser.mjs
            ${FX_GALLERY_DIR}/index.html ${fx_gallery_cards}
            ${CMAKE_BINARY_DIR}/gallery-screenshot.png)
else()
  # Without Node.js the browser is not driven: a skip, or a failure in CI.
  add_test(NAME GalleryBrowser.PageInChromium
    COMMAND sh -c "echo 'node not found'; [ \"$CI\" != true ] && exit 77; exit 1")
endif()
set_tests_properties(GalleryBrowser.PageInChromium PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
