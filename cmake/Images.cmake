# pelorin_embed_images(<target> <module-name> <id> <file> [<id> <file>...])
#   Embeds image files (PNG, BMP or ICO) in <target> at build time: a
#   generated source registers each under <module-name> and its resource id
#   when the library loads, so LoadBitmap, LoadIcon and ImageList_LoadImage
#   find them through the module's instance handle. The target must link
#   pelorin_gdi. A file that cannot be decoded is reported on standard error
#   when the library loads and is left out.
include_guard(GLOBAL)


function(pelorin_embed_images target module)
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR odd "${n} % 2")
  if(n EQUAL 0 OR odd)
    message(FATAL_ERROR "pelorin_embed_images needs <id> <file> pairs")
  endif()
  set(files)
  set(args)
  while(pairs)
    list(POP_FRONT pairs id file)
    get_filename_component(abs ${file} ABSOLUTE)
    list(APPEND files ${abs})
    list(APPEND args "${id}=${abs}")
  endwhile()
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
