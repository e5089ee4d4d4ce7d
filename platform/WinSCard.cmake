# pcsc-lite, used only by the PC/SC wrapper (src/WinSCard.cpp), and the
# PC/SC interface the card core, the drivers and the test readers use.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCSCLITE REQUIRED IMPORTED_TARGET libpcsclite)
target_sources(qel_platform PRIVATE src/WinSCard.cpp src/ScopedSCardContext.cpp)
target_link_libraries(qel_platform PRIVATE PkgConfig::PCSCLITE)
