# The targets ace, crypto and gmock_main, for whichever system is being built for.

add_library(ace INTERFACE)
add_library(crypto INTERFACE)

if(WIN32)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/cache-dir OUTPUT_VARIABLE cache
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(prefix ${cache}/${TARN_TARGET})
  if(NOT EXISTS ${prefix}/lib/libACE.a OR NOT EXISTS ${prefix}/lib/libcrypto.a)
    message(FATAL_ERROR "OpenSSL and ACE are not built for ${TARN_TARGET} yet: run 'make setup'.")
  endif()
  target_include_directories(ace SYSTEM INTERFACE ${prefix}/include)
  target_compile_definitions(ace INTERFACE ACE_AS_STATIC_LIBS ACE_NO_INLINE)
  target_link_libraries(ace INTERFACE ${prefix}/lib/libACE.a ws2_32 mswsock iphlpapi netapi32)
  target_include_directories(crypto SYSTEM INTERFACE ${prefix}/include)
  target_link_libraries(crypto INTERFACE ${prefix}/lib/libcrypto.a ws2_32 crypt32)
else()
  find_library(ACE_LIBRARY ACE REQUIRED)
  find_library(CRYPTO_LIBRARY crypto REQUIRED)
  target_link_libraries(ace INTERFACE ${ACE_LIBRARY})
  target_link_libraries(crypto INTERFACE ${CRYPTO_LIBRARY})
endif()

set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, as Debian's package installs them")
set(INSTALL_GTEST OFF)
add_subdirectory(${GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
