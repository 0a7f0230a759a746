# Proves that the layers' include folders keep each layer to what lies below
# it: a probe is compiled with the exact command of a real file of a layer,
# from that file's own folder (quoted includes look there first), and must
# fail to find a header of a layer above it, or Qt below ui/, while the
# headers it may use compile. Also checks that no layer reaches out of its
# folder with a relative "../" include, which no include folder can stop,
# that a layer's files are built by targets of its own folder, and that no
# two layers hold files of the same name.
#
#   cmake -DCOMPILE_COMMANDS=<compile_commands.json> -DSOURCE_DIR=<source root>
#         -DWORK_DIR=<scratch folder> -DLAYERS=<layers built> -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${COMPILE_COMMANDS}" compile_database)
string(JSON entry_count LENGTH "${compile_database}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")

# Each file's compile command, read once. A layer's file built by a target
# that another folder's CMakeLists.txt defines would hide where the code it
# builds lives: its object would lie outside the layer's own build folder.
math(EXPR last_entry "${entry_count} - 1")
foreach(index RANGE ${last_entry})
  string(JSON file GET "${compile_database}" ${index} file)
  string(MAKE_C_IDENTIFIER "${file}" key)
  string(JSON "command_${key}" GET "${compile_database}" ${index} command)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  string(REGEX MATCH "^[^/]+" folder "${relative}")
  if(folder IN_LIST LAYERS)
    string(REGEX MATCH " -o ([^ ]+)" object_argument "${command_${key}}")
    set(object "${CMAKE_MATCH_1}")
    if(NOT object MATCHES "^${folder}/CMakeFiles/")
      list(APPEND failures "${relative} is built by a target of another folder (${object})")
    endif()
  endif()
endforeach()

# The compile command of `source` (relative to the source root), without its
# input, output and dependency-file arguments.
function(compile_arguments source out)
  string(MAKE_C_IDENTIFIER "${SOURCE_DIR}/${source}" key)
  set(command "${command_${key}}")
  if(command STREQUAL "")
    message(FATAL_ERROR "No compile command for ${source} in ${COMPILE_COMMANDS}")
  endif()
  separate_arguments(arguments UNIX_COMMAND "${command}")
  set(kept "")
  set(skip_next FALSE)
  foreach(argument IN LISTS arguments)
    if(skip_next)
      set(skip_next FALSE)
    elseif(argument MATCHES "^-(o|c|MF|MT|MQ)$")
      set(skip_next TRUE)
    elseif(NOT argument MATCHES "^-(MD|MMD)$")
      list(APPEND kept "${argument}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Compiles `text` as if it were a file in the folder of `source`, with its
# command; `expected` is PASS, or the header whose absence must stop it.
function(probe source text expected)
  compile_arguments("${source}" arguments)
  get_filename_component(folder "${SOURCE_DIR}/${source}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${source}-${text}" name)
  set(probe_file "${WORK_DIR}/${name}.cpp")
  file(WRITE "${probe_file}" "${text}\n")
  execute_process(COMMAND ${arguments} -fsyntax-only -x c++ -
                  WORKING_DIRECTORY "${folder}"
                  INPUT_FILE "${probe_file}"
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      list(APPEND failures "${source}: '${text}' should compile:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${source}: '${text}' compiled, but its layer may not include it")
  elseif(NOT output MATCHES "${expected}: No such file or directory")
    list(APPEND failures "${source}: '${text}' failed for another reason than a missing ${expected}:\n${output}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(qt_image "#include <QImage>")

probe(picture/bitmap.cpp "#include \"picture/bitmap.h\"" PASS)
probe(picture/bitmap.cpp "#include \"effects/effect_run.h\"" "effects/effect_run.h")
probe(picture/bitmap.cpp "#include \"session/session.h\"" "session/session.h")
probe(picture/bitmap.cpp "#include \"batch/batch_run.h\"" "batch/batch_run.h")
probe(picture/bitmap.cpp "#include \"ui/Unit1.h\"" "ui/Unit1.h")
probe(picture/bitmap.cpp "${qt_image}" QImage)
probe(picture/metafile/mapping.cpp "#include \"effects/lines.h\"" "effects/lines.h")

probe(effects/lines.cpp "#include \"effects/lines.h\"\n#include \"picture/bitmap.h\"" PASS)
probe(effects/lines.cpp "#include \"session/session.h\"" "session/session.h")
probe(effects/lines.cpp "${qt_image}" QImage)

probe(session/session.cpp "#include \"session/session.h\"\n#include \"effects/lines.h\"" PASS)
probe(session/session.cpp "#include \"batch/batch_run.h\"" "batch/batch_run.h")
probe(session/session.cpp "#include \"ui/Unit1.h\"" "ui/Unit1.h")
probe(session/session.cpp "${qt_image}" QImage)

probe(batch/batch_run.cpp "#include \"batch/batch_run.h\"\n#include \"session/session.h\"" PASS)
probe(batch/batch_run.cpp "#include \"ui/picture_renderer.h\"" "ui/picture_renderer.h")
probe(batch/batch_run.cpp "${qt_image}" QImage)

if("ui" IN_LIST LAYERS)
  probe(ui/Unit1.cpp "#include \"ui/Unit1.h\"\n#include \"session/session.h\"\n${qt_image}" PASS)
  probe(ui/Unit1.cpp "#include \"batch/batch_run.h\"" "batch/batch_run.h")
endif()

if("thumbnailer" IN_LIST LAYERS)
  probe(thumbnailer/main.cpp
        "#include \"thumbnailer/thumbnailer_arguments.h\"\n#include \"ui/file_thumbnail.h\"\n${qt_image}"
        PASS)
  probe(thumbnailer/main.cpp "#include \"batch/batch_run.h\"" "batch/batch_run.h")
  probe(ui/Unit1.cpp "#include \"thumbnailer/thumbnailer_arguments.h\""
        "thumbnailer/thumbnailer_arguments.h")
endif()

# Climbing out of a layer's folder by a relative path reaches any file.
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE layer_files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(layer_file IN LISTS layer_files)
    file(STRINGS "${layer_file}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
    if(climbing)
      list(APPEND failures "${layer_file}: includes by a path out of its folder: ${climbing}")
    endif()
  endforeach()
endforeach()

# One name, one layer: a boundary between two layers is not one name for a
# file in each. Each program's main is the exception.
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE layer_files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(layer_file IN LISTS layer_files)
    get_filename_component(stem "${layer_file}" NAME_WE)
    if(stem STREQUAL "main")
      continue()
    endif()
    if(DEFINED "layer_of_${stem}" AND NOT "${layer_of_${stem}}" STREQUAL "${layer}")
      list(APPEND failures "${layer}/ and ${layer_of_${stem}}/ both hold a file named ${stem}")
    endif()
    set("layer_of_${stem}" "${layer}")
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
