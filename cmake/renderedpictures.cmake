# The windows' pictures on a platform without Qt Svg (the Windows build): the
# SVG drawings of widgets/icons rendered to PNG at build time, at the sizes
# the windows draw them (widgets/pictures_png.cpp), compiled into
# tocksmith_widgets as the resource "tocksmith"; and the programs' icon as a
# Windows .ico, for the executables (TOCKSMITH_WINDOWS_ICON_RC). The renderer
# is tools/packaging/renderpng.cpp built for the build machine.
include_guard(GLOBAL)
include(ExternalProject)

set(host_tools ${CMAKE_BINARY_DIR}/hosttools)
set(renderpng ${host_tools}/tocksmith-renderpng)
set(TOCKSMITH_HOST_SETTINGS_TEMPLATE ${host_tools}/tocksmith-settings-template CACHE INTERNAL
    "The build machine's writer of the settings template")
set(TOCKSMITH_HOST_MODEM_SIM ${host_tools}/modem-sim/tocksmith-modem-sim CACHE INTERNAL
    "The modem simulator built for the build machine")
ExternalProject_Add(tocksmith_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/windows/hosttools
  BINARY_DIR ${host_tools}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  # Its sources are the project's: let it see their changes.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${renderpng} ${TOCKSMITH_HOST_SETTINGS_TEMPLATE} ${host_tools}/modem-sim/tocksmith-modem-sim)

set(icons_dir ${PROJECT_SOURCE_DIR}/widgets/icons)
set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/rendered)
# Window and toolbar icons at the sizes an icon is built of (resources.cpp),
# the splash at its own.
set(icon_sizes 16 24 32 48 64)
set(pictures tocksmith tocksmith-about dial update hangup options help exit)

function(_tocksmith_render svg size out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${renderpng} ${svg} ${size} ${out}
    DEPENDS tocksmith_host_tools ${renderpng} ${svg}
    COMMENT "Rendering ${size} of ${svg}"
    VERBATIM)
endfunction()

set(qrc_entries "")
set(pngs "")
foreach(name IN LISTS pictures)
  foreach(side IN LISTS icon_sizes)
    set(file ${name}-${side}x${side}.png)
    _tocksmith_render(${icons_dir}/${name}.svg ${side} ${out_dir}/${file})
    list(APPEND pngs ${out_dir}/${file})
    string(APPEND qrc_entries "    <file alias=\"icons/${file}\">${out_dir}/${file}</file>\n")
  endforeach()
endforeach()
_tocksmith_render(${icons_dir}/splash.svg 720x540 ${out_dir}/splash-720x540.png)
list(APPEND pngs ${out_dir}/splash-720x540.png)
string(APPEND qrc_entries "    <file alias=\"icons/splash-720x540.png\">${out_dir}/splash-720x540.png</file>\n")

# Named as the SVG resource is, so that Q_INIT_RESOURCE(tocksmith) serves both.
set(qrc ${out_dir}/tocksmith.qrc)
file(MAKE_DIRECTORY ${out_dir})
file(CONFIGURE OUTPUT ${qrc} CONTENT
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/tocksmith\">\n${qrc_entries}  </qresource>\n</RCC>\n")
qt6_add_resources(rendered_sources ${qrc})
target_sources(tocksmith_widgets PRIVATE pictures_png.cpp ${rendered_sources})

# The programs' icon, for Explorer, the Start menu and the installer.
set(ico ${out_dir}/tocksmith.ico)
_tocksmith_render(${icons_dir}/tocksmith.svg 16,24,32,48,64,256 ${ico})
add_custom_target(tocksmith_windows_icon DEPENDS ${ico})
set(icon_rc ${out_dir}/tocksmith-icon.rc)
file(CONFIGURE OUTPUT ${icon_rc} CONTENT "1 ICON \"${ico}\"\n")
set_source_files_properties(${icon_rc} PROPERTIES OBJECT_DEPENDS ${ico})
set(TOCKSMITH_WINDOWS_ICON_RC ${icon_rc} CACHE INTERNAL "The programs' icon as a Windows resource")
set(TOCKSMITH_WINDOWS_ICON ${ico} CACHE INTERNAL "The programs' icon")
set(TOCKSMITH_RENDERED_PICTURES ${pngs} CACHE INTERNAL "The windows' pictures as PNG")
