# Writes OUT, a header naming the commit the tools are built from
# (TAMVEX_TOOL_COMMIT: "git describe --always --dirty" of the checkout, or
# "unknown" outside one). Run at every build; the file is rewritten only when
# the commit changed, so nothing is rebuilt otherwise. SETUP_TOOL_COMMIT in
# the environment names it instead: a copy of the sources outside the
# checkout (scripts/check-release builds one) is then built as the checkout.
if(NOT "$ENV{SETUP_TOOL_COMMIT}" STREQUAL "")
    set(commit "$ENV{SETUP_TOOL_COMMIT}")
    set(status 0)
else()
    execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
endif()
if(NOT status EQUAL 0 OR commit STREQUAL "")
    set(commit "unknown")
endif()
set(text "// Written by cmake/tool_commit.cmake at build time.\n#pragma once\n#define TAMVEX_TOOL_COMMIT \"${commit}\"\n")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
endif()
