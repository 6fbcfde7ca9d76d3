# The alpha-mask engine, the three masks, the mask plug-ins' cores, and
# the plug-ins themselves through their exports.
fx_test(test_alpha SOURCES test_alpha.cpp test_alpha_rows.cpp ${FX_ALPHA_SOURCES} LIBS fxcore)
fx_test(test_masks
  SOURCES test_masks.cpp ${FX_ALPHA_SOURCES} ${FX_NET_SOURCES} ${FX_ZEBRA_SOURCES}
          ${FX_DREAMLAND_SOURCES}
  LIBS fxcore ${FX_ZLIB}
  INCLUDES ${FX_MASK_INCLUDE_DIR}
  DEFINES FX_MASK_DIR="${CMAKE_SOURCE_DIR}/effects/masks" FX_MASKGEN="$<TARGET_FILE:maskgen>"
  DEPENDS fxmasks maskgen)

# The operator core of netfx and dreamlandfx linked directly, with the
# host's picture functions and the allocator stood in for by the test.
foreach(d netfx dreamlandfx)
  fx_test(test_alpha_${d}
    SOURCES test_alpha_${d}.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp
            ${CMAKE_SOURCE_DIR}/core/${d}.cpp ${FX_ALPHA_SOURCES} ${FX_NET_SOURCES}
            ${FX_DREAMLAND_SOURCES}
    LIBS fxcore ${FX_ZLIB}
    INCLUDES ${FX_MASK_INCLUDE_DIR}
    LINK_OPTIONS -Wl,--wrap=malloc -Wl,--wrap=free -Wl,--wrap=calloc
    DEPENDS fxmasks)
endforeach()

fx_test(test_alpha_plugins
  SOURCES test_alpha_plugins.cpp
  LIBS hostfield hostimage dl
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}" FX_MASK_DIR="${CMAKE_SOURCE_DIR}/effects/masks"
  DEPENDS netfx zebrafx dreamlandfx)
