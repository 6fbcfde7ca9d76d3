# Installing and packaging: the installed tree (every file where it
# belongs, the installed tools find their plug-ins, melt loads the installed
# module), the Kdenlive descriptors against Kdenlive's rules, and the Debian
# packages (their contents and dependencies; installed for real, then
# removed, when the test runs as root). Not in the sanitized build: it
# installs no MLT module.
if(NOT FX_SANITIZE)
  set(fx_previews_flag "")
  if(TARGET fx_previews)
    set(fx_previews_flag previews)
  endif()
  add_test(NAME install_tree
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/installed_tree.sh ${CMAKE_BINARY_DIR}
                   ${fx_previews_flag})
  add_test(NAME kdenlive_descriptors COMMAND ${FX_MLT_BINARY_DIR}/tests/fxkdenlive_tests)
  add_test(NAME install_packages
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/packages.sh ${CMAKE_BINARY_DIR}
                   ${fx_previews_flag})
  set_tests_properties(install_packages PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL ON)
endif()
