# WebAssembly (wasm32) with Debian's emscripten (em++, its clang and its libc++); programs run
# under Node.js. The library takes its generic path there. tools/run_emulated.sh installs the
# packages and runs the build.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Optimised links run emscripten's JavaScript optimiser, which needs Debian's acorn module: a
# Node.js that does not search Debian's module folder is shown it.
execute_process(COMMAND node -e "require('acorn')" RESULT_VARIABLE vyra_no_acorn
    OUTPUT_QUIET ERROR_QUIET)
if(vyra_no_acorn AND EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# Emscripten's platform searches libraries, headers and packages only under roots (its sysroot):
# the prefixes given on the configure line (-DCMAKE_PREFIX_PATH=/opt/vyra-wasm) become roots too,
# so that find_package finds an install there as natively, and still nothing of the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
