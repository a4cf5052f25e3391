# The app library data/app.so: everything of the product, loaded by the engine.
#
# It is put together from four layers, each a static library that sees only
# its own folders, the layers below it and the engine (sardel, the model
# readers). An include that points up, say from providers/ into pages/, does
# not compile. Where a lower layer must open a screen it asks the navigator
# for a named route (utils/routes.h), which the screens register.
#
#   core      config database models utils lang   fixed data, records, storage, helpers
#   state     providers services                  the app state and the clients of the services
#   controls  widgets stripe                      the shared controls
#   screens   pages app                           the screens and the frame
set(KORVO_LAYERS core state controls screens)
set(KORVO_LAYER_core config database models utils lang)
set(KORVO_LAYER_state providers services)
set(KORVO_LAYER_controls widgets stripe)
set(KORVO_LAYER_screens pages app)

# OpenSSL's headers only: the crypto library is loaded at its first use
# (utils/crypto_library.h), not with the app, and the TLS back end of Qt loads
# its own.
add_library(korvo_openssl_headers INTERFACE)
target_include_directories(korvo_openssl_headers INTERFACE ${OPENSSL_INCLUDE_DIR})

# What each layer links. The core has no widgets: a control or a screen in it
# does not compile. The layers above it have them (the app state already opens
# screens, toasts and snackbars through the navigator).
set(KORVO_LINK_core korvo_flags sardel sardel_base kelt quillon
  Qt6::Core Qt6::Gui Qt6::Network Qt6::Concurrent QCoro6::Core QCoro6::Network
  nlohmann_json::nlohmann_json korvo_openssl_headers ZLIB::ZLIB ${CMAKE_DL_LIBS})
set(KORVO_LINK_widgets ${KORVO_LINK_core} sardel_ui Qt6::Widgets Qt6::Svg Qt6::SvgWidgets)
set(KORVO_LINK_state ${KORVO_LINK_widgets})
set(KORVO_LINK_controls ${KORVO_LINK_widgets})
set(KORVO_LINK_screens ${KORVO_LINK_widgets})

set(below)
foreach(layer ${KORVO_LAYERS})
  set(sources)
  foreach(dir ${KORVO_LAYER_${layer}})
    if(dir STREQUAL "app")
      # The program's own start (app/) without the folders below it.
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    endif()
    list(APPEND sources ${found})
  endforeach()
  set(target korvo_${layer})
  add_library(${target} STATIC ${sources})
  korvo_include_root(${target} ${layer} ${KORVO_LAYER_${layer}})
  target_link_libraries(${target} PUBLIC ${KORVO_LINK_${layer}} PRIVATE ${below})
  # Two precompiled headers: the core's, without widgets, and one with them
  # made by the state layer and reused by the layers above it.
  if(layer STREQUAL "core")
    target_precompile_headers(${target} PRIVATE ${KORVO_CORE_PCH_HEADERS})
  elseif(layer STREQUAL "state")
    target_precompile_headers(${target} PRIVATE ${KORVO_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM korvo_state)
  endif()
  # Each header of the layer compiles alone, with the layer's own include root.
  list(FILTER sources INCLUDE REGEX "\\.h$")
  set(roots)
  foreach(seen ${below} ${target})
    string(REPLACE "korvo_" "" seen_layer ${seen})
    list(APPEND roots ${CMAKE_BINARY_DIR}/include_roots/${seen_layer})
  endforeach()
  korvo_check_headers(${target}_headers HEADERS ${sources} LIBS ${KORVO_LINK_${layer}} INCLUDES ${roots})
  list(APPEND below ${target})
endforeach()

target_compile_definitions(korvo_screens PRIVATE KORVO_VERSION="${KORVO_VERSION_TEXT}")
# Every unit of the four layers goes into the library, whether or not the
# program's own start reaches it: the tests and tools link the library too.
# The model reader's units come first: the library code they share with the
# layers (the JSON lexer, strings) then binds to their optimised copies, which
# the linker keeps as the first it meets (predictors/CMakeLists.txt says why).
add_library(app SHARED $<TARGET_OBJECTS:quillon> $<TARGET_OBJECTS:korvo_core> $<TARGET_OBJECTS:korvo_state>
  $<TARGET_OBJECTS:korvo_controls> $<TARGET_OBJECTS:korvo_screens>)
# The library's calls to its own functions bind inside it when it is linked,
# so loading it (which the first frame waits for) looks up only what it takes
# from other libraries. Data stays interposable: a test program may hold a copy
# of a class's static data, and the library must use that one.
target_link_options(app PRIVATE -Wl,-Bsymbolic-functions)
set_target_properties(app PROPERTIES PREFIX "" SUFFIX ".so" LINKER_LANGUAGE CXX AUTOMOC OFF
  LIBRARY_OUTPUT_DIRECTORY ${KORVO_DATA_DIR}
  BUILD_RPATH "${KORVO_RUNTREE};${KORVO_DATA_DIR}")
target_link_libraries(app PUBLIC korvo_common ${KORVO_LINK_widgets})

# Asset files beside the library, refreshed at every build.
add_custom_target(korvo_assets ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVO_DATA_DIR}/sardel_assets
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${KORVO_DATA_DIR}/sardel_assets
  COMMENT "Copying asset files")
add_dependencies(app korvo_assets)

# The country picker's phone-number module, beside the library.
add_subdirectory(${CMAKE_SOURCE_DIR}/phone_regions ${CMAKE_BINARY_DIR}/phone_regions)
add_dependencies(app phone_regions)
