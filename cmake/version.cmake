# The product version a release sets at build time: SETUP_VERSION, four
# numbers from 0 to 65535 separated by dots (SETUP_VERSION=12.2.1.0
# scripts/build, which passes it on, and refuses blanks that cmake would drop
# from the end of a value). Every file compiled gets it as the four
# TAMVEX_VERSION_* definitions that res/version.h reads; empty, the default
# there stands. Anything else stops the configuration with the reason.
set(SETUP_VERSION "" CACHE STRING "The product version, four dot-separated numbers (empty: res/version.h's)")
if(NOT SETUP_VERSION STREQUAL "")
    set(version_problem "")
    # Shown with its blanks spelled out: a line end in the message would cut it.
    string(REPLACE "\n" "\\n" version_shown "${SETUP_VERSION}")
    string(REPLACE "\r" "\\r" version_shown "${version_shown}")
    string(REPLACE "\t" "\\t" version_shown "${version_shown}")
    if(SETUP_VERSION MATCHES "[ \t\r\n]")
        set(version_problem "it holds a space, a tab or a line end")
    elseif(NOT SETUP_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        set(version_problem "it is not four numbers separated by dots")
    else()
        set(version_parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
        set(version_numbers "")
        foreach(part IN LISTS version_parts)
            # Without leading zeros: the resource compiler reads 010 as octal.
            string(REGEX REPLACE "^0+([0-9])" "\\1" number "${part}")
            string(LENGTH "${number}" digits)
            if(digits GREATER 5 OR number GREATER 65535)
                set(version_problem "${number} is more than 65535, the most a version resource holds")
            endif()
            list(APPEND version_numbers ${number})
        endforeach()
    endif()
    if(NOT version_problem STREQUAL "")
        message(FATAL_ERROR "SETUP_VERSION=\"${version_shown}\" is refused: ${version_problem}. "
                            "Give four numbers from 0 to 65535 separated by dots, e.g. SETUP_VERSION=12.2.1.0")
    endif()
    list(GET version_numbers 0 major)
    list(GET version_numbers 1 minor)
    list(GET version_numbers 2 patch)
    list(GET version_numbers 3 build)
    add_compile_definitions(TAMVEX_VERSION_MAJOR=${major} TAMVEX_VERSION_MINOR=${minor}
                            TAMVEX_VERSION_PATCH=${patch} TAMVEX_VERSION_BUILD=${build})
endif()
