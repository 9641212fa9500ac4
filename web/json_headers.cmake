# nlohmann-json is header-only, but its CMake package puts /usr/include on
# the include path, where the host's C headers would shadow Emscripten's.
# The WebAssembly build sees only the nlohmann folder, through a link.
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
get_target_property(_peq_json_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
find_path(_peq_json_root nlohmann/json.hpp PATHS ${_peq_json_dirs} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_peq_json_view ${CMAKE_BINARY_DIR}/json_headers)
file(MAKE_DIRECTORY ${_peq_json_view})
file(CREATE_LINK ${_peq_json_root}/nlohmann ${_peq_json_view}/nlohmann SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_peq_json_view})
