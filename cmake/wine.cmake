# The Windows build's programs run here under wine: the DLLs they need (Qt's,
# and the MinGW runtime the compiler links against) and CTest's emulator,
# tools/windows/winerun.sh, which gives each run a wine prefix of its own.
include_guard(GLOBAL)

# The MinGW runtime DLLs every program of ours needs, from the compiler's own
# folders.
set(TOCKSMITH_MINGW_RUNTIME_DLLS "")
foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(path ${path} REALPATH)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "The compiler names no ${dll}")
  endif()
  list(APPEND TOCKSMITH_MINGW_RUNTIME_DLLS ${path})
endforeach()

set(TOCKSMITH_QT_PREFIX ${QT6_INSTALL_PREFIX})
set(dll_dirs ${TOCKSMITH_QT_PREFIX}/${QT6_INSTALL_BINS})
foreach(dll IN LISTS TOCKSMITH_MINGW_RUNTIME_DLLS)
  get_filename_component(dir ${dll} DIRECTORY)
  list(APPEND dll_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES dll_dirs)
list(TRANSFORM dll_dirs PREPEND "Z:")
list(JOIN dll_dirs ";" wine_dll_path)

set(TOCKSMITH_WINE_ENV ${CMAKE_BINARY_DIR}/wine.env)
file(CONFIGURE OUTPUT ${TOCKSMITH_WINE_ENV} CONTENT
"# Made by cmake/wine.cmake for tools/windows/winerun.sh.
TOCKSMITH_WINE_DLL_PATH=\"${wine_dll_path}\"
TOCKSMITH_WINE_QT_PLUGINS=\"Z:${TOCKSMITH_QT_PREFIX}/${QT6_INSTALL_PLUGINS}\"
TOCKSMITH_WINE_TEMPLATES=\"${CMAKE_BINARY_DIR}/wine\"
")
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tools/windows/winerun.sh ${TOCKSMITH_WINE_ENV})
