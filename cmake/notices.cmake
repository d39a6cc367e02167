# The wrong-disk notice libraries, one per text of res/notices/ (named by the
# language suffix): resource-only 32-bit DLLs in <build>/notices, named as a
# medium carries them under install\. res/make_notice.py writes each resource
# script and fails the build when a notice would not show whole (see there).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB NOTICE_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/notices/*.txt)
set(NOTICE_SCRIPT ${CMAKE_SOURCE_DIR}/res/make_notice.py)
set(NOTICE_LAYOUT ${CMAKE_SOURCE_DIR}/res/notice.ld)

add_custom_target(notices)  # all of them, for a build of the kit's files alone
foreach(text ${NOTICE_TEXTS})
    get_filename_component(suffix ${text} NAME_WE)
    # The fallback's name as the launcher writes it, so that the one file
    # serves both the "US" suffix and the fallback, on any file system.
    if(suffix STREQUAL "US")
        set(library setupus)
    else()
        set(library setup${suffix})
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/notice-scripts/${library}.rc)
    add_custom_command(OUTPUT ${script}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/notice-scripts
        COMMAND ${Python3_EXECUTABLE} ${NOTICE_SCRIPT} ${text} ${script}
        DEPENDS ${text} ${NOTICE_SCRIPT}
        COMMENT "Notice library ${library}.dll from res/notices/${suffix}.txt"
        VERBATIM)
    add_library(notice_${suffix} SHARED ${script})
    add_dependencies(notices notice_${suffix})
    target_include_directories(notice_${suffix} PRIVATE ${CMAKE_SOURCE_DIR}/res)
    set_target_properties(notice_${suffix} PROPERTIES OUTPUT_NAME ${library} PREFIX "" LINKER_LANGUAGE C
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/notices
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/notice-import-libraries
        LINK_DEPENDS ${NOTICE_LAYOUT})
    # No runtime, no entry point, no import directory: nothing in it can run.
    target_link_options(notice_${suffix} PRIVATE -nostdlib -Wl,-e,0 -Wl,-T,${NOTICE_LAYOUT}
        -Wl,--subsystem,windows -Wl,--no-insert-timestamp)
endforeach()
