# The easing curves. The same positions must come out of the 32-bit build
# and a native (x86-64) one: the dump program is compiled natively with the
# system compiler and plain -O2, as the native module compiles, and
# test_ease compares its output with its own.
set(fx_ease_native ${CMAKE_CURRENT_BINARY_DIR}/ease_dump_native)
add_custom_command(OUTPUT ${fx_ease_native}
  COMMAND ${CMAKE_CXX_COMPILER} -m64 -std=c++17 -O2 -DFX_EASE_DUMP_MAIN
          -I${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/ease/ease.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_ease_dump.cpp -o ${fx_ease_native}
  DEPENDS ${CMAKE_SOURCE_DIR}/ease/ease.cpp ${CMAKE_SOURCE_DIR}/ease/ease.h
          ${CMAKE_CURRENT_SOURCE_DIR}/test_ease_dump.cpp
  COMMENT "Building the native easing dump")
add_custom_target(ease_dump_native DEPENDS ${fx_ease_native})
fx_test(test_ease SOURCES test_ease.cpp test_ease_dump.cpp LIBS fxease
        DEFINES FX_EASE_NATIVE_DUMP="${fx_ease_native}" DEPENDS ease_dump_native)
# No library transcendental may reach the curves: their last bit differs
# between the i386 and x86-64 libraries.
add_test(NAME ease_no_libm
  COMMAND sh -c "! nm -u \"$1\" | grep -E ' (sin|cos|tan|sincos|exp|exp2|expm1|pow|log|log2|atan|atan2)(f|l)?(@.*)?$'"
          sh $<TARGET_FILE:fxease>)
