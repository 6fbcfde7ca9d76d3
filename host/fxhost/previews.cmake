# fx_previews: the gallery of the built plug-ins, made by the built fxhost,
# in build/gallery (index.html and previews/fx.NAME.gif, NAME the MLT id's
# part after "fx."). The same previews go to the editors' preview folder.
# Included after the plug-ins are declared (FX_BUILT_DELIVERABLES).
set(FX_GALLERY_DIR ${CMAKE_BINARY_DIR}/gallery)
set(fx_preview_files ${FX_GALLERY_DIR}/index.html)
foreach(name ${FX_BUILT_DELIVERABLES})
  list(FIND FX_CATALOG_NAMES ${name} i)
  list(GET FX_CATALOG_IDS ${i} id)
  list(APPEND fx_preview_files ${FX_GALLERY_DIR}/previews/${id}.gif)
endforeach()
add_custom_command(OUTPUT ${fx_preview_files}
  COMMAND $<TARGET_FILE:fxhost> demo --gallery-only --quiet
          --plugins ${FX_PLUGIN_DIR} -o ${FX_GALLERY_DIR}
  DEPENDS fxhost ${FX_BUILT_DELIVERABLES}
  COMMENT "Rendering the gallery's previews into ${FX_GALLERY_DIR}"
  VERBATIM)
add_custom_target(fx_previews ALL DEPENDS ${fx_preview_files})
