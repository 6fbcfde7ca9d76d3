# fx_previews: the gallery of the built plug-ins, made by the built fxhost,
# in build/gallery: index.html, previews/fx.NAME.gif (NAME as in the MLT
# id, fx.flyon.gif) and the variants' previews in variants/. The files of
# previews/, listed in FX_PREVIEW_FILES, are the editors' previews.
# Included after the plug-ins are declared (FX_BUILT_PLUGINS).
set(FX_GALLERY_DIR ${CMAKE_BINARY_DIR}/gallery)
set(FX_PREVIEW_FILES)
foreach(name ${FX_BUILT_PLUGINS})
  list(FIND FX_CATALOG_NAMES ${name} i)
  list(GET FX_CATALOG_IDS ${i} id)
  list(APPEND FX_PREVIEW_FILES ${FX_GALLERY_DIR}/previews/${id}.gif)
endforeach()
set(fx_preview_files ${FX_GALLERY_DIR}/index.html ${FX_PREVIEW_FILES})
add_custom_command(OUTPUT ${fx_preview_files}
  COMMAND $<TARGET_FILE:fxhost> demo --gallery-only --quiet
          --plugins ${FX_PLUGIN_DIR} -o ${FX_GALLERY_DIR}
  DEPENDS fxhost ${FX_BUILT_PLUGINS}
  COMMENT "Rendering the gallery's previews into ${FX_GALLERY_DIR}"
  VERBATIM)
add_custom_target(fx_previews ALL DEPENDS ${fx_preview_files})
