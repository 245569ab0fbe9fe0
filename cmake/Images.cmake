# pelorin_embed_images(<target> <module-name> [BITMAP|ICON] <id> <file> [[BITMAP|ICON] <id> <file>...])
#   Embeds image files (PNG, BMP or ICO) in <target> at build time: a
#   generated source registers each under <module-name> and its resource id
#   when the library loads, so LoadBitmap, LoadIcon and ImageList_LoadImage
#   find them through the module's instance handle. The words BITMAP and ICON
#   give the kind of the pairs that follow them, so a bitmap and an icon may
#   share an id; pairs before either word answer for both kinds. The target
#   must link pelorin_gdi. A file that cannot be decoded is reported on
#   standard error when the library loads and is left out.
include_guard(GLOBAL)


function(pelorin_embed_images target module)
  set(words ${ARGN})
  set(kind kAny)
  set(files)
  set(args)
  while(words)
    list(POP_FRONT words first)
    if(first STREQUAL "BITMAP")
      set(kind kBitmap)
      continue()
    elseif(first STREQUAL "ICON")
      set(kind kIcon)
      continue()
    endif()
    if(NOT words)
      message(FATAL_ERROR "pelorin_embed_images needs <id> <file> pairs")
    endif()
    list(POP_FRONT words file)
    get_filename_component(abs ${file} ABSOLUTE)
    list(APPEND files ${abs})
    list(APPEND args "${first}=${kind}=${abs}")
  endwhile()
  if(NOT args)
    message(FATAL_ERROR "pelorin_embed_images needs <id> <file> pairs")
  endif()
  string(REPLACE ";" "|" joined "${args}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_images.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DIMAGES=${joined}" -DOUT=${out} -DMODULE=${module}
            -P ${PELORIN_CMAKE_DIR}/EmbedImages.cmake
    DEPENDS ${files} ${PELORIN_CMAKE_DIR}/EmbedImages.cmake
    COMMENT "Embedding images of ${module}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
