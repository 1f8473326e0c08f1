# Script mode (cmake -P): writes the unit that holds a package's descriptor
# (platform/RTL/System.PackageInfo.h).
#   -DINPUT=<file>   written by kv_add_package: "NAME <package>", "HEADER <path
#                    of System.PackageInfo.h>", "REQUIRES <name.bpl>" lines,
#                    "UNIT <unit> <source path>" lines in source order, and
#                    "RESOURCES <list file>" when the package has resources
#   -DOUTPUT=<file>  the C++ unit to write (left untouched when unchanged)
# Registration routines are read from each unit's source: a line starting
# with KV_REGISTER(<routine>) or KV_REGISTER_PKG(<routine>); plain exports
# from lines starting with KV_EXPORT(<name>), listed as "@<stem>@<name>"
# through the accessor the macro defines. A routine belongs
# to the source's unit when it has no namespace or its namespaces spell the
# unit's name or its end (Korvane.VCL.Foo: VCL::Foo::Register); otherwise its
# namespaces, joined with ".", name a unit of their own, listed after the
# source's unit (a source holding several small units).

cmake_minimum_required(VERSION 3.25)  # policies of script mode (IN_LIST)

file(STRINGS "${INPUT}" lines)
set(name "")
set(header "")
set(requires "")
set(units "")
set(routines "")
set(declarations "")
set(resources "")
set(nrequires 0)
set(nunits 0)
set(nroutines 0)
set(nresources 0)

# The export stem of a unit name: first character upper case, the others
# lower case; each "." becomes "@" and the character after it is raised.
function(_kv_export_stem unit out)
  string(TOLOWER "${unit}" lower)
  string(REPLACE "." ";" parts "${lower}")
  set(stem "")
  set(first TRUE)
  foreach(part IN LISTS parts)
    if(NOT first)
      string(APPEND stem "@")
    endif()
    set(first FALSE)
    string(LENGTH "${part}" len)
    if(len GREATER 0)
      string(SUBSTRING "${part}" 0 1 head)
      string(SUBSTRING "${part}" 1 -1 tail)
      string(TOUPPER "${head}" head)
      string(APPEND stem "${head}${tail}")
    endif()
  endforeach()
  set(${out} "${stem}" PARENT_SCOPE)
endfunction()

foreach(line IN LISTS lines)
  if(line MATCHES "^NAME (.+)$")
    set(name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^HEADER (.+)$")
    set(header "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^REQUIRES (.+)$")
    string(APPEND requires "    \"${CMAKE_MATCH_1}\",\n")
    math(EXPR nrequires "${nrequires} + 1")
  elseif(line MATCHES "^UNIT ([^ ]+) (.+)$")
    set(unit "${CMAKE_MATCH_1}")
    set(source "${CMAKE_MATCH_2}")
    string(APPEND units "    \"${unit}\",\n")
    math(EXPR nunits "${nunits} + 1")
    string(TOLOWER "${unit}" unit_lower)
    set(extra_units "")
    file(STRINGS "${source}" marks REGEX "^[ \t]*KV_REGISTER(_PKG)?\\([ \t]*[A-Za-z_][A-Za-z0-9_:]*[ \t]*\\)")
    foreach(mark IN LISTS marks)
      string(REGEX MATCH "KV_REGISTER(_PKG)?\\([ \t]*([A-Za-z_][A-Za-z0-9_:]*)" _ "${mark}")
      set(kind "Register")
      if(CMAKE_MATCH_1 STREQUAL "_PKG")
        set(kind "RegisterPkg")
      endif()
      set(routine "${CMAKE_MATCH_2}")
      # A declaration in its namespaces, as seen from namespace Korvane.
      string(REPLACE "::" ";" path "${routine}")
      list(POP_BACK path function)
      set(open "namespace Korvane {")
      set(close "}")
      foreach(ns IN LISTS path)
        string(APPEND open " namespace ${ns} {")
        string(APPEND close " }")
      endforeach()
      string(APPEND declarations "${open} void ${function}(); ${close}\n")
      # The routine's unit: the source's own, unless its namespaces name
      # another unit that the source holds too (QBBasicLogic.cpp holds the
      # units QBInverter, QBSource and QBSink).
      list(JOIN path "." owner)
      string(TOLOWER "${owner}" owner_lower)
      set(routine_unit "${unit}")
      if(NOT owner STREQUAL "" AND NOT unit_lower STREQUAL owner_lower)
        string(LENGTH "${unit_lower}" ulen)
        string(LENGTH ".${owner_lower}" olen)
        set(suffix "")
        if(ulen GREATER olen)
          math(EXPR from "${ulen} - ${olen}")
          string(SUBSTRING "${unit_lower}" ${from} -1 suffix)
        endif()
        if(NOT suffix STREQUAL ".${owner_lower}")
          set(routine_unit "${owner}")
          if(NOT owner IN_LIST extra_units)
            list(APPEND extra_units "${owner}")
            string(APPEND units "    \"${owner}\",\n")
            math(EXPR nunits "${nunits} + 1")
          endif()
        endif()
      endif()
      _kv_export_stem("${routine_unit}" stem)
      string(APPEND routines "    {\"@${stem}@${kind}$qqrv\", &::Korvane::${routine}},\n")
      math(EXPR nroutines "${nroutines} + 1")
    endforeach()
    file(STRINGS "${source}" exports REGEX "^[ \t]*KV_EXPORT\\([ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\\)")
    foreach(mark IN LISTS exports)
      string(REGEX MATCH "KV_EXPORT\\([ \t]*([A-Za-z_][A-Za-z0-9_]*)" _ "${mark}")
      set(export "${CMAKE_MATCH_1}")
      string(APPEND declarations "namespace Korvane { [[gnu::visibility(\"hidden\")]] TPackageRoutine KVPackageExport_${export}(); }\n")
      _kv_export_stem("${unit}" stem)
      string(APPEND routines "    {\"@${stem}@${export}\", ::Korvane::KVPackageExport_${export}()},\n")
      math(EXPR nroutines "${nroutines} + 1")
    endforeach()
  elseif(line MATCHES "^RESOURCES (.+)$")
    file(STRINGS "${CMAKE_MATCH_1}" entries)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^([A-Z]+) ([^ ]+) ")
        string(APPEND resources "    {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
        math(EXPR nresources "${nresources} + 1")
      endif()
    endforeach()
  endif()
endforeach()

# Arrays hold one element more than listed (C++ has no empty arrays).
set(text "// Generated by cmake/KVPackageInfo.cmake for ${name}; do not edit.
#include \"${header}\"

${declarations}
namespace {

const char* const Requires[] = {
${requires}    nullptr};
const char* const Units[] = {
${units}    nullptr};
const Korvane::TPackageRoutineEntry Routines[] = {
${routines}    {nullptr, nullptr}};
const Korvane::TPackageResourceEntry Resources[] = {
${resources}    {nullptr, nullptr}};

const Korvane::TPackageInfoTable Table = {sizeof(Korvane::TPackageInfoTable), \"${name}\",
    Requires, ${nrequires}, Units, ${nunits}, Routines, ${nroutines}, Resources, ${nresources}};

} // namespace

extern \"C\" const Korvane::TPackageInfoTable* KVPackageInfo() { return &Table; }
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
