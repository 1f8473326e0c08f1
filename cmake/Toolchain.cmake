# Compiler cache, warnings and sanitizers.

# Each compile step's CPU time goes to kv_cpu_times.tsv in the build tree (cmake/kv_cpu_time.sh),
# for `./pinlace build-cost`; a step ccache answers records the cache's time.
option(KV_CPU_TIMES "Record the CPU time of each compile step" ON)
set(KV_LAUNCHER "")
if(KV_CPU_TIMES)
  set(KV_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/kv_cpu_time.sh ${CMAKE_BINARY_DIR}/kv_cpu_times.tsv)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  if(NOT KV_CPU_TIMES)
    # The launcher also keeps the cache's precompiled headers true: it runs, recording nothing.
    set(KV_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/kv_cpu_time.sh -)
  endif()
  # Precompiled headers (kv_add_package/kv_add_tests PCH) need these to be cached.
  list(APPEND KV_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
       ${CCACHE_PROGRAM})
endif()
if(KV_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${KV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra)

# Links go through lld when the compiler can use it (`./pinlace setup` installs
# it): two to three times faster than the BFD linker on the packages and test
# programs, whose links end each tree's build one after another.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KV_HAVE_LLD)
if(KV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# No STB_GNU_UNIQUE symbols: the function-local statics of inline functions and
# templates (TypeInfo<T>(), class information of templates) would otherwise be
# unique symbols, and glibc never unloads a library that defines one: dlclose
# would do nothing and loading the package again would run none of its start-up
# code. Storage that must be one per process lives in a .cpp of its library.
# (Clang never emits unique symbols and has no such flag.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

if(KV_SANITIZE STREQUAL "address")
  # GCC's `undefined` leaves out float-cast-overflow (a floating value converted to an integer type that
  # cannot hold it), which clang's includes.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(KV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KV_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The default build type keeps line tables only (-g1): backtraces and reports
# keep function, file and line, inlined frames included, a unit compiles in
# about 80 % of the CPU time full debug info takes and its object is a quarter
# of the size. The sanitizer trees compile at -Og: GCC's ASan+UBSan
# instrumentation at -O1 takes two to three times the CPU time of the normal
# tree's -O2, at -Og about 60 % of that, and the code still runs near -O1.
# (Later options win over CMAKE_CXX_FLAGS_RELWITHDEBINFO's -O2 -g.)
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  if(KV_SANITIZE)
    add_compile_options(-Og -g1)
  else()
    add_compile_options(-g1)
  endif()
endif()
