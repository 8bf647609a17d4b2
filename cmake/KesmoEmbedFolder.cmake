# A folder of files built into a target: each file is compressed with Brotli
# at build time by the host tool kesmo_pack_folder and compiled in as a byte
# array, listed under its path from the folder root ("/welcome/index.html").
#
#   kesmo_embed_folder(<target> <name> <folder>)
#
# defines, in namespace kesmo::embedded of <target>,
#   std::span<const std::string_view> <name>_paths()   (sorted)
#   std::span<const std::size_t> <name>_sizes()         (unpacked sizes)
#   std::span<const std::span<const unsigned char>> <name>_streams()
# Every file below the folder is packed; adding or removing one re-runs the
# configuration.

include_guard(GLOBAL)
include(KesmoEmbed)

function(kesmo_pack_folder_tool)
  if(NOT TARGET kesmo_pack_folder)
    add_executable(kesmo_pack_folder ${CMAKE_SOURCE_DIR}/tools/embed/pack_folder.cpp)
    target_link_libraries(kesmo_pack_folder PRIVATE PkgConfig::KESMO_BROTLI_ENC)
    target_compile_features(kesmo_pack_folder PRIVATE cxx_std_23)
  endif()
endfunction()

function(kesmo_embed_folder target name folder)
  get_filename_component(root ${folder} ABSOLUTE)
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*)
  list(SORT files)
  kesmo_embed_built_files(${target} ${name} ${root} ${files})
endfunction()

# Files that the build makes, packed the same way: <files> are paths below
# <root> that other rules of the build produce.
#
#   kesmo_embed_built_files(<target> <name> <root> <files>...)
function(kesmo_embed_built_files target name root)
  kesmo_pack_folder_tool()
  set(sources)
  foreach(file IN LISTS ARGN)
    list(APPEND sources ${root}/${file})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND kesmo_pack_folder ${root} ${output} ${name} ${ARGN}
    DEPENDS kesmo_pack_folder ${sources}
    COMMENT "Packing the files of ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
