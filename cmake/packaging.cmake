# `cpack -G DEB` in the build folder: zepora_<version>_<arch>.deb, installing under /usr what
# `cmake --install` installs (the two programs, the desktop entry, the icons, the metainfo and the
# manual pages).
set(ZEPORA_MAINTAINER "Zepora maintainers <maintainers@users.noreply.github.com>"
    CACHE STRING "The maintainer the .deb names")

set(CPACK_PACKAGE_NAME zepora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zepora developers")
set(CPACK_PACKAGE_CONTACT ${ZEPORA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video converter for phones and portable players")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/zepora/zepora")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEPORA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents these lines and marks the blank one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Zepora converts a list of video files, one after another, into MPEG, AVI,
phone 3GP, phone MP4, Flash FLV, Sony PSP, Sony PS3, iPod Nano and iPhone
formats, with the frame size, bitrate and frame rate of the user's choice.

It drives mencoder, mplayer, ffmpeg and its own MP4 muxer as child
processes. The package holds the window (zepora) and a command-line
program on the same engine (zepora-cli).")
# The programs' own libraries come from dpkg-shlibdeps. The tools stored inside the program do not:
# it writes them into the user's tool folder and runs them from there, so they need the libraries
# their Debian packages bring, and the stored mp4creator links libav*. libavcodec-extra has the
# AMR-NB encoder the phone 3GP type needs.
set(libav_packages)
foreach(library IN ITEMS avformat avcodec avutil)
  string(REGEX MATCH "^[0-9]+" major "${LIBAV_lib${library}_VERSION}")
  list(APPEND libav_packages lib${library}${major})
endforeach()
list(JOIN libav_packages ", " libav_depends)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mencoder, mplayer, ffmpeg, libavcodec-extra, ${libav_depends}")
# The window's texts are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")

include(CPack)
