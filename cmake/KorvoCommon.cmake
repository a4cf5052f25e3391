# Settings every target of the project shares: warnings, strict Qt switches, sanitizers.
add_library(korvo_flags INTERFACE)
target_compile_options(korvo_flags INTERFACE -Wall -Wextra)
target_compile_definitions(korvo_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  # A file's own namespace (CMakeLists.txt) where no batch defines it.
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:KORVO_UNIT=unit>)
# A unit of a batch is included into it, so GCC takes a type in its unnamed
# namespace for a header's and warns when a coroutine's frame holds one.
if(KORVO_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(korvo_flags INTERFACE -Wno-subobject-linkage)
endif()
if(KORVO_SANITIZE)
  # Line tables and function names are all the sanitizers' reports need; the
  # variables' debug information cost a quarter of each unit's compile time.
  # The plain debug build keeps it for the debugger.
  target_compile_options(korvo_flags INTERFACE -g1)
  target_compile_options(korvo_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(korvo_flags INTERFACE -fsanitize=address,undefined)
endif()

# lld links the app and the few hundred test programs several times faster
# than the default linker, which is most of a rebuild after a small change.
# Only for GCC: linked with lld, the libFuzzer build (clang) once ended on an
# exception that the decoder's label reader throws for its caller to catch,
# which its default linker does not.
find_program(KORVO_LLD ld.lld)
if(KORVO_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(korvo_flags INTERFACE -fuse-ld=lld)
endif()

# The flags and the whole source tree as include root: for the engine's own
# units, the host, the tests, benchmarks, fuzz targets and tools. The app's
# layers do not use it (cmake/App.cmake): each of them sees only itself, the
# layers below it and the engine.
add_library(korvo_common INTERFACE)
target_link_libraries(korvo_common INTERFACE korvo_flags)
target_include_directories(korvo_common INTERFACE ${CMAKE_SOURCE_DIR})

# An include root of the given source folders only, made of links in the build
# tree, so that a unit given this root cannot include a folder outside it.
function(korvo_include_root target root)
  set(dir ${CMAKE_BINARY_DIR}/include_roots/${root})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder ${ARGN})
    if(NOT EXISTS ${dir}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${dir})
  else()
    target_include_directories(${target} PUBLIC ${dir})
  endif()
endfunction()

# The engine's headers (sardel, the model readers), which every layer of the
# app may include.
add_library(korvo_engine_includes INTERFACE)
korvo_include_root(korvo_engine_includes engine sardel kelt predictors)

# Shared precompiled headers for the heavy targets; ccache needs the sloppiness
# settings the scripts export to reuse them. The app's core layer links no
# widgets and takes the first; the targets with widgets take the second.
set(KORVO_CORE_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QTimer>
  <QtNetwork/QNetworkAccessManager> <QtNetwork/QNetworkReply>
  <nlohmann/json.hpp> <string> <vector> <map> <memory> <functional> <optional>)
set(KORVO_PCH_HEADERS ${KORVO_CORE_PCH_HEADERS}
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QVBoxLayout>)

# What the tests of the app include beside that: one header compiled once and
# reused by every such test (tests/CMakeLists.txt makes it).
set(KORVO_TEST_PCH_HEADERS ${KORVO_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest> <QtTest/QSignalSpy> <QCoroTask>
  <QtCore/QTemporaryDir> <QtCore/QDir> <QtCore/QFile> <QtCore/QProcess> <QtWidgets/QApplication>
  <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <filesystem> <fstream>)

# Turns moc off for `target` unless one of `sources`, or the header beside a
# source, declares a QObject class.
function(korvo_moc_only_if_needed target)
  set(needs_moc OFF)
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(stem ${path} NAME_WE)
    foreach(file ${path} ${dir}/${stem}.h)
      if(EXISTS ${file})
        file(READ ${file} body)
        if(body MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
          set(needs_moc ON)
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needs_moc})
endfunction()

# One test executable per test file. LIBS names what it links; tests that need
# a QApplication link korvo_test_support (its main), the rest GTest::gtest_main.
include(GoogleTest)
function(korvo_add_gtest name)
  # LABEL: the CTest label of its tests, one of unit (neither stand-ins nor a
  # display), standin (the loopback stand-ins) and display (the program or an X
  # server started); scripts/test.sh runs the display tests in a stage of their own.
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|standin|display)$")
    message(FATAL_ERROR "korvo_add_gtest(${name}): LABEL unit, standin or display, not '${T_LABEL}'")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE korvo_common GTest::gtest GTest::gmock ${T_LIBS})
  # moc only where a test declares a QObject class of its own: for the others
  # it would compile one empty unit per test, with the precompiled header.
  korvo_moc_only_if_needed(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin
    BUILD_RPATH "${KORVO_RUNTREE};${KORVO_DATA_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${T_LABEL})
  # The source and runnable trees reach the tests as compile definitions: a list
  # in ENVIRONMENT would be split apart by the PROPERTIES argument.
  target_compile_definitions(${name} PRIVATE KORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KORVO_RUNTREE_DIR="${KORVO_RUNTREE}")
  # Tests built against the app share its headers' precompiled form; the
  # libraries' own tests (no Qt) compile as they are. Qt's test library defines
  # the folder a test is declared in (QT_TESTCASE_BUILDDIR), and GCC refuses a
  # header precompiled under another value: only the tests of the folder that
  # makes it can reuse it.
  if(TARGET korvo_test_pch AND CMAKE_CURRENT_BINARY_DIR STREQUAL KORVO_TEST_PCH_DIR
     AND ("app" IN_LIST T_LIBS OR "korvo_test_support" IN_LIST T_LIBS))
    target_precompile_headers(${name} REUSE_FROM korvo_test_pch)
  endif()
endfunction()

# The library headers a header check may take precompiled. They cost most of
# each unit's time (Qt's core and widgets, the JSON library, QCoro), and a
# header is given only those of them that it includes itself, directly or
# through a header of this project: nothing it forgot to include is handed to it.
set(KORVO_CHECK_PCH_CANDIDATES <QString> <QWidget> <nlohmann/json.hpp> <QCoroTask>)

# korvo_written_includes(out header): the <...> includes of `header` and of the
# project headers it includes, followed through the project's headers only.
function(korvo_written_includes out header)
  string(MAKE_C_IDENTIFIER "${header}" key)
  get_property(done GLOBAL PROPERTY KORVO_INCLUDES_DONE_${key} SET)
  if(done)
    get_property(found GLOBAL PROPERTY KORVO_INCLUDES_${key})
    set(${out} "${found}" PARENT_SCOPE)
    return()
  endif()
  # Marked before the walk, so that a circle of includes ends.
  set_property(GLOBAL PROPERTY KORVO_INCLUDES_DONE_${key} TRUE)
  set(found)
  get_filename_component(dir ${header} DIRECTORY)
  file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*" "\\1" written "${line}")
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" path "${written}")
    set(project_header "")
    foreach(candidate ${CMAKE_SOURCE_DIR}/${path} ${dir}/${path})
      if(NOT project_header AND EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        set(project_header ${candidate})
      endif()
    endforeach()
    if(project_header)
      korvo_written_includes(inner ${project_header})
      list(APPEND found ${inner})
    else()
      list(APPEND found "<${path}>")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set_property(GLOBAL PROPERTY KORVO_INCLUDES_${key} "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# korvo_check_headers(name HEADERS files... LIBS targets... INCLUDES folders...)
# Compiles each header alone, in a generated unit that includes only it, with
# the usage requirements of LIBS and the include folders INCLUDES: without the
# app's precompiled header and outside any batch, so that a header leaning on
# what its includers happened to include before it does not build. Headers
# that include the same of the library headers above share a precompiled form
# of just those. The units compile without debug information; nothing links them.
function(korvo_check_headers name)
  if(NOT KORVO_CHECK_HEADERS)
    return()
  endif()
  cmake_parse_arguments(H "" "" "HEADERS;LIBS;INCLUDES" ${ARGN})
  set(groups)
  foreach(header ${H_HEADERS})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    set(unit ${CMAKE_BINARY_DIR}/header_check/${rel}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${rel}\"\n")
    korvo_written_includes(written ${header})
    set(shared)
    foreach(candidate ${KORVO_CHECK_PCH_CANDIDATES})
      if(candidate IN_LIST written)
        list(APPEND shared ${candidate})
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "pch_${shared}" group)
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(units_${group})
      set(pch_${group} ${shared})
    endif()
    list(APPEND units_${group} ${unit})
  endforeach()
  set(targets)
  foreach(group ${groups})
    list(LENGTH units_${group} count)
    set(pch ${pch_${group}})
    # A precompiled header costs about what one unit does.
    if(count LESS 3)
      set(pch)
    endif()
    if(pch)
      set(target ${name}_${group})
    else()
      set(target ${name}_plain)
    endif()
    if(NOT TARGET ${target})
      add_library(${target} OBJECT)
      target_link_libraries(${target} PRIVATE ${H_LIBS})
      target_include_directories(${target} PRIVATE ${H_INCLUDES})
      target_compile_options(${target} PRIVATE -g0)
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      if(pch)
        target_precompile_headers(${target} PRIVATE ${pch})
      else()
        set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
      endif()
      list(APPEND targets ${target})
    endif()
    target_sources(${target} PRIVATE ${units_${group}})
  endforeach()
  add_custom_target(${name} DEPENDS ${targets})
endfunction()
