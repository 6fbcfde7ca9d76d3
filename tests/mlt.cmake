# The native build (mlt/, built into build/mlt/ by mlt/hook.cmake): its
# programs run here.
set(fx_native_tests ${FX_MLT_BINARY_DIR}/tests)

add_test(NAME native_golden
         COMMAND ${fx_native_tests}/fxnative_golden $<TARGET_FILE:fxgolden> ${FX_PLUGIN_DIR})

add_test(NAME native_units COMMAND ${fx_native_tests}/fxnative_tests)

add_test(NAME native_catalog COMMAND ${fx_native_tests}/fxnative_catalog)

# The module in real melt, compared with the host tool (not in the sanitized
# build, which has no module: melt cannot load an instrumented library).
if(NOT FX_SANITIZE)
  set(fx_melt_cases Melt.AnimatedParametersFollowTheirKeyframes
      Melt.SeveralThreadsGiveTheFramesOfOne Melt.ReverseRendersFromBToA
      Melt.BadValuesRenderWithTheDocumentedChoiceAndLogOnce
      Melt.BadKeyframeIsLoggedAsWrittenAndFramesRender
      Melt.QueryShowsTheTransitionsAndTheirParameters
      MeltFrames.OneFrameTransitionsRenderPositionZeroOfOne
      MeltFrames.AlwaysActiveTransitionsRunOverTheAClip
      MeltFrames.EaseRendersAsFxhostEase MeltFrames.ProgressRendersAtItsPositions
      MeltFrames.ProgressByFieldsRendersEachFieldAtItsPosition MeltFrames.RandomProjectsMatchHostRender)
  foreach(name ${FX_BUILT_PLUGINS})
    list(APPEND fx_melt_cases Transitions/MeltMix.MatchesHostRender/${name}
         Transitions/MeltFields.InterlacedFramesRenderByFields/${name})
  endforeach()
  foreach(t ${fx_melt_cases})
    add_test(NAME ${t} COMMAND ${fx_native_tests}/fxmelt_tests "--gtest_filter=${t}")
    # A melt that never ends fails its case in minutes, not at ctest's
    # default of 25.
    set_tests_properties(${t} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
