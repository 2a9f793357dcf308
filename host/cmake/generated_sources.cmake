# Sources generated at build time from the client build and the icon drawing:
#   ZELTA_HOST_GENERATED_SOURCES  the .cpp files to compile into the host
#   ZELTA_APP_ICON_ICO            Windows icon (16, 32, 48, 256 px)
#   ZELTA_APP_ICON_PNG            256 x 256 PNG of the application mark
# Included from host/CMakeLists.txt after the tools are defined.

if(NOT EXISTS "${ZELTA_CLIENT_DIST}/index.html")
  message(FATAL_ERROR
    "No client build in ZELTA_CLIENT_DIST=${ZELTA_CLIENT_DIST} (index.html is missing). "
    "The host embeds the built client: build it first (./zelta build, or `npm run build` "
    "in client/), or pass -DZELTA_CLIENT_DIST=<folder with index.html>.")
endif()

set(ZELTA_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${ZELTA_GENERATED_DIR}")

# MSVC rejects string literals over 64 KiB; everyone else compiles one long
# literal far faster than a list of numbers.
if(MSVC)
  set(ZELTA_EMBED_DATA_FORM bytes)
else()
  set(ZELTA_EMBED_DATA_FORM literal)
endif()

# Re-globbed on every build. A changed file re-generates the table through its
# own time stamp; an added or removed one changes the file list, which is only
# rewritten when it differs, so that its time stamp marks such changes.
file(GLOB_RECURSE ZELTA_CLIENT_DIST_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false
  "${ZELTA_CLIENT_DIST}/*")
list(SORT ZELTA_CLIENT_DIST_FILES)
string(JOIN "\n" _zelta_dist_listing ${ZELTA_CLIENT_DIST_FILES})
set(ZELTA_CLIENT_DIST_LISTING "${ZELTA_GENERATED_DIR}/client_dist_files.txt")
set(_zelta_previous_listing "")
if(EXISTS "${ZELTA_CLIENT_DIST_LISTING}")
  file(READ "${ZELTA_CLIENT_DIST_LISTING}" _zelta_previous_listing)
endif()
if(NOT _zelta_previous_listing STREQUAL _zelta_dist_listing)
  file(WRITE "${ZELTA_CLIENT_DIST_LISTING}" "${_zelta_dist_listing}")
endif()

set(ZELTA_EMBEDDED_ASSETS_SOURCE "${ZELTA_GENERATED_DIR}/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${ZELTA_EMBEDDED_ASSETS_SOURCE}"
  COMMAND embed_assets
    --dist "${ZELTA_CLIENT_DIST}"
    --out "${ZELTA_EMBEDDED_ASSETS_SOURCE}"
    --data-form ${ZELTA_EMBED_DATA_FORM}
  DEPENDS embed_assets ${ZELTA_CLIENT_DIST_FILES} "${ZELTA_CLIENT_DIST_LISTING}"
  COMMENT "Embedding the client build from ${ZELTA_CLIENT_DIST}"
  VERBATIM)

set(ZELTA_ICON_DIR "${ZELTA_GENERATED_DIR}/icons")
set(ZELTA_EMBEDDED_ICONS_SOURCE "${ZELTA_GENERATED_DIR}/embedded_icons.cpp")
set(ZELTA_APP_ICON_ICO "${ZELTA_ICON_DIR}/zelta.ico")
set(ZELTA_APP_ICON_PNG "${ZELTA_ICON_DIR}/zelta-256.png")
add_custom_command(
  OUTPUT "${ZELTA_EMBEDDED_ICONS_SOURCE}" "${ZELTA_APP_ICON_ICO}" "${ZELTA_APP_ICON_PNG}"
    "${ZELTA_ICON_DIR}/zelta-tray.png" "${ZELTA_ICON_DIR}/zelta-tray-unread.png"
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
    $<TARGET_FILE:draw_icons>
    --image-dir "${ZELTA_ICON_DIR}"
    --source "${ZELTA_EMBEDDED_ICONS_SOURCE}"
    --data-form ${ZELTA_EMBED_DATA_FORM}
  DEPENDS draw_icons
  COMMENT "Drawing the application and tray icons"
  VERBATIM)

set(ZELTA_HOST_GENERATED_SOURCES
  "${ZELTA_EMBEDDED_ASSETS_SOURCE}" "${ZELTA_EMBEDDED_ICONS_SOURCE}")
# Nothing in them for moc; scanning megabytes of data would only cost time.
set_source_files_properties(${ZELTA_HOST_GENERATED_SOURCES} PROPERTIES
  GENERATED TRUE SKIP_AUTOMOC TRUE SKIP_AUTOUIC TRUE)

# The generator must give byte-identical output for the same files.
add_test(NAME embed_assets_reproducible
  COMMAND ${CMAKE_COMMAND}
    -DEMBED_ASSETS=$<TARGET_FILE:embed_assets>
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/embed_assets_reproducible
    -P "${CMAKE_CURRENT_LIST_DIR}/../tools/check_reproducible.cmake")
