# The browser build: under emcmake the same sources make orvane and orvane2 as WebAssembly, each
# with its page, in ${PROJECT_BINARY_DIR}/web beside an index page (scripts/web builds and serves
# it). The programs run on the web driver (platform/drivers/web); nothing of SDL, X11, libpng,
# FreeType, GoogleTest or the benchmarks is looked for. The build-time tools come from a native
# build (ORVANE_HOST_TOOLS_DIR, see tools/CMakeLists.txt).
if(NOT ORVANE_HOST_TOOLS_DIR)
  message(FATAL_ERROR "The browser build runs the build-time tools of a native build: "
                      "-DORVANE_HOST_TOOLS_DIR=<native build>/bin (scripts/web sets it)")
endif()

set(ORVANE_WEB_DIR ${PROJECT_BINARY_DIR}/web)
set(ORVANE_WEB_SOURCE ${PROJECT_SOURCE_DIR}/platform/drivers/web)

# The program's errors are C++ exceptions. Emscripten's own (JavaScript) exceptions: its
# WebAssembly exceptions break the optimiser together with ASYNCIFY. Optimised for size whatever
# the build type, so that the functions named in web/waits.txt are the same; link-time
# optimisation takes about a twentieth off the download; vector instructions (-msimd128, in
# every browser since 2021) make the frame's conversion for the canvas several times faster.
add_compile_options(-Os -fexceptions -flto -msimd128)

# orvane_web_program(TARGET TITLE): TARGET's .js and .wasm, and its page TARGET.html.
#
# ASYNCIFY lets the program's blocking loop wait for the browser's animation frames inside a
# present (EM_ASYNC_JS): the loop stays as it is, and the browser runs between frames. Only the
# functions on the stack at that wait are rewritten to be able to stop and resume (web/waits.txt),
# which keeps each program within 100 KB gzipped; a change in that path stops the program at its
# first frame, which the web tests see at once.
function(orvane_web_program target title)
  set(page_js ${ORVANE_WEB_SOURCE}/page.js)
  set(waits ${ORVANE_WEB_SOURCE}/waits.txt)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${ORVANE_WEB_DIR}
    LINK_DEPENDS "${page_js};${waits}")
  target_link_options(${target} PRIVATE
    -Oz
    -flto
    -msimd128
    -fexceptions
    -sASYNCIFY
    -sASYNCIFY_ONLY=@${waits}
    -sASYNCIFY_STACK_SIZE=16384
    -sALLOW_MEMORY_GROWTH
    -sMALLOC=emmalloc
    -sENVIRONMENT=web
    --pre-js ${page_js})
  set(ORVANE_PROGRAM ${target})
  set(ORVANE_PAGE_TITLE ${title})
  configure_file(${ORVANE_WEB_SOURCE}/page.html.in ${ORVANE_WEB_DIR}/${target}.html @ONLY)
endfunction()

configure_file(${ORVANE_WEB_SOURCE}/index.html.in ${ORVANE_WEB_DIR}/index.html @ONLY)
