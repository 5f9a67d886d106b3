# Cross-build for the device's CPU: 32-bit ARM Linux (armhf), with Debian's
# cross compiler and the armhf libraries installed through multiarch
# (.ci/arm-setup). Test programs run under qemu user emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMUTILS_ARM_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${CMUTILS_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CMUTILS_ARM_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CMUTILS_ARM_TRIPLET})

# No sysroot: find_package and find_library look in the armhf multiarch
# folder (/usr/lib/arm-linux-gnueabihf) before any other.

# pkg-config must answer for armhf, not for the build machine.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMUTILS_ARM_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Programs run on multiarch's armhf runtime (loader /lib/ld-linux-armhf.so.3,
# libc, libstdc++, libxml2 from /usr/lib/arm-linux-gnueabihf). No -L prefix:
# the cross toolchain's own loader under /usr/arm-linux-gnueabihf is a
# different glibc build, and pairing it with multiarch's libc crashes the
# first thread a program starts.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
