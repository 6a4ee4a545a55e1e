# Keeps a build from a fresh clone short. Applied to every target at the end
# of the top-level CMakeLists, so that a folder or target added later gets it
# without a line of its own:
# - with TOCKSMITH_PRECOMPILE_HEADERS, the headers that nearly every file
#   parses (the standard library, Qt Core, and for the tests GoogleTest and
#   the widgets) are precompiled once per build and reused by every target
#   that can use them (GCC only: the fuzz build's clang goes without);
# - ccache is kept from seeing the checkout's path (and, with precompiled
#   headers, told which of its checks they make impossible), so that a
#   second clone's build comes from the cache rather than from the compiler.
include_guard(GLOBAL)

# Off by default. Measured from fresh clones on 2 cores: with an empty
# compiler cache they cut the build from 10 min 41 s to 8 min 25 s, but with
# a warm one they made it 80 s slower (the cache hashes the 170 MB header
# again for every file), and a warm cache is the common case.
option(TOCKSMITH_PRECOMPILE_HEADERS "Precompile the headers every target parses" OFF)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TOCKSMITH_PRECOMPILE_HEADERS OFF)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Qt's test library puts the target's source and build folders on every
  # test's compile line; they only matter to QFINDTESTDATA and QTEST_MAIN,
  # which no test uses, and would otherwise make a second clone of the
  # project miss the cache for every test file. The paths the tests do use
  # are compiled in one generated file (tests/support/testpaths.cpp.in).
  set(launcher env "CCACHE_IGNOREOPTIONS=-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*")
  if(TOCKSMITH_PRECOMPILE_HEADERS)
    # ccache cannot see the macros or time stamps inside a precompiled
    # header, nor tell a header that the build has only just written from
    # one being edited: without these it compiles every file that uses one.
    # -fpch-preprocess keeps the header out of the preprocessed text ccache
    # hashes, which would otherwise be the whole of Qt again.
    list(APPEND launcher CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
    add_compile_options(-fpch-preprocess)
  endif()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} ${CCACHE_PROGRAM})
endif()

set(TOCKSMITH_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <deque> <functional>
  <map> <memory> <optional> <span> <string> <thread> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QList> <QObject> <QString>
  <QStringList> <QTimeZone> <QTimer>)
set(TOCKSMITH_TEST_PCH_HEADERS ${TOCKSMITH_PCH_HEADERS}
  <gtest/gtest.h>
  <QJsonDocument> <QJsonObject> <QProcess> <QRegularExpression>
  <QTemporaryDir> <QApplication>)

# Whether a target's own code is compiled against Qt: it links a Qt module,
# or one of ours that does.
function(_tocksmith_uses_qt target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_tocksmith_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tocksmith_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the build the precompiled headers it can use.
function(tocksmith_speed_up_build)
  _tocksmith_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(pch ${TOCKSMITH_PRECOMPILE_HEADERS})
  if(pch)
    set(pch_source ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    # The owners of the two precompiled headers: they compile nothing else.
    add_library(tocksmith_pch OBJECT ${pch_source})
    target_link_libraries(tocksmith_pch PRIVATE Qt6::Core)
    target_precompile_headers(tocksmith_pch PRIVATE ${TOCKSMITH_PCH_HEADERS})
    set_target_properties(tocksmith_pch PROPERTIES AUTOMOC OFF)
    if(TARGET tocksmith_testsupport)
      add_library(tocksmith_testpch OBJECT ${pch_source})
      target_link_libraries(tocksmith_testpch PRIVATE Qt6::Widgets GTest::gtest)
      target_precompile_headers(tocksmith_testpch PRIVATE ${TOCKSMITH_TEST_PCH_HEADERS})
      set_target_properties(tocksmith_testpch PROPERTIES AUTOMOC OFF)
    endif()
  endif()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    if(t STREQUAL "tocksmith_testsupport" OR "tocksmith_testsupport" IN_LIST links)
      if(pch)
        target_precompile_headers(${t} REUSE_FROM tocksmith_testpch)
      endif()
    elseif(pch)
      _tocksmith_uses_qt(${t} qt)
      if(qt)
        target_precompile_headers(${t} REUSE_FROM tocksmith_pch)
      endif()
    endif()
  endforeach()
endfunction()
