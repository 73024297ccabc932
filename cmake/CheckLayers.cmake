cmake_minimum_required(VERSION 3.22)

# Checks the layering of the source folders; run in script mode:
#   cmake -DMUMBLO_ROOT=<repository> [-DWIDGETS_DIR=<QtWidgets include folder>] -P CheckLayers.cmake
# Fails, naming every offending line, when
# - a file includes a header of a folder above its own, or of a folder beside it on the same level;
# - a file of a plain C++ folder includes a Qt or SDL header;
# - a file outside app/, studio/, the message-box service and the export's progress dialog
#   includes a Qt Widgets header.

# The layers, bottom to top. Folders on one level may not include each other: the plain libraries
# of the command-line work sit side by side between recording and the top, the microphone's take
# (voice, which drafts) above them, and the window (app), the command-line tool (cli) and the
# studio (studio) side by side at the top.
set(LEVEL_core 0)
set(LEVEL_platform 1)
set(LEVEL_talk 2)
set(LEVEL_pictures 3)
set(LEVEL_recording 4)
set(LEVEL_draft 5)
set(LEVEL_cues 5)
set(LEVEL_export 5)
set(LEVEL_voice 6)
set(LEVEL_app 7)
set(LEVEL_cli 7)
set(LEVEL_studio 7)
set(FOLDERS core platform talk pictures recording draft cues export voice app cli studio)
# Folders of plain C++: no toolkit at all.
set(PLAIN_FOLDERS core talk recording draft cues export voice cli)
# The front ends with windows, and the only file besides them that may use Qt Widgets.
set(WIDGETS_FOLDERS app studio)
set(WIDGETS_FILES platform/QtMessageBoxService.cpp platform/ExportProgress.cpp)

if(NOT MUMBLO_ROOT)
  message(FATAL_ERROR "MUMBLO_ROOT is not set")
endif()

set(problems "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE sources RELATIVE ${MUMBLO_ROOT}
       ${MUMBLO_ROOT}/${folder}/*.h ${MUMBLO_ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${MUMBLO_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      # A project header is one of ours whichever quotes it is written with: "talk/Talk.h" and
      # <talk/Talk.h> both reach the talk library.
      set(target "")
      if(line MATCHES "#[ \t]*include[ \t]*[\"<]([a-z0-9_]+)/")
        set(target ${CMAKE_MATCH_1})
      endif()
      if(DEFINED LEVEL_${target})
        if(NOT target STREQUAL folder AND NOT LEVEL_${target} LESS LEVEL_${folder})
          list(APPEND problems "${source}: ${line}  (${target}/ is not below ${folder}/)")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        set(toolkit FALSE)
        if(header MATCHES "^Q" OR header MATCHES "^SDL")
          set(toolkit TRUE)
        endif()
        if(toolkit AND folder IN_LIST PLAIN_FOLDERS)
          list(APPEND problems "${source}: ${line}  (${folder}/ is plain C++)")
        endif()
        set(widgets FALSE)
        if(header MATCHES "^QtWidgets/")
          set(widgets TRUE)
        elseif(WIDGETS_DIR AND header MATCHES "^Q[A-Za-z]*$" AND EXISTS "${WIDGETS_DIR}/${header}")
          set(widgets TRUE)
        endif()
        if(widgets AND NOT folder IN_LIST WIDGETS_FOLDERS AND NOT source IN_LIST WIDGETS_FILES)
          list(APPEND problems "${source}: ${line}  (Qt Widgets belongs to app/)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes that break the layering:\n  ${text}")
endif()
