# orvane_headers(TARGET HEADER...): TARGET's headers, named from the source root as everywhere
# ("platform/trace/trace.h"), reachable only by TARGET and what links it. Each library exports an
# include folder of its own that holds links to just its headers, so that including a header of a
# library one does not link fails to compile: the arrows between the layers are walls.
function(orvane_headers target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(header ${ARGN})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL EXECUTABLE)
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
