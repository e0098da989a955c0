# The layering check itself: on a small tree of its own it passes the includes that keep to the
# layers and names each file that reaches upward (to app/, to the window's part of convert/ from
# its core) or brings Qt into a Qt-free layer.
#   cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P check_catches_faults.cmake

cmake_minimum_required(VERSION 3.20)

function(write_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/jpeg/a.h" "#include \"jpeg/b.h\"\n#include <cstdint>\n")
  file(WRITE "${root}/convert/core/c.cpp" "#include \"convert/core/d.h\"\n#include \"picture/raster.h\"\n")
  file(WRITE "${root}/convert/window.cpp" "#include \"convert/core/d.h\"\n#include \"widgets/panel.h\"\n#include <QLabel>\n")
  file(WRITE "${root}/browser/e.cpp" "#include \"browser/e.h\"\n#include \"thumbnails/thumbnail_list.h\"\n")
  file(WRITE "${root}/app/main_window.cpp" "#include \"browser/e.h\"\n#include \"convert/window.h\"\n")
endfunction()

function(run_check root expect_pass)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_pass AND NOT result EQUAL 0)
    message(FATAL_ERROR "a tree that keeps to the layers was refused:\n${output}")
  endif()
  if(NOT expect_pass AND result EQUAL 0)
    message(FATAL_ERROR "a tree against the layers passed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(root "${WORK}/layering_tree")
write_tree("${root}")
run_check("${root}" TRUE)

# Each fault alone, each named by its file.
set(faults
  "browser/f.cpp|#include \"app/main_window.h\""
  "widgets/g.h|  #  include \"app/main_window.h\""
  "thumbnails/h.cpp|#include \"browser/e.h\""
  "system/i.cpp|#include \"widgets/panel.h\""
  "convert/core/j.cpp|#include \"convert/form_batch.h\""
  "convert/k.cpp|#include \"browser/e.h\""
  "picture/l.cpp|#include <QImage>"
  "jpeg/m.cpp|#include \"picture/raster.h\"")
foreach(fault IN LISTS faults)
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  write_tree("${root}")
  file(WRITE "${root}/${file}" "${line}\n")
  run_check("${root}" FALSE)
  string(FIND "${output}" "${file}" named)
  if(named LESS 0)
    message(FATAL_ERROR "the fault in ${file} was not named:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${root}")
