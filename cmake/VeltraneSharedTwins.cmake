# Tests link the server, the client and the program's library as shared libraries ("twins" of the
# static libraries the program links, made of the same objects). Each test linked most of the
# static libraries again: about two and a half seconds of a processor per test, a fifth of a clean
# build, and some 20 MB per test binary. A test binary now holds its own code only.
#
# The objects are the same: Qt asks for position-independent code anyway, and nothing is hidden
# but libvessa's internals (see the top-level CMakeLists.txt), so the twins export what the tests
# call. The benchmarks keep linking the static libraries, as the program does, so that their
# figures are the program's.
option(VELTRANE_SHARED_TEST_LIBRARIES
  "Tests link the server, client and program libraries as shared libraries" ON)

# veltrane_shared_twin(<twin> MEMBERS <static or interface libraries...> [OBJECTS <object libraries...>])
# A shared library of the members' objects (and the object libraries'), with their usage
# requirements; a member's link to a member of another twin becomes a link to that twin.
function(veltrane_shared_twin twin)
  cmake_parse_arguments(T "" "" "MEMBERS;OBJECTS" ${ARGN})
  add_library(${twin} SHARED)
  set_target_properties(${twin} PROPERTIES AUTOMOC OFF LINKER_LANGUAGE CXX)
  # Kept by every test that names it, also one that calls none of its functions: such a test may
  # still read the resources compiled into it (the template database, say), which register
  # themselves when the library loads.
  target_link_options(${twin} INTERFACE "LINKER:--no-as-needed")
  foreach(member IN LISTS T_MEMBERS)
    set_property(GLOBAL PROPERTY VELTRANE_TWIN_OF_${member} ${twin})
  endforeach()
  foreach(member IN LISTS T_MEMBERS)
    get_target_property(type ${member} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_sources(${twin} PRIVATE $<TARGET_OBJECTS:${member}>)
      get_target_property(links ${member} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${member} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS links interface_links)
      if(item MATCHES "-NOTFOUND$")
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      veltrane_twin_of(item "${item}")
      if(NOT item STREQUAL twin)
        target_link_libraries(${twin} PUBLIC ${item})
      endif()
    endforeach()
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(values ${member} INTERFACE_${property})
      if(values)
        set_property(TARGET ${twin} APPEND PROPERTY INTERFACE_${property} ${values})
      endif()
    endforeach()
  endforeach()
  foreach(objects IN LISTS T_OBJECTS)
    target_sources(${twin} PRIVATE $<TARGET_OBJECTS:${objects}>)
  endforeach()
endfunction()

# veltrane_twin_of(<variable> <library>)
# The shared twin that tests link in place of library (an alias is resolved first), or library
# itself when it has none.
function(veltrane_twin_of variable library)
  set(result "${library}")
  if(VELTRANE_SHARED_TEST_LIBRARIES AND TARGET "${library}")
    get_target_property(real "${library}" ALIASED_TARGET)
    if(NOT real)
      set(real "${library}")
    endif()
    get_property(twin GLOBAL PROPERTY VELTRANE_TWIN_OF_${real})
    if(twin)
      set(result ${twin})
    endif()
  endif()
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# veltrane_twins_of(<variable> <libraries...>)
function(veltrane_twins_of variable)
  set(result)
  foreach(library IN LISTS ARGN)
    veltrane_twin_of(library "${library}")
    list(APPEND result "${library}")
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()
