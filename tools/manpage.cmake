# fxhost's manual page, written from the built tool's help
# (tools/manpage/fxhost_man.cmake) into build/man/fxhost.1.
set(FX_MANPAGE ${CMAKE_BINARY_DIR}/man/fxhost.1 CACHE INTERNAL "")
add_custom_command(OUTPUT ${FX_MANPAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DFXHOST=$<TARGET_FILE:fxhost> -DOUT=${FX_MANPAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/manpage/fxhost_man.cmake
  DEPENDS fxhost ${CMAKE_CURRENT_LIST_DIR}/manpage/fxhost_man.cmake
  VERBATIM
  COMMENT "Writing the fxhost manual page")
add_custom_target(fxhost_man ALL DEPENDS ${FX_MANPAGE})
