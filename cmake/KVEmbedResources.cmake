# Script mode (cmake -P): writes the unit that embeds a target's resources.
#   -DLIST=<file>    the resource list, one "<type> <name> <path>" line each
#   -DOUTPUT=<file>  the C++ unit to write
# The unit holds one byte array per resource and the TModuleResources object
# that registers them under the module's handle (System.Resources.h).

file(STRINGS "${LIST}" lines)
set(arrays "")
set(entries "")
set(index 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Z]+) ([^ ]+) (.+)$")
    message(FATAL_ERROR "Bad resource list line: ${line}")
  endif()
  set(type ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(path ${CMAKE_MATCH_3})
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  # 0x.. per byte, a line break every 16 bytes.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0")  # an empty file: one byte of storage, size 0
  endif()
  string(APPEND arrays "// ${path}\nalignas(16) const uint8_t R${index}[] = {\n${bytes}};\n")
  string(APPEND entries "    {\"${type}\", \"${name}\", R${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from the resource folder by cmake/KVEmbedResources.cmake; do not edit.
#include <cstdint>

#include \"System.ResourceTable.h\"

namespace {

${arrays}
const Korvane::TResourceEntry Entries[] = {
${entries}};

const Korvane::TModuleResources Registration(Entries);

} // namespace
")
file(WRITE "${OUTPUT}" "${text}")
