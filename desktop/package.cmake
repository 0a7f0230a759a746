# A Debian package of everything installed: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dapplix)
set(CPACK_PACKAGE_VENDOR Orvanto)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Give BMP pictures a hand-made, randomised look")
set(CPACK_PACKAGE_DESCRIPTION
    "Dapplix loads a BMP picture and gives it a grainy, hand-made look with three\n"
    "randomised effects (scatter points, lines, a rough frame), steps back one\n"
    "effect or returns to the picture as loaded, and saves the result as BMP.\n"
    "dapplix-batch runs the same commands and effects from a command line.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Orvanto Dapplix developers")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Libraries come from the binaries themselves. Qt's platform plugins, its own
# translations and the fonts are found at run time, so no binary names them:
# Liberation Sans has the widths the toolbar's captions are laid out for,
# where DejaVu Sans is wider. The menu entry's file types reach the desktop's
# MIME cache through the triggers of desktop-file-utils, as for every package
# that installs into /usr/share/applications.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation2")
include(CPack)
