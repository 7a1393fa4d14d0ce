# How the project's libraries, tests and fuzz targets are declared.

# One folder of Client/src. WINDOWS sources are left out of the native build.
function(tarn_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;WINDOWS;USES;PRIVATE;WINDOWS_LIBRARIES")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Client/src ${PROJECT_SOURCE_DIR}/Client/include)
  target_link_libraries(${name} PUBLIC ${arg_USES} PRIVATE ${arg_PRIVATE})
  if(WIN32)
    target_sources(${name} PRIVATE ${arg_WINDOWS})
    target_link_libraries(${name} PRIVATE ${arg_WINDOWS_LIBRARIES})
  endif()
endfunction()

# A DLL that ships, with its version resource. It exports what the .def file among its SOURCES lists, and name.lib
# beside it lets Microsoft's linker link with it.
function(tarn_dll name description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;USES")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.rc.in Version.rc @ONLY)
  add_library(${name} SHARED ${arg_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/Version.rc
                             ${PROJECT_SOURCE_DIR}/Client/src/platform/DllRuntime.cpp)
  target_link_libraries(${name} PRIVATE ${arg_USES})
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  foreach(function once key_create getspecific setspecific) # See DllRuntime.cpp.
    target_link_options(${name} PRIVATE -Wl,--wrap=pthread_${function})
  endforeach()
  set_target_properties(${name} PROPERTIES PREFIX "")

  # A short import library, as Microsoft's own tools make. On 32-bit x86 each symbol carries the underscore of a cdecl
  # function, and imports the export's plain name.
  find_program(DLLTOOL llvm-dlltool-14 REQUIRED)
  set(definitions ${arg_SOURCES})
  list(FILTER definitions INCLUDE REGEX "\\.def$")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  else()
    set(machine i386:x86-64)
  endif()
  set(import_library ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.lib)
  add_custom_command(
    OUTPUT ${import_library}
    DEPENDS ${definitions}
    COMMAND ${DLLTOOL} -m ${machine} -d ${CMAKE_CURRENT_SOURCE_DIR}/${definitions} -l ${import_library}
    VERBATIM)
  add_custom_target(${name}_import_library DEPENDS ${import_library})
  add_dependencies(${name} ${name}_import_library)
endfunction()

# A program under tests/. A fake named in USES is linked as an object, so it takes the real seam's place.
function(tarn_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;USES")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${arg_USES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
endfunction()

# A GoogleTest program, run by CTest in a network namespace (and a Wine prefix) of its own.
function(tarn_unit_test name)
  tarn_test_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE gmock_main)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-isolated $<TARGET_FILE:${name}>)
endfunction()

# A libFuzzer target named fuzz_<name>. CTest replays tests/fuzz/corpus/<name>; 'make fuzz' searches from it.
function(tarn_fuzzer name)
  tarn_test_program(fuzz_${name} ${ARGN})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz_${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-isolated $<TARGET_FILE:fuzz_${name}> -runs=0
                                     ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
endfunction()
