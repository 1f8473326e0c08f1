#!/usr/bin/env bash
# Compiler launcher that records the CPU time of each compile step (cmake/Toolchain.cmake puts it
# in front of ccache; with KV_CPU_TIMES off its record file is "-", none). Usage: kv_cpu_time.sh
# <record file> <command>...
# Runs the command and appends one line "<user+sys seconds>\t<load average at start>\t<-o file>"
# to the record file; bench/build_cost.py reads it beside the build's .ninja_log, whose times
# are wall times. A step ccache answers records the cache's own time, not the compiler's.
record="$1"
shift
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
read -r load _ </proc/loadavg
# A precompiled header is looked up in the cache by its preprocessed text, never by its
# manifest of included files alone: a direct-mode hit once served one made from older headers.
# The text of every project header it includes is hashed too: the header records each file's
# contents, which a change in a comment alters while the preprocessed text stays the same (a
# header made before such a change then sees the file as another and takes it in twice).
# The header's old file is removed first: ccache takes a file of that name beside the one named
# by -include as a precompiled header in use, preprocesses with it (GCC then reads that file, not
# the headers) and keys the new header on the old one's bytes instead of the headers' text, so a
# header outside this tree (GoogleTest, Qt, the C++ library) would be in no key and a tree made
# from the cache could be served a header made from older text: every unit including such a header
# then fails ("redefinition of ...") until the header is made again (.ci/check-pch-cache). Without
# the old file the key is the whole preprocessed text, and a header made again from text the cache
# has seen (a change undone) is a cache hit instead of a compile.
case "$out" in *.gch)
  rm -f "$out"
  export CCACHE_NODIRECT=1
  compiler=()
  seen=""
  for arg in "$@"; do
    if [ -n "$seen" ]; then compiler+=("$arg"); fi
    case "$arg" in */ccache | ccache) seen=1 ;; esac
  done
  if [ ${#compiler[@]} -gt 0 ]; then
    deps="$(mktemp)"
    scan=()
    skip=""
    for arg in "${compiler[@]}"; do
      if [ -n "$skip" ]; then skip=""; continue; fi
      case "$arg" in
        -o | -MF | -MT | -MQ) skip=1 ;;
        -c | -MD | -MMD) ;;
        *) scan+=("$arg") ;;
      esac
    done
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if "${scan[@]}" -E -o /dev/null -MD -MF "$deps" -MT x 2>/dev/null; then
      files="$(tr ' \\' '\n\n' <"$deps" | grep "^$root/" | sort -u | paste -sd: -)"
      [ -n "$files" ] && export CCACHE_EXTRAFILES="$files"
    fi
    rm -f "$deps"
  fi
  ;;
*)
  # Any other step is keyed on the files its dependency output (-MD) lists, the precompiled
  # header it uses included (ccache hashes that file's bytes): a miss then runs the compiler
  # alone, without first running the preprocessor for a key, about 5% of a cold step.
  export CCACHE_DEPEND=1
  ;;
esac
# GCC 12 now and then crashes writing a precompiled header ("internal compiler error: in
# gt_pch_save"): the same command run again succeeds. A step whose compiler crashed runs once more;
# a fault in the code fails the same way twice and is shown as it stands.
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
"$@" 2>"$err"
rc=$?
cat "$err" >&2
if [ $rc -ne 0 ] && grep -q "internal compiler error" "$err"; then
  echo "kv_cpu_time.sh: the compiler crashed; running the step again" >&2
  [ -n "$out" ] && rm -f "$out"
  "$@"
  rc=$?
fi
[ "$record" = - ] && exit $rc
# `times` prints the shell's own user/sys times, then those of its children (the compiler,
# reaped through ccache): "0m1.250s 0m0.110s". It must run in this shell, not a subshell.
tmp="$record.$$"
times >"$tmp"
{ read -r _; read -r user sys; } <"$tmp"
rm -f "$tmp"
seconds() { local v="${1%s}"; echo "${v%%m*} ${v#*m}"; }
read -r um us < <(seconds "$user")
read -r sm ss < <(seconds "$sys")
printf '%s\t%s\t%s\n' "$(awk -v a="$um" -v b="$us" -v c="$sm" -v d="$ss" 'BEGIN { printf "%.3f", a * 60 + b + c * 60 + d }')" \
  "$load" "$out" >>"$record"
exit $rc
