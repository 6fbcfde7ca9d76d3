# Builds the module folder melt is pointed at with MLT_REPOSITORY (which
# replaces the system's folder): a link to every file of the system's module
# folder, and one to this build's module.
#   cmake -DSYSTEM_DIR=... -DMODULE=.../libmltfx.so -DOUT=... -P repository.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
get_filename_component(own ${MODULE} NAME)
file(GLOB entries RELATIVE ${SYSTEM_DIR} ${SYSTEM_DIR}/*)
foreach(e ${entries})
  if(NOT e STREQUAL own)
    file(CREATE_LINK ${SYSTEM_DIR}/${e} ${OUT}/${e} SYMBOLIC)
  endif()
endforeach()
file(CREATE_LINK ${MODULE} ${OUT}/${own} SYMBOLIC)
