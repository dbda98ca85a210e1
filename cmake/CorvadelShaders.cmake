# The shader build: shaders/<subsystem>/<Name><Stage>.hlsl (Stage VS, PS or CS,
# entry point main, shader model 5.0) -> glslang SPIR-V -> corvadel_shaderc
# post-pass (UAV counters moved, structured buffers packed as D3D12 packs them,
# binding convention checked) -> spirv-val (scalar block layout) ->
# CompiledShaders/<Name><Stage>.h holding g_p<Name><Stage>[], plus
# CompiledShaders/<Name><Stage>Layout.h with the reflected block layouts.
# Any failing step fails the build.
include_guard(GLOBAL)

find_program(CORVADEL_GLSLANG glslangValidator REQUIRED)
find_program(CORVADEL_SPIRV_VAL spirv-val REQUIRED)

# The register-to-binding shifts come from the convention's header, so the
# flags and the Direct3D 12 layer cannot disagree.
set(CORVADEL_SHADER_BINDINGS_HEADER ${CMAKE_SOURCE_DIR}/platform/d3d12/shader/ShaderBindings.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVADEL_SHADER_BINDINGS_HEADER})
file(STRINGS ${CORVADEL_SHADER_BINDINGS_HEADER} _corvadel_binding_lines
  REGEX "^inline constexpr uint32_t k[A-Za-z]+BindingBase = [0-9]+;")
foreach(line ${_corvadel_binding_lines})
  string(REGEX MATCH "k([A-Za-z]+)BindingBase = ([0-9]+)" _ "${line}")
  set(_corvadel_base_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
foreach(kind Cbv Sampler Srv Uav Counter)
  if(NOT DEFINED _corvadel_base_${kind})
    message(FATAL_ERROR "k${kind}BindingBase not found in ${CORVADEL_SHADER_BINDINGS_HEADER}")
  endif()
endforeach()
# Cached so that every directory that includes this module sees them.
set(CORVADEL_GLSLANG_BINDING_FLAGS
  --hlsl-iomap
  --shift-cbuffer-binding ${_corvadel_base_Cbv}
  --shift-sampler-binding ${_corvadel_base_Sampler}
  --shift-texture-binding ${_corvadel_base_Srv}
  --shift-UAV-binding ${_corvadel_base_Uav}
  CACHE INTERNAL "glslang flags of the binding convention")
set(CORVADEL_GLSLANG_FLAGS -D -V --target-env vulkan1.1 -e main -fhlsl_functionality1 ${CORVADEL_GLSLANG_BINDING_FLAGS}
  CACHE INTERNAL "glslang flags of the shader build")

if(NOT TARGET corvadel_shaderc)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tools/shaderc ${CMAKE_BINARY_DIR}/tools/shaderc)
endif()

# corvadel_compile_shaders(<target> OUTPUT_DIR <dir> SOURCES <x.hlsl>...)
# Makes <target>, an INTERFACE library whose include path holds
# <dir>/CompiledShaders/, depending on every listed shader's header.
function(corvadel_compile_shaders target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES" ${ARGN})
  set(header_dir ${ARG_OUTPUT_DIR}/CompiledShaders)
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.spirv)
  file(MAKE_DIRECTORY ${header_dir} ${work_dir})
  configure_file(${CMAKE_SOURCE_DIR}/platform/d3d12/shader/ShaderLayout.h ${header_dir}/ShaderLayout.h COPYONLY)

  set(headers)
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    if(name MATCHES "VS$")
      set(stage vert)
    elseif(name MATCHES "PS$")
      set(stage frag)
    elseif(name MATCHES "CS$")
      set(stage comp)
    else()
      message(FATAL_ERROR "${source}: a shader's name ends in VS, PS or CS")
    endif()
    # Every target's headers may meet on one include path (a test links the
    # core's shaders too), so a name serves one shader in the whole build.
    get_property(all_names GLOBAL PROPERTY CORVADEL_SHADER_NAMES)
    if(name IN_LIST all_names)
      message(FATAL_ERROR "${source}: a second shader named ${name} in the build")
    endif()
    set_property(GLOBAL APPEND PROPERTY CORVADEL_SHADER_NAMES ${name})

    set(raw ${work_dir}/${name}.raw.spv)
    set(spv ${work_dir}/${name}.spv)
    set(header ${header_dir}/${name}.h)
    set(layout ${header_dir}/${name}Layout.h)
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
    add_custom_command(
      OUTPUT ${raw} ${spv} ${header} ${layout}
      COMMAND ${CORVADEL_GLSLANG} ${CORVADEL_GLSLANG_FLAGS} -S ${stage} --depfile ${work_dir}/${name}.d
              -o ${raw} ${source}
      COMMAND $<TARGET_FILE:corvadel_shaderc> postpass ${raw} ${spv}
      COMMAND ${CORVADEL_SPIRV_VAL} --target-env vulkan1.1 --scalar-block-layout ${spv}
      COMMAND $<TARGET_FILE:corvadel_shaderc> embed ${spv} ${header_dir} ${name} ${shown}
      DEPENDS ${source} corvadel_shaderc
      DEPFILE ${work_dir}/${name}.d
      COMMENT "Compiling shader ${shown}"
      VERBATIM)
    list(APPEND headers ${header} ${layout})
  endforeach()

  add_custom_target(${target}_compile DEPENDS ${headers})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${ARG_OUTPUT_DIR})
  add_dependencies(${target} ${target}_compile)
endfunction()
