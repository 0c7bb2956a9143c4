# Run by cpack before it makes the Debian package (CPACK_PRE_BUILD_SCRIPTS). The program needs
# an engine of release CPACK_TARION2_WEBKIT_MINIMUM or later, newer than the symbols its engine
# module uses ask for. CPack runs dpkg-shlibdeps in the staging folder, which then reads
# debian/shlibs.local before the engine library's own symbols file: the one dependency it
# derives for the engine carries our floor (CPack removes that folder before packing).
file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/debian/shlibs.local
     "libwebkit2gtk-4.1 0 libwebkit2gtk-4.1-0 (>= ${CPACK_TARION2_WEBKIT_MINIMUM})\n")
