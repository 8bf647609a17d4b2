# Built-in JSON documents: each is compressed with Brotli at build time by the
# host tool kesmo_pack_json and compiled into the target as a byte array.
#
#   kesmo_embed_json(<target> <name> <document.json>)
#
# defines std::span<const unsigned char> kesmo::embedded::<name>_stream() in
# <target>; the stream is read back with read_embedded_json.

include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KESMO_BROTLI_ENC REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc)

function(kesmo_embed_json target name document)
  if(NOT TARGET kesmo_pack_json)
    add_executable(kesmo_pack_json ${CMAKE_SOURCE_DIR}/tools/embed/pack_json.cpp)
    target_link_libraries(kesmo_pack_json PRIVATE PkgConfig::KESMO_BROTLI_ENC)
    target_compile_features(kesmo_pack_json PRIVATE cxx_std_23)
  endif()
  get_filename_component(source ${document} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/embedded
    COMMAND kesmo_pack_json ${source} ${output} ${name}
    DEPENDS kesmo_pack_json ${source}
    COMMENT "Packing built-in data ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
