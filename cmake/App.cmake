# The app library data/app.so: everything of the product, loaded by the engine.
set(KORVO_APP_DIRS config database models providers services utils widgets pages stripe lang)
set(KORVO_APP_SOURCES)
foreach(dir ${KORVO_APP_DIRS})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(APPEND KORVO_APP_SOURCES ${found})
endforeach()
file(GLOB top CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h)
list(APPEND KORVO_APP_SOURCES ${top})

add_library(app SHARED ${KORVO_APP_SOURCES})
target_compile_definitions(app PRIVATE KORVO_VERSION="${KORVO_VERSION_TEXT}")
set_target_properties(app PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${KORVO_DATA_DIR}
  BUILD_RPATH "${KORVO_RUNTREE};${KORVO_DATA_DIR}")
target_link_libraries(app PUBLIC korvo_common sardel sardel_ui
  Qt6::Widgets Qt6::Network Qt6::Svg Qt6::SvgWidgets Qt6::Concurrent
  QCoro6::Core QCoro6::Network nlohmann_json::nlohmann_json OpenSSL::Crypto OpenSSL::SSL ZLIB::ZLIB)
foreach(lib kelt quillon)
  if(TARGET ${lib})
    target_link_libraries(app PUBLIC ${lib})
  endif()
endforeach()
# The country dial codes of the support form come from the phone-number
# library, which ships no CMake package of its own.
# Its headers are in the compiler's own include path.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
find_library(PHONENUMBER_LIBRARY NAMES phonenumber REQUIRED)
target_link_libraries(app PRIVATE ${PHONENUMBER_LIBRARY})
target_precompile_headers(app PRIVATE ${KORVO_PCH_HEADERS})

# Asset files beside the library, refreshed at every build.
add_custom_target(korvo_assets ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVO_DATA_DIR}/sardel_assets
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets ${KORVO_DATA_DIR}/sardel_assets
  COMMENT "Copying asset files")
add_dependencies(app korvo_assets)
