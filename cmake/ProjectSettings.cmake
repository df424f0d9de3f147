# Build settings of the project (the top-level CMakeLists.txt), the fuzzing
# build (preset "fuzz") included: the language, Qt's code
# generators, the build type, warnings, the sanitizers, the Qt modules and the
# cache variables that the foundation reads.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The folder that stands for the root of drive C: on this machine. The settings
# file is looked for below it, under "Program Files (x86)" or "Program Files".
set(DRIVE_C_ROOT "/var/lib/velorin/drive_c" CACHE PATH
    "Folder that stands for the root of drive C:")

# Program file version, written into the program file as its version record.
set(PRG_VERSION_MAJOR 1 CACHE STRING "Program version: major number")
set(PRG_VERSION_MINOR 0 CACHE STRING "Program version: minor number")
set(PRG_VERSION_RELEASE 0 CACHE STRING "Program version: release number")
set(PRG_VERSION_BUILD 0 CACHE STRING "Program version: build number")

option(ENABLE_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ENABLE_SANITIZERS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

add_compile_options(-Wall -Wextra)

# The product's own targets (not the tests, benchmarks or fuzzing targets):
# no implicit conversion between QString and 8-bit strings; a text literal is
# written as QStringLiteral, QLatin1String or u"..."_s.
function(velorin_product_target target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# The windows, the forms, the sign-in and the start-up work run once or on a
# click: their code is built for size, so that less of the program is mapped
# and read at start. The database client's path that every statement of a
# batch takes (the ADO layer, the batch runner, the text buffers and files)
# keeps the build type's optimisation for speed. Optimised builds only.
set(VELORIN_COLD_CODE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Os>)
function(velorin_cold_code target)
  target_compile_options(${target} PRIVATE ${VELORIN_COLD_CODE_OPTIONS})
endfunction()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg)
find_package(PkgConfig REQUIRED)

# The programs keep only the code and data they reach, and their relative
# relocations packed (DT_RELR) where the linker and C library know the
# packed form: less of each program to map, read and relocate at start.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections)
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" HAVE_PACK_RELATIVE_RELOCS)
if(HAVE_PACK_RELATIVE_RELOCS)
  add_link_options(LINKER:-z,pack-relative-relocs)
endif()
