# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE): every file in the
# .deb, the zip and the installer carries the sources' time (cmake/Reproducible.cmake), in
# UTC, since zip entries hold local times.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TARION2_SOURCE_DATE_EPOCH})
set(ENV{TZ} UTC)
