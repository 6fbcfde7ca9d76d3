# The plug-ins' names from catalog/catalog.def, for the build files and the
# tests, so none of them repeats the list:
#   FX_CATALOG_NAMES   crosszoomfx megazoomfx ...  (build order)
#   FX_CATALOG_SHORT   crosszoom megazoom ...
#   FX_CATALOG_IDS     fx.crosszoom fx.megazoom ...
# and fx_catalog_check(WHAT list...), which stops the configuration when a
# list of plug-ins built is not the catalogue, in its order.
set(FX_CATALOG_FILE ${CMAKE_CURRENT_LIST_DIR}/catalog.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FX_CATALOG_FILE})
set(fx_catalog_row "^FX_PLUGIN\\(([a-z0-9]+), *([a-z0-9]+), *\"([a-z0-9.]+)\",")
file(STRINGS ${FX_CATALOG_FILE} fx_catalog_rows REGEX "^FX_PLUGIN\\(")
set(FX_CATALOG_NAMES)
set(FX_CATALOG_SHORT)
set(FX_CATALOG_IDS)
foreach(row IN LISTS fx_catalog_rows)
  if(NOT row MATCHES "${fx_catalog_row}")
    message(FATAL_ERROR "${FX_CATALOG_FILE}: cannot read the entry '${row}'")
  endif()
  list(APPEND FX_CATALOG_NAMES ${CMAKE_MATCH_1})
  list(APPEND FX_CATALOG_SHORT ${CMAKE_MATCH_2})
  list(APPEND FX_CATALOG_IDS ${CMAKE_MATCH_3})
endforeach()
if(NOT FX_CATALOG_NAMES)
  message(FATAL_ERROR "${FX_CATALOG_FILE}: no entries")
endif()

function(fx_catalog_check WHAT)
  if(NOT "${ARGN}" STREQUAL "${FX_CATALOG_NAMES}")
    message(FATAL_ERROR "${WHAT}: built ${ARGN}, the catalogue (catalog/catalog.def) has "
                        "${FX_CATALOG_NAMES}")
  endif()
endfunction()
