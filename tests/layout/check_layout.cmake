# The tree's layout, read from its includes and its CMake files:
#   - tools/ and hosts/ include nothing from each other;
#   - hostlib/ includes nothing from tools/ or hosts/;
#   - none of them includes a header of src/ outside src/predict (the
#     library's predictable arithmetic), nor links peq_private_headers (the
#     tests' view of all of src/);
#   - no include climbs out of its own folder by a relative ../ path.
# A folder is a program's or library's own: tools/peq, hosts/alsa, hostlib/kit.
# cmake -DROOT=<source tree> -P check_layout.cmake; fails listing every breach.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layout.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(checked_tops tools hosts hostlib examples)
set(source_globs *.c *.h *.cc *.cpp *.hpp *.S)

# Every file an include could name, relative to the root.
set(indexed)
foreach(top src include conform hostlib tools hosts examples)
  foreach(glob IN LISTS source_globs)
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${top}/${glob}")
    list(APPEND indexed ${found})
  endforeach()
endforeach()

# The folder a path belongs to: its first two components.
function(owner_of path out)
  string(REGEX MATCH "^[^/]+(/[^/]+)?" owner "${path}")
  if(owner MATCHES "^[^/]+/[^/]+$" AND EXISTS "${ROOT}/${owner}" AND NOT IS_DIRECTORY "${ROOT}/${owner}")
    string(REGEX MATCH "^[^/]+" owner "${path}")
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# Where an including folder may not reach.
function(forbidden_for top candidate out)
  set(why "")
  if(candidate MATCHES "^src/" AND NOT candidate MATCHES "^src/predict/")
    set(why "a private header of the library (only src/predict is for programs)")
  elseif(top STREQUAL "tools" AND candidate MATCHES "^hosts/")
    set(why "a header of hosts/ (tools/ and hosts/ share only hostlib/)")
  elseif(top STREQUAL "hosts" AND candidate MATCHES "^tools/")
    set(why "a header of tools/ (tools/ and hosts/ share only hostlib/)")
  elseif(top STREQUAL "hostlib" AND candidate MATCHES "^(tools|hosts)/")
    set(why "a header of a program (hostlib/ serves tools/ and hosts/)")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

set(breaches)
foreach(top IN LISTS checked_tops)
  set(files)
  foreach(glob IN LISTS source_globs)
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${top}/${glob}")
    list(APPEND files ${found})
  endforeach()
  foreach(file IN LISTS files)
    owner_of("${file}" owner)
    get_filename_component(dir "${file}" DIRECTORY)
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" name "${line}")
      if(name MATCHES "(^|/)\\.\\./")
        cmake_path(SET climbed NORMALIZE "${dir}/${name}")
        if(NOT climbed MATCHES "^${owner}/")
          list(APPEND breaches "${file}: #include \"${name}\" climbs out of ${owner}/ by a relative path")
          continue()
        endif()
      endif()
      if(EXISTS "${ROOT}/${dir}/${name}")
        continue()  # beside the including file
      endif()
      # The files the name can reach through an include folder; one in an
      # allowed place is the one meant.
      string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" escaped "${name}")
      set(candidates ${indexed})
      list(FILTER candidates INCLUDE REGEX "(^|/)${escaped}$")
      set(why "")
      foreach(candidate IN LISTS candidates)
        forbidden_for("${top}" "${candidate}" reason)
        if(reason STREQUAL "" OR candidate MATCHES "^${owner}/")
          set(why "")
          break()
        endif()
        set(why "${reason}: ${candidate}")
      endforeach()
      if(NOT why STREQUAL "")
        list(APPEND breaches "${file}: #include \"${name}\" names ${why}")
      endif()
    endforeach()
  endforeach()

  # The build files: no private view of src/, no reach into the other folder.
  file(GLOB_RECURSE cmake_files RELATIVE "${ROOT}" "${ROOT}/${top}/CMakeLists.txt" "${ROOT}/${top}/*.cmake")
  foreach(file IN LISTS cmake_files)
    file(STRINGS "${ROOT}/${file}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*$" "" code "${line}")
      if(code MATCHES "peq_private_headers|PROJECT_SOURCE_DIR}/src([/ )]|$)")
        list(APPEND breaches "${file}: uses the library's private headers: ${line}")
      endif()
      if((top STREQUAL "tools" AND code MATCHES "PROJECT_SOURCE_DIR}/hosts")
         OR (top STREQUAL "hosts" AND code MATCHES "PROJECT_SOURCE_DIR}/tools")
         OR (top STREQUAL "hostlib" AND code MATCHES "PROJECT_SOURCE_DIR}/(tools|hosts)"))
        list(APPEND breaches "${file}: reaches into another folder: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  list(LENGTH breaches count)
  list(JOIN breaches "\n  " listed)
  message(FATAL_ERROR "layout: ${count} breach(es):\n  ${listed}")
endif()
message(STATUS "layout: tools/, hosts/, hostlib/ and examples/ keep to their folders")
