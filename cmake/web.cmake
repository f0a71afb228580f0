# Builds the front end with Vite into ${TOVRIN_WEB_DIST}. npm ci runs only when the
# lock file is newer than the installed tree, so a plain rebuild stays offline.
set(TOVRIN_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
file(GLOB_RECURSE TOVRIN_WEB_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/*.ts ${CMAKE_SOURCE_DIR}/web/*.tsx ${CMAKE_SOURCE_DIR}/web/*.css
  ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js ${CMAKE_SOURCE_DIR}/web/*.json)
list(FILTER TOVRIN_WEB_INPUTS EXCLUDE REGEX ".*\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${TOVRIN_WEB_DIST}/index.html
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/web-build.sh ${TOVRIN_WEB_DIST}
  DEPENDS ${TOVRIN_WEB_INPUTS} ${CMAKE_SOURCE_DIR}/package-lock.json
          ${CMAKE_SOURCE_DIR}/vite.config.ts ${CMAKE_SOURCE_DIR}/scripts/web-build.sh
          ${CMAKE_SOURCE_DIR}/tools/drawio-viewer/fetch.sh
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Building the front end"
  VERBATIM)
add_custom_target(tovrin_web DEPENDS ${TOVRIN_WEB_DIST}/index.html)
