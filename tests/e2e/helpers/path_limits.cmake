# path_limits: measures under Wine the longest path each ANSI call of the
# launcher accepts (ansi_limits_e2e_test.cpp).
add_executable(path_limits ${CMAKE_CURRENT_SOURCE_DIR}/path_limits.cpp)
target_compile_options(path_limits PRIVATE -Wall -Wextra -Werror)
target_link_options(path_limits PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(path_limits PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
