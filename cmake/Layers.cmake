# SPDX-License-Identifier: GPL-3.0-or-later
# Headers are included by their path from the source root ("speech/text/Markup.h"),
# but a target sees only the folders of the libraries it links. Each library
# gets an include root of its own in the build tree, holding one link to its
# source folder under that folder's path; linking the library puts the root
# on the include path. An include of a layer that is not linked (one above,
# or a sibling) fails to build.
function(orvel_headers target)
  cmake_parse_arguments(H "" "" "FOLDER" ${ARGN})
  if(NOT H_FOLDER)
    set(H_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${H_FOLDER})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${H_FOLDER} ${root}/${rel} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
