# pcsc-lite, used only by the PC/SC wrapper (src/pcsc/WinSCard.cpp).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCSCLITE REQUIRED IMPORTED_TARGET libpcsclite)
target_link_libraries(qel_core PRIVATE PkgConfig::PCSCLITE)
