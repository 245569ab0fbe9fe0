# pelorin_embed_resources(<target> <module-name> <script>)
#   Embeds a resource script (see window/resources.h) in <target> at build
#   time: a generated source registers the module's strings, dialogs and menus
#   under <module-name> when the library loads, and defines the library's
#   PelorinModuleResourceScript() and PelorinModuleName() for its module state
#   (classlib/module.h). The target must link pelorin_window (or a library
#   that does).
include_guard(GLOBAL)

function(pelorin_embed_resources target module script)
  get_filename_component(script_abs ${script} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${script_abs} -DOUT=${out} -DMODULE=${module}
            -P ${PELORIN_CMAKE_DIR}/EmbedResources.cmake
    DEPENDS ${script_abs} ${PELORIN_CMAKE_DIR}/EmbedResources.cmake
    COMMENT "Embedding resources of ${module}")
  target_sources(${target} PRIVATE ${out})
endfunction()

