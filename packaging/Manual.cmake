# The manual Help opens, found beside the program's folder in
# share/corvane/manual: copied there in the build folder too, so that a
# program run from the build opens it. Not under doc/, which a system may
# leave out.
file(GLOB manual_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/manual/*)
set(manual_copies)
foreach(source ${manual_sources})
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/share/corvane/manual/${name})
    add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy} DEPENDS ${source} VERBATIM)
    list(APPEND manual_copies ${copy})
endforeach()
add_custom_target(manual ALL DEPENDS ${manual_copies})
