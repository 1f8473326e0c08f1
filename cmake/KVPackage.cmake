# The one pattern every package, stand-in and program of the tree is built with.
#
# kv_add_package(<NAME> KIND runtime|design|inplace|program|platform
#     SOURCES <file>...          this folder's own sources (listed, never globbed)
#     [INCLUDE <dir>...]         public include folders (default: the package folder)
#     [LINK <target>...]         packages this one links against; their headers are part of ours
#     [PRIVATE_LINK <target>...] third-party libraries used only inside the package
#     [PUBLIC_LINK <target>...]  third-party libraries a public header needs (say which header at the call)
#     [RESOURCES <dir>]          resource folder (icons, embedded files), default <folder>/resources if present;
#                                its files are embedded in the package (see "Resources" below)
#     [PCH <header>...]          heavy, stable headers most of its sources include: precompiled once for the
#                                package and once for each of its test executables (plain names, as included);
#                                without PCH, the runtime's set (KV_RUNTIME_PCH) where it links the runtime.
#                                A set is not precompiled for one unit, nor for fewer than KV_PCH_MIN_UNITS
#                                (5) where its users can take the runtime's set (_kv_drop_lone_pch):
#                                making one takes about as long as a unit
#     [REQUIRES <name>...]       further ".bpl" names its descriptor lists as required (fixtures)
#     [OWN_UNIT <file>...]       sources of SOURCES compiled on their own (see "Units" below)
#     [VISUAL]                   may link Qt (visual, design and in-place packages, the IDE)
#     [THREADED]                 starts threads or is called from threads other than the main one
#     [NO_HEADLESS_TESTS])       its tests need a real display: left out of the sanitizer trees
#
# The name is the target name and the folder name. A package is a shared library,
# a program an executable. The package's unit list (its sources' base names), link
# list, kind and resource folder are kept as target properties (KV_UNITS, KV_LINKS,
# KV_KIND, KV_RESOURCES) for the package descriptor.
#
# Units: consecutive sources of SOURCES are compiled together as one unit (CMake's
# unity build, grouped), up to KV_PACKAGE_UNIT_LINES lines a unit, each source
# counting KV_PACKAGE_SOURCE_LINES more than it has (a short source of many
# registered classes costs as much as a long one; a longer source goes alone), so
# the inline functions and templates they share are compiled once per unit rather
# than once per source. The sources of one unit share one file scope:
# an anonymous namespace, a static function, a macro or a `using namespace` of one
# is seen by those after it, so file-local names are named after their file's
# subject. A source whose headers clash with another's (two unscoped enumerations
# with a common enumerator), or that makes its unit too dear, is named in
# OWN_UNIT. Generated units compile alone.
# kv_add_package_sources(<name> <file>...) adds sources that are the package's code
# but not units of its descriptor (the IDE library's shell): grouped into units of
# their own the same way.
#
# Package descriptor (platform/RTL/System.PackageInfo.h): every shared
# library made here (packages, stand-ins, test modules) gets one generated
# unit, "<target>.package.cpp", exporting the C-linkage entry KVPackageInfo
# and its table, written at build time by cmake/KVPackageInfo.cmake:
# - requires: "<target>.bpl" for each entry of LINK that is a package (or a
#   PACKAGE test module), in order, then the REQUIRES names as given;
# - units: the base names of SOURCES, in order;
# - routines: for each unit, the KV_REGISTER(...) / KV_REGISTER_PKG(...)
#   lines of its source, under their export names "@<stem>@Register$qqrv" /
#   "@<stem>@RegisterPkg$qqrv" (the stem rule is in System.PackageInfo.h);
# - resources: type and name of each line of KV_RESOURCE_LIST (below), the
#   bytes staying in the resource store's one embedded copy.
# "X.bpl" names target X's library file, libX.so, in the program's package
# folder (build/bin here); the IDE's package loader resolves it so.
#
# Resources: every file directly inside the resource folder becomes a resource
# of the target's module, embedded as a byte array by a unit generated at build
# time (cmake/KVEmbedResources.cmake) and registered when the module is loaded
# (System.Resources.h): "x.png" is the PNG resource "x", "x.bmp" the BITMAP "x",
# any other file RCDATA; names are the file names without extension, unique per
# type regardless of case. The embedded copy is the only one: whatever else
# needs the resources (the package descriptor) reads the list from the target
# properties KV_RESOURCE_LIST (the generated list file, one "<type> <name>
# <path>" line per resource), KV_RESOURCE_FILES and KV_RESOURCE_NAMES, and
# never embeds them again.
#
# kv_add_tests(<exe> FOR <package> SOURCES <file>... [OWN_UNIT <file>...] [LINK <target>...]
#     [DEFINITIONS <def>...] [FIXTURES <dir>] [PCH <header>...] [UNIT_LINES <n>])
#   A GoogleTest executable for a package; every test case is registered with
#   CTest. FIXTURES defines KV_FIXTURES="<dir>" for golden files and data.
#   Its precompiled header holds GoogleTest, the package's PCH list and its own.
#   Its sources are grouped into units by lines as a package's are ("Units"
#   above), with budgets of their own: up to KV_TEST_UNIT_LINES lines a unit,
#   each source counting KV_TEST_SOURCE_LINES more than it has, so GoogleTest,
#   the fixtures and the templates they instantiate are compiled once per unit
#   rather than once per source. The sources of one unit share one file scope:
#   file-local names are named after their file's subject, and a helper that
#   several sources of a program need lives in a test-support header (the
#   package's tests folder, or testing/KVTestSupport when several packages'
#   tests use it), never in copies, which would clash or quietly become
#   overloads of one another. A source whose headers clash with another's, or
#   that needs options of its own, or that is heavy enough to fill a unit
#   alone, goes to OWN_UNIT instead of SOURCES, e.g. `OWN_UNIT ClashingTests.cpp`:
#   it is compiled on its own, still with the precompiled header. UNIT_LINES
#   <n> sets a program's own unit budget (a program of few heavy sources keeps
#   its units short with a smaller one; 1 compiles each source alone). A source
#   that several test programs of one folder share (a test main) is in the unit
#   the first of them chose for it, in each of them.
#   Test code (programs and test modules) compiles at -O0 in every tree (line
#   tables and types stay): it is run, not measured, and the code under test is
#   the packages' own, built as ever. Under the sanitizers' instrumentation a
#   test unit at -O0 takes about 40 % of the CPU time it takes at -O1.
#
# kv_add_test_module(<name> FOR <tests-exe> SOURCES <file>... [LINK <target>...]
#     [DEFINITIONS <def>...] [RESOURCES <dir>] [REQUIRES <name>...] [MODULE] [PACKAGE])
#   A package the tests load at run time ("<name>.so" beside the tests); its
#   resources, when a folder is given, are embedded as a package's are, and it
#   has a descriptor as a package has. PACKAGE builds it as a package file
#   ("lib<name>.so", found by the package loader as "<name>.bpl"; a PACKAGE
#   module another one links is among that one's requires).
#
# Sanitizer coverage (README): the ASan+UBSan tree (KV_SANITIZE=address) builds and
# tests every package whose tests run headless; the TSan tree (KV_SANITIZE=thread)
# tests only the THREADED packages, building the others only when one of those
# needs them.

define_property(TARGET PROPERTY KV_KIND BRIEF_DOCS "package kind" FULL_DOCS "runtime, design, inplace, program or platform")
define_property(TARGET PROPERTY KV_UNITS BRIEF_DOCS "units of the package" FULL_DOCS "base names of its sources")
define_property(TARGET PROPERTY KV_LINKS BRIEF_DOCS "packages linked" FULL_DOCS "the LINK list")
define_property(TARGET PROPERTY KV_RESOURCES BRIEF_DOCS "resource folder" FULL_DOCS "icons and embedded files")
define_property(TARGET PROPERTY KV_RESOURCE_LIST BRIEF_DOCS "embedded resources" FULL_DOCS "the generated list file")
define_property(TARGET PROPERTY KV_RESOURCE_FILES BRIEF_DOCS "embedded resource files" FULL_DOCS "their paths")
define_property(TARGET PROPERTY KV_RESOURCE_NAMES BRIEF_DOCS "embedded resource names" FULL_DOCS "file names without extension")
set(KV_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KVEmbedResources.cmake)
define_property(TARGET PROPERTY KV_VISUAL BRIEF_DOCS "may link Qt" FULL_DOCS "visual package")
define_property(TARGET PROPERTY KV_PCH BRIEF_DOCS "precompiled headers" FULL_DOCS "shared with the tests")
define_property(TARGET PROPERTY KV_TESTED BRIEF_DOCS "tests built in this tree" FULL_DOCS "sanitizer coverage")

# Whether the tests of a package with these flags are built in this tree.
function(_kv_tests_in_tree out threaded headless)
  set(result TRUE)
  if(KV_SANITIZE STREQUAL "address" AND NOT headless)
    set(result FALSE)
  elseif(KV_SANITIZE STREQUAL "thread" AND NOT threaded)
    set(result FALSE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(KV_PACKAGE_UNIT_LINES 1500 CACHE STRING "Lines of package sources compiled together as one unit")
set(KV_PACKAGE_SOURCE_LINES 200 CACHE STRING "Lines each package source counts beyond its own in a unit")

# The units of a package or test program (see "Units" above): UNITY_GROUP of
# each source, <prefix><n> for the n-th unit, consecutive sources up to
# `unit_lines` lines, each counting `source_lines` more. Group names are the
# target's own, but the property is the folder's: a source grouped already (by
# another target of this folder) keeps its group, and counts in this target's
# unit of that name.
function(_kv_unity_groups target prefix sources own unit_lines source_lines)
  foreach(file IN LISTS own)
    if(NOT file IN_LIST sources)
      message(FATAL_ERROR "kv_add_package(${target}): OWN_UNIT ${file} is not among its SOURCES")
    endif()
  endforeach()
  set(group 0)
  set(lines 0)
  foreach(src IN LISTS sources)
    if(src IN_LIST own)
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} text)  # its non-empty lines, about
    list(LENGTH text n)
    math(EXPR n "${n} + ${source_lines}")
    get_source_file_property(grouped ${src} UNITY_GROUP)
    if(NOT grouped STREQUAL "NOTFOUND")  # (a group may be named "0")
      if(grouped STREQUAL "${prefix}${group}")
        math(EXPR lines "${lines} + ${n}")
      endif()
      continue()
    endif()
    math(EXPR total "${lines} + ${n}")
    if(lines GREATER 0 AND total GREATER ${unit_lines})
      math(EXPR group "${group} + 1")
      set(lines 0)
    endif()
    math(EXPR lines "${lines} + ${n}")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${prefix}${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes an included source's anonymous namespace for a header's and warns
  # when a class of a later source holds one of its types.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# The runtime's precompiled set: the object model and containers nearly every unit reads. A
# package that names no PCH of its own and links the runtime (directly or not) is compiled with
# it, sharing the runtime's precompiled header (or, where what it links adds definitions, one
# made once for all packages of the same definitions).
set(KV_RUNTIME_PCH System.Classes.h Korvane.Types.h Korvane.Containers.List.h)

# The runtime's set as _kv_pch_list writes it, when `reached` (a target's link closure) holds
# the runtime; else empty.
function(_kv_runtime_pch reached out)
  set(result "")
  if("Korvane_Runtime" IN_LIST reached)
    _kv_pch_list(result ${KV_RUNTIME_PCH})
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(kv_add_package name)
  cmake_parse_arguments(ARG "VISUAL;THREADED;NO_HEADLESS_TESTS" "KIND;RESOURCES"
                        "SOURCES;INCLUDE;LINK;PRIVATE_LINK;PUBLIC_LINK;PCH;REQUIRES;OWN_UNIT" ${ARGN})
  if(NOT ARG_KIND MATCHES "^(runtime|design|inplace|program|platform)$")
    message(FATAL_ERROR "kv_add_package(${name}): KIND must be runtime, design, inplace, program or platform")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "kv_add_package(${name}): no SOURCES")
  endif()
  if(ARG_KIND STREQUAL "program")
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()

  set(includes ${ARG_INCLUDE})
  if(NOT includes)
    set(includes ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${name} PUBLIC ${includes})
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PUBLIC_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()

  _kv_unity_groups(${name} "${name}_" "${ARG_SOURCES}" "${ARG_OWN_UNIT}" ${KV_PACKAGE_UNIT_LINES} ${KV_PACKAGE_SOURCE_LINES})

  set(units "")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(unit ${src} NAME_WLE)
    list(APPEND units ${unit})
  endforeach()
  set(resources ${ARG_RESOURCES})
  if(NOT resources AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/resources)
    set(resources ${CMAKE_CURRENT_SOURCE_DIR}/resources)
  endif()
  if(ARG_NO_HEADLESS_TESTS)
    _kv_tests_in_tree(tested "${ARG_THREADED}" FALSE)
  else()
    _kv_tests_in_tree(tested "${ARG_THREADED}" TRUE)
  endif()
  _kv_pch_list(pch ${ARG_PCH})
  if(NOT pch)
    # A package that names no set of its own takes the runtime's, when it reaches the runtime.
    _kv_link_closure(${name} USAGE reached)
    _kv_runtime_pch("${reached}" pch)
  endif()
  if(pch)
    set(may_own TRUE)
    if(NOT tested AND KV_SANITIZE)
      set(may_own FALSE)  # not built in this tree unless a tested package needs it
    endif()
    # No <name>_EXPORTS definition (nothing reads it): a precompiled header is used only under
    # the definitions it was made with, and packages share theirs (_kv_precompile).
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    # A program's code is position-independent for an executable (-fPIE), a library's (-fPIC)
    # for a shared object: their precompiled headers are not interchangeable.
    set(sort "package")
    if(ARG_KIND STREQUAL "program")
      set(sort "program")
    endif()
    _kv_precompile(${name} ${sort} "" ${may_own} ${pch})
  endif()
  set_target_properties(${name} PROPERTIES
    KV_PCH "${pch}"
    KV_KIND ${ARG_KIND} KV_UNITS "${units}" KV_LINKS "${ARG_LINK}"
    KV_RESOURCES "${resources}" KV_VISUAL ${ARG_VISUAL} KV_TESTED ${tested})
  # A package the TSan tree does not test is built there only when a tested one needs it.
  if(NOT tested AND KV_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  if(resources)
    _kv_embed_resources(${name} ${resources})
  endif()
  if(NOT ARG_KIND STREQUAL "program")
    _kv_package_info(${name} "${ARG_SOURCES}" "${ARG_LINK}" "${ARG_REQUIRES}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_PACKAGES ${name})
endfunction()

function(kv_add_package_sources name)
  target_sources(${name} PRIVATE ${ARGN})
  _kv_unity_groups(${name} "${name}_more_" "${ARGN}" "" ${KV_PACKAGE_UNIT_LINES} ${KV_PACKAGE_SOURCE_LINES})
endfunction()

set(KV_PACKAGE_INFO_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KVPackageInfo.cmake)
set(KV_PACKAGE_INFO_HEADER ${CMAKE_CURRENT_LIST_DIR}/../platform/RTL/System.PackageInfo.h)
cmake_path(NORMAL_PATH KV_PACKAGE_INFO_HEADER)

# Adds the descriptor unit to a shared library (see "Package descriptor" above).
function(_kv_package_info target sources links requires)
  set(input "NAME ${target}\nHEADER ${KV_PACKAGE_INFO_HEADER}\n")
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(kind ${link} KV_KIND)
      if(kind)
        string(APPEND input "REQUIRES ${link}.bpl\n")
      endif()
    endif()
  endforeach()
  foreach(req IN LISTS requires)
    string(APPEND input "REQUIRES ${req}\n")
  endforeach()
  set(paths "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    get_filename_component(unit ${src} NAME_WLE)
    string(APPEND input "UNIT ${unit} ${path}\n")
    list(APPEND paths ${path})
  endforeach()
  get_target_property(list_file ${target} KV_RESOURCE_LIST)
  if(list_file)
    string(APPEND input "RESOURCES ${list_file}\n")
    list(APPEND paths ${list_file})
  endif()
  set(input_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.package)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}.package.cpp)
  file(CONFIGURE OUTPUT ${input_file} CONTENT "${input}" @ONLY)  # rewritten only when changed
  add_custom_command(OUTPUT ${unit}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input_file} -DOUTPUT=${unit} -P ${KV_PACKAGE_INFO_SCRIPT}
    DEPENDS ${input_file} ${paths} ${KV_PACKAGE_INFO_SCRIPT}
    COMMENT "Writing the package descriptor of ${target}" VERBATIM)
  set_source_files_properties(${unit} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${unit})
endfunction()

# Embeds the files of a resource folder in a target (see "Resources" above).
function(_kv_embed_resources target dir)
  file(GLOB entries LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dir}/*")
  list(SORT entries)
  set(lines "")
  set(files "")
  set(names "")
  set(keys "")
  foreach(path IN LISTS entries)
    get_filename_component(file ${path} NAME)
    if(file MATCHES "^\\.")
      continue()  # hidden files (editor and system leftovers)
    endif()
    get_filename_component(name ${path} NAME_WLE)
    get_filename_component(ext ${path} LAST_EXT)
    string(TOLOWER "${ext}" ext)
    if(ext STREQUAL ".png")
      set(type PNG)
    elseif(ext STREQUAL ".bmp")
      set(type BITMAP)
    else()
      set(type RCDATA)
    endif()
    if(NOT name MATCHES "^[A-Za-z0-9_.-]+$")
      message(FATAL_ERROR "${target}: resource file name '${file}' must use letters, digits, '_', '.' or '-'")
    endif()
    string(TOUPPER "${type} ${name}" key)
    if(key IN_LIST keys)
      message(FATAL_ERROR "${target}: two ${type} resources named '${name}' in ${dir}")
    endif()
    list(APPEND keys "${key}")
    string(APPEND lines "${type} ${name} ${path}\n")
    list(APPEND files ${path})
    list(APPEND names ${name})
  endforeach()
  set_target_properties(${target} PROPERTIES KV_RESOURCE_FILES "${files}" KV_RESOURCE_NAMES "${names}")
  if(NOT files)
    return()
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources.cpp)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}" @ONLY)  # rewritten only when changed
  add_custom_command(OUTPUT ${unit}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUTPUT=${unit} -P ${KV_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${list_file} ${files} ${KV_EMBED_RESOURCES_SCRIPT}
    COMMENT "Embedding the resources of ${target}" VERBATIM)
  set_source_files_properties(${unit} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${unit})
  if(NOT target STREQUAL "RTL")
    target_link_libraries(${target} PRIVATE RTL)  # the resource registry
  endif()
  set_target_properties(${target} PROPERTIES KV_RESOURCE_LIST ${list_file})
endfunction()

# Plain header names as target_precompile_headers takes them (quoted: found
# through the include folders, not relative to the source folder).
function(_kv_pch_list out)
  set(result "")
  foreach(h IN LISTS ARGN)
    if(h MATCHES "^<.*>$")
      list(APPEND result "${h}")
    else()
      list(APPEND result "\"${h}\"")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Precompiled headers, one per set: a target whose headers (with its sort, package or test code)
# and definitions are those of an earlier one reuses that one's precompiled header instead of
# compiling its own, which in a small package or test program costs more than all its sources.
# GCC takes a header only where every macro defined when it was made is defined the same way, and
# none it tested undefined is defined: the definitions a target gets from what it links (a visual
# target's Qt modules: one links Qt Gui, another Widgets only; _kv_usage_property) are part of
# the set here, and a test program's own (`definitions`: its DEFINITIONS and fixtures folder, paths
# its sources read) are left to it: it reuses the header of a program made without any, else of one
# made with the same. Once every target is defined, _kv_share_pch merges the sets further: a header
# made with fewer definitions serves the targets that have those and more. `may_own` is false for
# a target that must not become the one others wait for (not built in this tree by default).
# After a header change a precompiled header must be made again before any unit that uses it is
# compiled: a unit reads the header's new text, and GCC takes a `#pragma once` header whose text
# differs from the one recorded in the precompiled header in a second time ("redefinition of").
# CMake makes every object of a reusing target depend on the owner's header file, and the compile
# launcher keeps the cache from serving one made from older text (cmake/kv_cpu_time.sh,
# .ci/check-pch-cache). By hand: build two packages of one set (LinkoraBasicPkg and ReguloPkg
# reuse WavoryBasicExternalPkg's), add a line to WYSimpleDataBuffer.h, build them again: it passes
# the first time, and `ninja -t query <object>` of a reusing object lists the owner's
# cmake_pch.hxx.gch among its inputs.
function(_kv_precompile target sort definitions may_own)
  _kv_link_closure(${target} USAGE reached)
  _kv_usage_property("${reached}" INTERFACE_COMPILE_DEFINITIONS usage)
  string(SHA1 key "${sort};${usage};${ARGN}")
  string(SHA1 own_key "${key};${definitions}")
  # The set it falls back to when its own would serve one unit only (_kv_drop_lone_pch): the
  # runtime's, after GoogleTest or Google Benchmark, where it reaches the runtime.
  _kv_runtime_pch("${reached}" fallback)
  if(fallback)
    if(sort STREQUAL "tests")
      list(PREPEND fallback <gtest/gtest.h>)
    elseif(sort STREQUAL "bench")
      list(PREPEND fallback <benchmark/benchmark.h>)
    endif()
    string(SHA1 fallback_key "${sort};${usage};${fallback}")
    set_property(TARGET ${target} PROPERTY KV_PCH_FALLBACK ${fallback_key})
  endif()
  get_property(owner GLOBAL PROPERTY KV_PCH_OWNER_${key})
  if(NOT owner)
    get_property(owner GLOBAL PROPERTY KV_PCH_OWNER_${own_key})
  endif()
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    set_property(GLOBAL APPEND PROPERTY KV_PCH_USERS_${owner} ${target})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KV_PCH_MADE ${target})
    set_property(GLOBAL APPEND PROPERTY KV_PCH_USERS_${target} ${target})
    if(may_own)
      set_property(GLOBAL PROPERTY KV_PCH_OWNER_${own_key} ${target})
      if(NOT definitions)
        set_property(GLOBAL PROPERTY KV_PCH_OWNER_${key} ${target})
      endif()
    endif()
    # For _kv_share_pch: the set without the definitions, with what decides the code's position
    # independence (a package's and a test program's always is; Qt makes another program's so),
    # and all the definitions.
    _kv_usage_property("${reached}" INTERFACE_COMPILE_OPTIONS options)
    if(sort STREQUAL "package" OR sort STREQUAL "tests")
      list(REMOVE_ITEM options -fPIC)
    endif()
    string(SHA1 loose_key "${sort};${options};${ARGN}")
    set(all_definitions ${usage} ${definitions})
    set_target_properties(${target} PROPERTIES KV_PCH_LOOSE_KEY ${loose_key} KV_PCH_DEFINITIONS "${all_definitions}"
                          KV_PCH_MAY_OWN ${may_own})
  endif()
endfunction()

# The units of a package or test program compiled with its precompiled
# header: one per unit group (_kv_unity_groups), and one per C++ source
# compiled alone (in no group, or with options of its own, which CMake keeps
# out of the unity build).
function(_kv_pch_units target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(groups "")
  set(alone 0)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
    get_source_file_property(skip_pch ${path} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
    if(skip_pch)
      continue()
    endif()
    set(own FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    get_source_file_property(group ${path} TARGET_DIRECTORY ${target} UNITY_GROUP)
    if(group STREQUAL "NOTFOUND")  # (a group may be named "0")
      set(group "")
    endif()
    if(own OR group STREQUAL "")
      math(EXPR alone "${alone} + 1")
    else()
      list(APPEND groups "${group}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  list(LENGTH groups n)
  math(EXPR n "${n} + ${alone}")
  set(${out} ${n} PARENT_SCOPE)
endfunction()

# Run once every target is defined: a target that made its header from a set another made with
# fewer definitions, none of them different (the other's a subset of its own), gives its header up,
# and it and the targets that reused it take the other's. GCC takes a header made without a
# definition the unit has as long as the header never tests it (a test program's fixture paths, the
# Qt modules' QT_*_LIB, which none of the sets' headers reads); it warns where it does not take one.
function(_kv_share_pch)
  get_property(made GLOBAL PROPERTY KV_PCH_MADE)
  set(order "")
  foreach(target IN LISTS made)
    get_property(defs TARGET ${target} PROPERTY KV_PCH_DEFINITIONS)
    list(LENGTH defs n)
    list(APPEND order "${n}|${target}")
  endforeach()
  list(SORT order COMPARE NATURAL)
  foreach(entry IN LISTS order)
    string(REGEX REPLACE "^[0-9]+[|]" "" target "${entry}")
    get_target_property(key ${target} KV_PCH_LOOSE_KEY)
    get_property(defs TARGET ${target} PROPERTY KV_PCH_DEFINITIONS)
    get_property(owners GLOBAL PROPERTY KV_PCH_LOOSE_OWNERS_${key})
    set(found "")
    foreach(owner IN LISTS owners)
      get_property(owner_defs TARGET ${owner} PROPERTY KV_PCH_DEFINITIONS)
      set(subset TRUE)
      foreach(def IN LISTS owner_defs)
        if(NOT def IN_LIST defs)
          set(subset FALSE)
          break()
        endif()
      endforeach()
      if(subset)
        # Not one that links this target: reusing makes a target depend on the header's maker.
        _kv_link_closure(${owner} ALL owner_links)
        if(NOT target IN_LIST owner_links)
          set(found ${owner})
          break()
        endif()
      endif()
    endforeach()
    if(NOT found)
      get_target_property(may_own ${target} KV_PCH_MAY_OWN)
      if(may_own)
        set_property(GLOBAL APPEND PROPERTY KV_PCH_LOOSE_OWNERS_${key} ${target})
      endif()
      continue()
    endif()
    get_property(users GLOBAL PROPERTY KV_PCH_USERS_${target})
    foreach(user IN LISTS users)
      if(user STREQUAL target)
        set_property(TARGET ${user} PROPERTY PRECOMPILE_HEADERS)
      endif()
      set_property(TARGET ${user} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${found})
      set_property(GLOBAL APPEND PROPERTY KV_PCH_USERS_${found} ${user})
    endforeach()
    set_property(GLOBAL PROPERTY KV_PCH_USERS_${target})
    set_property(GLOBAL PROPERTY KV_PCH_REPLACED_${target} ${found})
    list(REMOVE_ITEM made ${target})
  endforeach()
  set_property(GLOBAL PROPERTY KV_PCH_MADE ${made})
endfunction()

set(KV_PCH_MIN_UNITS 5 CACHE STRING "Fewest units a precompiled set of its own is made for, where its users can take the runtime's")
# The target whose set `user` falls back to (empty when none made it).
function(_kv_fallback_owner user out)
  set(owner "")
  get_target_property(fallback_key ${user} KV_PCH_FALLBACK)
  if(fallback_key)
    get_property(owner GLOBAL PROPERTY KV_PCH_OWNER_${fallback_key})
    get_property(replaced GLOBAL PROPERTY KV_PCH_REPLACED_${owner})
    if(replaced)
      set(owner ${replaced})
    endif()
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# Run once every target is defined: a precompiled header that only one unit
# would be compiled with is not made. Making one costs about what reading its
# headers costs a unit, and using it costs a unit its loading, so one unit never
# makes up for it, nor do a few where the runtime's set holds most of what they
# read (KV_PCH_MIN_UNITS). Its users take the runtime's set instead where another
# target makes that one for several units (KV_PCH_FALLBACK), else none.
function(_kv_drop_lone_pch)
  _kv_share_pch()
  get_property(made GLOBAL PROPERTY KV_PCH_MADE)
  set(lone "")
  set(small "")
  foreach(target IN LISTS made)
    get_property(users GLOBAL PROPERTY KV_PCH_USERS_${target})
    set(units 0)
    foreach(user IN LISTS users)
      _kv_pch_units(${user} n)
      math(EXPR units "${units} + ${n}")
    endforeach()
    if(units LESS 2)
      list(APPEND lone ${target})
    elseif(units LESS KV_PCH_MIN_UNITS)
      # Making a set takes about as long as a unit: a small one pays only where its users
      # have no set to fall back to.
      set(fall_back TRUE)
      foreach(user IN LISTS users)
        _kv_fallback_owner(${user} owner)
        if(NOT owner OR owner IN_LIST users)
          set(fall_back FALSE)
        endif()
      endforeach()
      if(fall_back)
        list(APPEND small ${target})
      endif()
    endif()
  endforeach()
  # A small set stays where a user's fallback is itself dropped.
  set(dropped ${lone})
  foreach(target IN LISTS small)
    get_property(users GLOBAL PROPERTY KV_PCH_USERS_${target})
    set(keep FALSE)
    foreach(user IN LISTS users)
      _kv_fallback_owner(${user} owner)
      if(owner IN_LIST dropped OR owner IN_LIST small)
        set(keep TRUE)
      endif()
    endforeach()
    if(NOT keep)
      list(APPEND lone ${target})
    endif()
  endforeach()
  foreach(target IN LISTS lone)
    get_property(users GLOBAL PROPERTY KV_PCH_USERS_${target})
    foreach(user IN LISTS users)
      _kv_fallback_owner(${user} owner)
      set(reuse "")
      if(owner AND NOT owner STREQUAL user AND NOT owner IN_LIST lone)
        set(reuse ${owner})
      endif()
      # A user that reused the dropped set is pointed at its fallback owner at once: CMake 3.25
      # aborts when a target's REUSE_FROM is set empty.
      if(user STREQUAL target)
        set_property(TARGET ${user} PROPERTY PRECOMPILE_HEADERS)
      elseif(NOT reuse)
        set_property(TARGET ${user} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM)
      endif()
      if(reuse)
        set_property(TARGET ${user} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${reuse})
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kv_drop_lone_pch)

set(KV_TEST_UNIT_LINES 4000 CACHE STRING "Lines of test sources compiled together as one unit")
set(KV_TEST_SOURCE_LINES 200 CACHE STRING "Lines each test source counts beyond its own in a unit")

# Compile options of test code (see kv_add_tests).
function(_kv_test_code_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # A unity unit includes its sources, so GCC takes their anonymous namespaces
  # (a test's fixture class) for a header's and warns about TEST's subclass.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

function(kv_add_tests name)
  cmake_parse_arguments(ARG "" "FOR;FIXTURES;UNIT_LINES" "SOURCES;OWN_UNIT;LINK;DEFINITIONS;PCH" ${ARGN})
  if(NOT ARG_UNIT_LINES)
    set(ARG_UNIT_LINES ${KV_TEST_UNIT_LINES})
  endif()
  if(NOT TARGET ${ARG_FOR})
    message(FATAL_ERROR "kv_add_tests(${name}): FOR names no package")
  endif()
  get_target_property(tested ${ARG_FOR} KV_TESTED)
  if(NOT tested)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES} ${ARG_OWN_UNIT})
  if(ARG_OWN_UNIT)
    set_source_files_properties(${ARG_OWN_UNIT} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_FOR} ${ARG_LINK} KVTestSupport)
  # Position-independent as a program that links Qt must be, so that the test programs with and
  # without Qt can share precompiled headers (_kv_share_pch).
  target_compile_options(${name} PRIVATE -fPIC)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_FIXTURES)
    target_compile_definitions(${name} PRIVATE KV_FIXTURES="${ARG_FIXTURES}")
  endif()
  get_target_property(package_pch ${ARG_FOR} KV_PCH)
  if(NOT package_pch)
    set(package_pch "")
  endif()
  _kv_pch_list(own_pch ${ARG_PCH})
  set(definitions ${ARG_DEFINITIONS})
  if(ARG_FIXTURES)
    list(APPEND definitions KV_FIXTURES="${ARG_FIXTURES}")
  endif()
  _kv_precompile(${name} "tests" "${definitions}" TRUE
                 <gtest/gtest.h> ${package_pch} ${own_pch})
  _kv_unity_groups(${name} "" "${ARG_SOURCES}" "" ${ARG_UNIT_LINES} ${KV_TEST_SOURCE_LINES})
  _kv_test_code_options(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY KV_TEST_EXECUTABLES ${name})
endfunction()

function(kv_add_test_module name)
  cmake_parse_arguments(ARG "MODULE;PACKAGE" "FOR;RESOURCES" "SOURCES;LINK;DEFINITIONS;REQUIRES" ${ARGN})
  if(NOT TARGET ${ARG_FOR})
    return()  # the tests that load it are not built in this tree
  endif()
  if(ARG_MODULE)
    add_library(${name} MODULE ${ARG_SOURCES})
  elseif(ARG_PACKAGE)
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES KV_KIND fixture)
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  _kv_test_code_options(${name})
  if(ARG_RESOURCES)
    _kv_embed_resources(${name} ${ARG_RESOURCES})
  endif()
  _kv_package_info(${name} "${ARG_SOURCES}" "${ARG_LINK}" "${ARG_REQUIRES}")
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# A usage requirement a target gets from what it links (INTERFACE_COMPILE_DEFINITIONS,
# INTERFACE_COMPILE_OPTIONS), each value once, sorted: `reached` is its link closure
# (_kv_link_closure ... USAGE), taken once its links are set.
function(_kv_usage_property reached property out)
  set(values "")
  foreach(item IN LISTS reached)
    if(TARGET ${item})
      get_target_property(value ${item} ${property})
      if(value)
        list(APPEND values ${value})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES values)
  list(SORT values)
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# What a target's links reach. ALL: every item (targets and plain libraries), through private
# links and imported targets' interface links too. USAGE: the targets whose usage requirements
# reach it: its direct links, then their interface links only (a private link of a linked target,
# or a $<LINK_ONLY:x> one, gives nothing).
function(_kv_link_closure target mode out)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  if(mode STREQUAL "ALL")
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND todo ${iface})
    endif()
  endif()
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    if(mode STREQUAL "USAGE" AND item MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    # Keep the target of $<LINK_ONLY:x> and similar wrappers.
    string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item STREQUAL target)
      continue()
    endif()
    if(NOT TARGET ${item})
      if(mode STREQUAL "ALL")
        list(APPEND seen ${item})
      endif()
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
    endif()
    if(mode STREQUAL "ALL")
      get_target_property(type ${item} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${item} LINK_LIBRARIES)
        if(direct)
          list(APPEND todo ${direct})
        endif()
      endif()
    endif()
    get_target_property(iface ${item} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND todo ${iface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Configure-time check: a package that is not VISUAL links no Qt and no visual package.
function(kv_check_packages)
  get_property(packages GLOBAL PROPERTY KV_PACKAGES)
  foreach(pkg IN LISTS packages)
    get_target_property(visual ${pkg} KV_VISUAL)
    if(visual)
      continue()
    endif()
    _kv_link_closure(${pkg} ALL reached)
    foreach(item IN LISTS reached)
      set(bad FALSE)
      if(item MATCHES "(^|[/:])(lib)?Qt[0-9]*(::|[A-Z])")
        set(bad TRUE)
      elseif(TARGET ${item})
        get_target_property(item_visual ${item} KV_VISUAL)
        if(item_visual)
          set(bad TRUE)
        endif()
      endif()
      if(bad)
        message(FATAL_ERROR "Package ${pkg} is not visual but links ${item}: "
                            "non-visual packages must not link Qt or a visual package")
      endif()
    endforeach()
  endforeach()
endfunction()

# The manifest of the packages this build ships: "PinlaceStudio.packages"
# beside the programs, one package (target) name a line, every package of the
# tree that this build makes (test modules and programs are none). The IDE's
# start-up loads only the names of its load list that are on it.
function(kv_write_package_manifest)
  get_property(packages GLOBAL PROPERTY KV_PACKAGES)
  set(content "# The packages this build ships, one a line (written by cmake/KVPackage.cmake).\n")
  foreach(pkg IN LISTS packages)
    get_target_property(kind ${pkg} KV_KIND)
    get_target_property(excluded ${pkg} EXCLUDE_FROM_ALL)
    if(kind STREQUAL "program" OR excluded)
      continue()
    endif()
    string(APPEND content "${pkg}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/PinlaceStudio.packages CONTENT "${content}" @ONLY)
endfunction()
