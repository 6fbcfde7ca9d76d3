# Puzzle linked directly, with a malloc that can fail and counts live blocks;
# through the operator core with the host picture libraries; and the
# plug-in through its exports.
set(FX_PUZZLE_WRAP -Wl,--wrap=malloc,--wrap=free)
fx_test(test_puzzle
  SOURCES test_puzzle.cpp test_puzzle_rows.cpp test_puzzle_support.cpp ${FX_PUZZLE_SOURCES}
  LIBS fxcore
  LINK_OPTIONS ${FX_PUZZLE_WRAP})
fx_test(test_puzzle_core
  SOURCES test_puzzle_core.cpp test_puzzle_support.cpp ${CMAKE_SOURCE_DIR}/core/main.cpp
          ${CMAKE_SOURCE_DIR}/core/puzzlefx.cpp ${FX_PUZZLE_SOURCES}
  LIBS fxcore hostfield hostimage
  LINK_OPTIONS ${FX_PUZZLE_WRAP})
fx_test(test_puzzle_plugin
  SOURCES test_puzzle_plugin.cpp test_puzzle_support.cpp ${FX_PUZZLE_SOURCES}
  LIBS fxcore hostfield hostimage dl
  LINK_OPTIONS ${FX_PUZZLE_WRAP}
  DEFINES FX_PLUGIN_DIR="${FX_PLUGIN_DIR}"
  DEPENDS puzzlefx)
