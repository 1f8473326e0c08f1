#include "System.Modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Korvane {

namespace {

struct TLoadedLibrary {
  void* Handle = nullptr;     // the dlopen handle
  int32_t LibraryRefs = 0;    // references taken by LoadLibrary/SafeLoadLibrary
  int32_t PackageRefs = 0;    // references taken by LoadPackage
};

// Never destroyed: packages may remove their unload procedures from static
// destructors that run after this library's own.
struct TModuleState {
  std::mutex Lock;
  std::map<HMODULE, TLoadedLibrary> Libraries;
  std::vector<HMODULE> Packages; // in the order first loaded
  std::vector<TModuleUnloadProc> UnloadProcs;
  // Modules told gone (their unload procedures called) that stayed mapped: a
  // library bound to one of their symbols holds them (a relocation
  // dependency, which no program header shows), or a LoadLibrary or plain
  // dlopen reference does. They hold no registrations, so they count as
  // holding nothing they need.
  std::set<HMODULE> Lingering;
};

TModuleState& State() {
  static TModuleState* state = new TModuleState;
  return *state;
}

thread_local String tLastError;

void SetLastError(const char* AText) { tLastError = AText ? AText : "unknown error"; }

// The module handle (load address) of the object behind a dlopen handle.
HMODULE ModuleOfHandle(void* AHandle) {
  link_map* map = nullptr;
  if (dlinfo(AHandle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
  // The dynamic section lies inside the object's own image.
  return FindHInstance(map->l_ld);
}

// Keeps the caller's floating-point environment across a load.
class TFPEnvGuard {
public:
  TFPEnvGuard() { fegetenv(&FEnv); }
  ~TFPEnvGuard() { fesetenv(&FEnv); }
  TFPEnvGuard(const TFPEnvGuard&) = delete;
  TFPEnvGuard& operator=(const TFPEnvGuard&) = delete;

private:
  fenv_t FEnv;
};

void ForgetGoneLingering();

HMODULE OpenLibrary(const String& AFileName) {
  if (AFileName.empty()) {
    SetLastError("empty library name");
    return 0;
  }
  ForgetGoneLingering();
  void* h = dlopen(AFileName.c_str(), RTLD_NOW);
  if (!h) {
    SetLastError(dlerror());
    return 0;
  }
  HMODULE module = ModuleOfHandle(h);
  if (!module) {
    SetLastError("the loaded library has no module address");
    dlclose(h);
    return 0;
  }
  TModuleState& s = State();
  std::lock_guard lock(s.Lock);
  TLoadedLibrary& lib = s.Libraries[module];
  lib.Handle = h;
  ++lib.LibraryRefs;
  return module;
}

// A name that opens a descriptor of this process rather than a file by its path.
bool IsDescriptorPath(const char* AName) { return std::strncmp(AName, "/proc/self/fd/", 14) == 0; }

String ReadLink(const char* APath) {
  char buf[4096];
  ssize_t n = readlink(APath, buf, sizeof buf);
  return n > 0 && static_cast<size_t>(n) < sizeof buf ? String(buf, static_cast<size_t>(n)) : String();
}

// The file mapped at AAddress, from the process's memory map (absolute).
String MappedFileName(uintptr_t AAddress) {
  std::ifstream maps("/proc/self/maps");
  String line;
  while (std::getline(maps, line)) {
    uintptr_t lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &lo, &hi) != 2 || AAddress < lo || AAddress >= hi) continue;
    size_t path = line.find('/');
    return path == String::npos ? String() : line.substr(path);
  }
  return String();
}

// One mapped object as the dynamic loader lists it.
struct TMappedObject {
  HMODULE Module = 0;
  String Name;                 // its soname, else its file name without folder
  std::vector<String> Needed;  // its DT_NEEDED names
};

// Every mapped object in the loader's order (the program first, then each
// object before the ones it brought in).
std::vector<TMappedObject> MappedObjects() {
  std::vector<TMappedObject> objects;
  dl_iterate_phdr(
      [](dl_phdr_info* AInfo, size_t, void* AData) {
        auto& list = *static_cast<std::vector<TMappedObject>*>(AData);
        const ElfW(Dyn)* dynamic = nullptr;
        ElfW(Addr) lowest = ~ElfW(Addr)(0);
        for (int i = 0; i < AInfo->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = AInfo->dlpi_phdr[i];
          if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(AInfo->dlpi_addr + ph.p_vaddr);
          if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest) lowest = ph.p_vaddr;
        }
        if (!dynamic || lowest == ~ElfW(Addr)(0)) return 0;
        TMappedObject o;
        // The module handle: the start of its first segment, as dladdr's dli_fbase gives it.
        const ElfW(Addr) page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
        o.Module = static_cast<HMODULE>((AInfo->dlpi_addr + lowest) & ~(page - 1));
        const char* strings = nullptr;
        std::vector<size_t> needed;
        size_t soname = SIZE_MAX;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
          if (d->d_tag == DT_STRTAB) {
            // The loader relocates the entry in place; the vDSO's is left as linked.
            ElfW(Addr) at = d->d_un.d_ptr;
            if (at < AInfo->dlpi_addr) at += AInfo->dlpi_addr;
            strings = reinterpret_cast<const char*>(at);
          } else if (d->d_tag == DT_NEEDED) {
            needed.push_back(d->d_un.d_val);
          } else if (d->d_tag == DT_SONAME) {
            soname = d->d_un.d_val;
          }
        }
        if (strings) {
          for (size_t n : needed) o.Needed.emplace_back(strings + n);
          if (soname != SIZE_MAX) o.Name = strings + soname;
        }
        if (o.Name.empty() && AInfo->dlpi_name) {
          o.Name = AInfo->dlpi_name;
          const size_t slash = o.Name.rfind('/');
          if (slash != String::npos) o.Name.erase(0, slash + 1);
        }
        list.push_back(std::move(o));
        return 0;
      },
      &objects);
  return objects;
}

// Forgets the lingering modules that went since (a library reference freed,
// a plain dlclose elsewhere): a library mapped later where one lay is a
// library like any other, told when it goes. Called before this unit maps or
// unmaps anything.
void ForgetGoneLingering() {
  TModuleState& s = State();
  {
    // Most calls: nothing lingers, and the walk over the mapped objects is spared.
    std::lock_guard lock(s.Lock);
    if (s.Lingering.empty()) return;
  }
  std::set<HMODULE> mapped;
  for (const TMappedObject& o : MappedObjects()) mapped.insert(o.Module);
  std::lock_guard lock(s.Lock);
  std::erase_if(s.Lingering, [&](HMODULE AModule) { return !mapped.count(AModule); });
}

// The modules a dlclose of AModule unmaps (its last reference gone), AModule
// first when it goes, each before the modules it needs: AModule and what it
// needs, less whatever the program, another mapped object or a package
// reference of this unit still holds. A lingering module (ALingering) holds
// nothing: it goes with the library bound to it. References taken by dlopen
// elsewhere are not seen.
std::vector<HMODULE> ModulesGoingWith(HMODULE AModule, const std::map<HMODULE, TLoadedLibrary>& ALibraries,
                                      const std::set<HMODULE>& ALingering) {
  const std::vector<TMappedObject> objects = MappedObjects();
  const size_t n = objects.size();
  auto find = [&](const String& AName) {
    for (size_t i = 0; i < n; ++i)
      if (objects[i].Name == AName) return i;
    return n;
  };
  std::vector<std::vector<size_t>> needs(n);
  for (size_t i = 0; i < n; ++i)
    for (const String& name : objects[i].Needed)
      if (size_t j = find(name); j < n) needs[i].push_back(j);
  auto reach = [&](std::vector<bool>& AMarked, std::vector<size_t> ATodo) {
    while (!ATodo.empty()) {
      const size_t i = ATodo.back();
      ATodo.pop_back();
      if (AMarked[i]) continue;
      AMarked[i] = true;
      for (size_t j : needs[i]) ATodo.push_back(j);
    }
  };
  size_t self = n;
  for (size_t i = 0; i < n; ++i)
    if (objects[i].Module == AModule) self = i;
  if (self == n) return {};
  std::vector<bool> closure(n, false);
  reach(closure, {self});
  // What stays: the program, every object outside the closure (something
  // else brought it in) and every one this unit still holds a reference to,
  // with all they need.
  std::vector<size_t> roots;
  for (size_t i = 0; i < n; ++i) {
    auto it = ALibraries.find(objects[i].Module);
    // A library reference alone does not count: the last package reference withdraws.
    const bool held = it != ALibraries.end() && it->second.PackageRefs > 0;
    if (i == 0 || held || (!closure[i] && !ALingering.count(objects[i].Module))) roots.push_back(i);
  }
  std::vector<bool> staying(n, false);
  reach(staying, roots);
  std::vector<HMODULE> going;
  if (!staying[self]) going.push_back(AModule);
  for (size_t i = 0; i < n; ++i)
    if (i != self && closure[i] && !staying[i] && !going.empty() && !ALingering.count(objects[i].Module))
      going.push_back(objects[i].Module);
  return going;
}

std::vector<String> ReadCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  String all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<String> args;
  // Each argument ends with a NUL; empty arguments are kept.
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\0') {
      args.emplace_back(all, start, i - start);
      start = i + 1;
    }
  if (start < all.size()) args.emplace_back(all, start);
  return args;
}

const std::vector<String>& CommandLine() {
  static const std::vector<String> args = [] {
    std::vector<String> a = ReadCommandLine();
    String exe = ReadLink("/proc/self/exe");
    if (a.empty()) a.emplace_back();
    if (!exe.empty()) a[0] = exe;
    return a;
  }();
  return args;
}

} // namespace

HMODULE LoadLibrary(const String& AFileName) { return OpenLibrary(AFileName); }

HMODULE SafeLoadLibrary(const String& AFileName, uint32_t /*AErrorMode*/) {
  TFPEnvGuard fpenv;
  return OpenLibrary(AFileName);
}

bool FreeLibrary(HMODULE AModule) {
  void* h = nullptr;
  {
    TModuleState& s = State();
    std::lock_guard lock(s.Lock);
    auto it = s.Libraries.find(AModule);
    if (it == s.Libraries.end() || it->second.LibraryRefs == 0) return false;
    h = it->second.Handle;
    if (--it->second.LibraryRefs == 0 && it->second.PackageRefs == 0) s.Libraries.erase(it);
  }
  // Outside the lock: the library's static destructors may call back into this unit.
  const bool closed = dlclose(h) == 0;
  ForgetGoneLingering();
  return closed;
}

void* GetProcAddress(HMODULE AModule, const String& AProcName) {
  void* handle = nullptr;
  bool temporary = false;
  {
    TModuleState& s = State();
    std::lock_guard lock(s.Lock);
    auto it = s.Libraries.find(AModule);
    if (it != s.Libraries.end()) handle = it->second.Handle;
  }
  if (!handle && AModule != 0) {
    // A module this unit did not load: the program or a library mapped otherwise.
    if (AModule == MainInstance()) {
      handle = dlopen(nullptr, RTLD_LAZY);
    } else if (const TAddressHome home = AddressHome(reinterpret_cast<const void*>(AModule)); home.Module == AModule) {
      handle = dlopen(home.File.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    temporary = handle != nullptr;
  }
  if (!handle) {
    SetLastError("not a module handle");
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(handle, AProcName.c_str());
  if (!sym) SetLastError(dlerror());
  if (temporary) dlclose(handle);
  return sym;
}

String GetModuleFileName(HMODULE AModule) {
  if (AModule == 0) return String();
  if (AModule == MainInstance()) return ReadLink("/proc/self/exe");
  const TAddressHome home = AddressHome(reinterpret_cast<const void*>(AModule));
  if (home.Module != AModule) return String();
  // Loaded by a relative path or through a descriptor: the memory map names the file absolutely.
  if (home.File.starts_with('/') && !IsDescriptorPath(home.File.c_str())) return home.File;
  return MappedFileName(AModule);
}

String GetLastModuleError() { return tLastError; }

namespace {

// The folders the dynamic loader looks in for the libraries an object needs,
// as it takes them: its run path (DT_RPATH only without a DT_RUNPATH), then
// LD_LIBRARY_PATH, then DT_RUNPATH; $ORIGIN is the object's own folder. An
// entry with another token is left out; the system's folders are not listed.
std::vector<String> SearchFolders(const String& ARPath, const String& ARunPath, const String& AOrigin) {
  std::vector<String> folders;
  auto add = [&](const String& AList) {
    size_t at = 0;
    while (at <= AList.size()) {
      size_t end = AList.find(':', at);
      if (end == String::npos) end = AList.size();
      String folder = AList.substr(at, end - at);
      for (const char* token : {"${ORIGIN}", "$ORIGIN"})
        for (size_t t; (t = folder.find(token)) != String::npos;) folder.replace(t, std::strlen(token), AOrigin);
      if (!folder.empty() && folder.find('$') == String::npos) folders.push_back(folder);
      at = end + 1;
    }
  };
  if (ARunPath.empty()) add(ARPath);
  if (const char* env = std::getenv("LD_LIBRARY_PATH")) add(env);
  add(ARunPath);
  return folders;
}

// The libraries a package brings in with it, as the checks below walk them:
// the files checked so far, and those that checked sound, each after the
// libraries it needs.
struct TNeededWalk {
  std::set<String> Checked;
  std::vector<String> Order;
};

String ImageFault(int AFile, const String& AFolder, TNeededWalk& AWalk);

// Whether the dynamic loader passes over this file in its search and looks in
// the next folder: an ELF file for another machine (one too short, without an
// ELF header or a FIFO ends its search with an error, and is a fault here).
bool PassedOverInSearch(int AFile) {
  struct stat info{};
  if (::fstat(AFile, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  ElfW(Ehdr) header{};
  if (::pread(AFile, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
  const auto* own = reinterpret_cast<const ElfW(Ehdr)*>(FindHInstance(reinterpret_cast<const void*>(&State)));
  return own && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own->e_ident[EI_DATA] ||
                 header.e_machine != own->e_machine);
}

// The fault of the libraries the object needs that nothing maps yet, found as
// the dynamic loader finds them (SearchFolders; one found nowhere there is
// left to it), or empty. ASegments are the object's program headers.
String NeededFault(int AFile, uint64_t ASize, const std::vector<ElfW(Phdr)>& ASegments, const String& AFolder,
                   TNeededWalk& AWalk) {
  auto read = [&](uint64_t AOffset, uint64_t ALength, void* ATo) {
    return AOffset <= ASize && ALength <= ASize - AOffset &&
           ::pread(AFile, ATo, static_cast<size_t>(ALength), static_cast<off_t>(AOffset)) == static_cast<ssize_t>(ALength);
  };
  const auto dynamic = std::find_if(ASegments.begin(), ASegments.end(), [](const ElfW(Phdr)& P) { return P.p_type == PT_DYNAMIC; });
  if (dynamic == ASegments.end()) return String();
  std::vector<ElfW(Dyn)> entries(dynamic->p_filesz / sizeof(ElfW(Dyn)));
  if (!read(dynamic->p_offset, entries.size() * sizeof(ElfW(Dyn)), entries.data())) return String();
  uint64_t strtab = 0, strsz = 0;
  std::vector<uint64_t> needed;
  uint64_t rpath = UINT64_MAX, runpath = UINT64_MAX;
  for (const ElfW(Dyn)& d : entries) {
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    else if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    else if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
    else if (d.d_tag == DT_RPATH) rpath = d.d_un.d_val;
    else if (d.d_tag == DT_RUNPATH) runpath = d.d_un.d_val;
  }
  if (needed.empty() || strsz == 0) return String();
  // The string table's place in the file: through the loaded segment holding it.
  std::string strings;
  for (const ElfW(Phdr)& ph : ASegments)
    if (ph.p_type == PT_LOAD && strtab >= ph.p_vaddr && strtab - ph.p_vaddr < ph.p_filesz) {
      strings.resize(static_cast<size_t>(std::min<uint64_t>(strsz, ph.p_filesz - (strtab - ph.p_vaddr))));
      if (!read(ph.p_offset + (strtab - ph.p_vaddr), strings.size(), strings.data())) return String();
      break;
    }
  auto text = [&](uint64_t AOffset) {
    return AOffset < strings.size() ? String(strings.c_str() + AOffset) : String();
  };
  std::set<String> mapped;
  for (const TMappedObject& o : MappedObjects()) mapped.insert(o.Name);
  const std::vector<String> folders =
      SearchFolders(rpath == UINT64_MAX ? String() : text(rpath), runpath == UINT64_MAX ? String() : text(runpath), AFolder);
  for (uint64_t offset : needed) {
    const String name = text(offset);
    if (name.empty() || mapped.count(name)) continue;
    std::vector<String> candidates;
    if (name.find('/') != String::npos) candidates.push_back(name);
    else
      for (const String& folder : folders) candidates.push_back(folder + "/" + name);
    for (const String& candidate : candidates) {
      const int file = ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (file < 0) continue;
      if (name.find('/') == String::npos && PassedOverInSearch(file)) {
        ::close(file);
        continue;
      }
      String fault;
      if (AWalk.Checked.insert(candidate).second) {
        const size_t slash = candidate.rfind('/');
        fault = ImageFault(file, slash == 0 ? String("/") : candidate.substr(0, slash), AWalk);
        if (fault.empty()) AWalk.Order.push_back(candidate);
      }
      ::close(file);
      if (!fault.empty()) return fault.starts_with("the library ") ? fault : "the library " + candidate + " it needs: " + fault;
      break; // the first found is the one the dynamic loader takes
    }
  }
  return String();
}

// Why the file open on AFile cannot be mapped safely, or empty when it can.
// The dynamic loader maps a library's segments without comparing them with
// the file's length, and touching a page beyond the end of a truncated file
// kills the process (SIGBUS); a library of another machine it reports as "No
// such file"; it waits on a FIFO for a writer. The file's ELF header and
// program headers are checked against this library's own image (the machine
// it runs on) and its length, and so are the libraries it needs that would be
// mapped with it (AFolder: the file's folder, for $ORIGIN; AWalk: the
// files checked so far).
String ImageFault(int AFile, const String& AFolder, TNeededWalk& AWalk) {
  struct stat info{};
  if (::fstat(AFile, &info) != 0) return String("cannot read the file: ") + std::strerror(errno);
  // A FIFO would hold the dynamic loader's read until something writes to it.
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  ElfW(Ehdr) header{};
  if (size < sizeof header || ::pread(AFile, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    return "file too short";
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a shared library (no ELF header)";
  const auto* own = reinterpret_cast<const ElfW(Ehdr)*>(FindHInstance(reinterpret_cast<const void*>(&State)));
  if (own && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own->e_ident[EI_DATA] ||
              header.e_machine != own->e_machine))
    return "a library for another machine (ELF class " + std::to_string(header.e_ident[EI_CLASS]) + ", machine " +
           std::to_string(header.e_machine) + ")";
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return "not a shared library (bad program headers)";
  const uint64_t tableEnd = uint64_t(header.e_phoff) + uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || tableEnd > size) return "the file is truncated (its program headers lie beyond its end)";
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  const ssize_t bytes = static_cast<ssize_t>(segments.size() * sizeof(ElfW(Phdr)));
  if (::pread(AFile, segments.data(), static_cast<size_t>(bytes), static_cast<off_t>(header.e_phoff)) != bytes)
    return "the file is truncated (its program headers cannot be read)";
  for (const ElfW(Phdr)& ph : segments)
    if (ph.p_filesz > 0 && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
      return "the file is truncated (" + std::to_string(size) + " bytes; a segment reaches byte " +
             std::to_string(uint64_t(ph.p_offset) + uint64_t(ph.p_filesz)) + ")";
  // Deep chains are left to the dynamic loader.
  return AWalk.Checked.size() < 64 ? NeededFault(AFile, size, segments, AFolder, AWalk) : String();
}

// ImageFault of the file a name with a folder names; a name the dynamic
// loader searches for, or one that cannot be opened, is left to it. ANeeded
// answers the libraries it needs that nothing maps yet and that were found
// outside the system's folders, each after the ones it needs. AOrigin, when
// given, is the folder $ORIGIN stands for (a descriptor's file's own).
String ImageFault(const String& AName, std::vector<String>& ANeeded, const String& AOrigin = String()) {
  if (AName.find('/') == String::npos) return String();
  const int file = ::open(AName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return String();
  // $ORIGIN as the dynamic loader takes it: the folder of the name, made
  // absolute, links not followed.
  String folder = AName.substr(0, AName.rfind('/'));
  if (!AOrigin.empty()) {
    folder = AOrigin;
  } else if (!AName.starts_with('/')) {
    char cwd[4096];
    folder = ::getcwd(cwd, sizeof cwd) ? String(cwd) + "/" + folder : String();
  } else if (folder.empty()) {
    folder = "/";
  }
  TNeededWalk walk;
  String fault = ImageFault(file, folder, walk);
  ::close(file);
  ANeeded = std::move(walk.Order);
  return fault;
}

// Calls the unload procedures for each module of AGoing (what closing
// AHandles unmaps, the modules needing others first), closes AHandles in
// their order, and drops the procedures whose code went with them.
void CloseTellingGoing(const std::vector<void*>& AHandles, const std::vector<HMODULE>& AGoing) {
  TModuleState& s = State();
  for (HMODULE module : AGoing) {
    std::vector<TModuleUnloadProc> walk;
    {
      std::lock_guard lock(s.Lock);
      walk = s.UnloadProcs;
    }
    for (TModuleUnloadProc proc : walk) {
      {
        std::lock_guard lock(s.Lock);
        if (std::find(s.UnloadProcs.begin(), s.UnloadProcs.end(), proc) == s.UnloadProcs.end()) continue;
      }
      proc(module);
    }
  }
  // Unload procedures living in a module that goes (or a lingering one,
  // which may go with it), with that module.
  std::vector<std::pair<TModuleUnloadProc, HMODULE>> own;
  {
    std::lock_guard lock(s.Lock);
    for (TModuleUnloadProc proc : s.UnloadProcs) {
      const HMODULE home = FindHInstance(reinterpret_cast<const void*>(proc));
      if (std::find(AGoing.begin(), AGoing.end(), home) != AGoing.end() || s.Lingering.count(home))
        own.emplace_back(proc, home);
    }
  }

  for (void* h : AHandles) dlclose(h);

  std::set<HMODULE> mapped;
  for (const TMappedObject& o : MappedObjects()) mapped.insert(o.Module);
  std::lock_guard lock(s.Lock);
  // Modules gone that left procedures behind: never call into unmapped code.
  for (const auto& [proc, home] : own)
    if (!mapped.count(home)) std::erase(s.UnloadProcs, proc);
  // Told gone but kept mapped: they linger until the library bound to them goes.
  for (HMODULE module : AGoing)
    if (mapped.count(module)) s.Lingering.insert(module);
  std::erase_if(s.Lingering, [&](HMODULE AModule) { return !mapped.count(AModule); });
}

// The modules mapped by the dlopen handles AHandles that ABefore did not
// hold: the handles' objects and what they need, in the reverse of the
// loader's order (a module before the ones it needs). What another thread
// mapped meanwhile is not among them.
std::vector<HMODULE> MappedFor(const std::vector<void*>& AHandles, const std::set<HMODULE>& ABefore) {
  const std::vector<TMappedObject> objects = MappedObjects();
  std::vector<bool> reached(objects.size(), false);
  std::vector<size_t> todo;
  for (void* h : AHandles)
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].Module == ModuleOfHandle(h)) todo.push_back(i);
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    if (reached[i] || ABefore.count(objects[i].Module)) continue;
    reached[i] = true;
    for (const String& name : objects[i].Needed)
      for (size_t j = 0; j < objects.size(); ++j)
        if (objects[j].Name == name) todo.push_back(j);
  }
  std::vector<HMODULE> going;
  for (size_t i = objects.size(); i-- > 0;)
    if (reached[i]) going.push_back(objects[i].Module);
  return going;
}

bool IsLingering(HMODULE AModule) {
  TModuleState& s = State();
  std::lock_guard lock(s.Lock);
  return s.Lingering.count(AModule) > 0;
}

HMODULE OpenPackage(const String& AName, const String& AReported, const String& AOrigin = String()) {
  TFPEnvGuard fpenv;
  ForgetGoneLingering();
  void* h = nullptr;
  String error;
  if (AName.empty()) {
    error = "empty package name";
  } else {
    // Before any dlopen: also one with RTLD_NOLOAD opens the file (and waits on a FIFO).
    std::vector<String> needed;
    error = ImageFault(AName, needed, AOrigin);
    if (error.empty()) {
      h = dlopen(AName.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (h && IsLingering(ModuleOfHandle(h))) {
        // Told gone and held mapped since: what its start-up code registered
        // went, and that code does not run again for this mapping.
        dlclose(h);
        h = nullptr;
        error = "it is still mapped from its last load (held by a library reference or another library), so it "
                "cannot start again";
      } else if (!h) {
        // The libraries it brings in are mapped first, one by one, each after
        // the ones it needs: mapped in one go with the package, a library's
        // reference to a symbol the package defines as well (inline code both
        // were built from) binds to the package's definition, and the dynamic
        // loader then keeps the package mapped as long as the library. Such a
        // package, unloaded while the library stays, would be the same mapping
        // when loaded again, with none of its start-up code run.
        std::set<HMODULE> before;
        if (!needed.empty())
          for (const TMappedObject& o : MappedObjects()) before.insert(o.Module);
        std::vector<void*> first;
        for (const String& library : needed) {
          if (void* d = dlopen(library.c_str(), RTLD_NOW)) first.push_back(d);
          else dlerror(); // left to the package's own load, which reports it
        }
        h = dlopen(AName.c_str(), RTLD_NOW);
        std::reverse(first.begin(), first.end());
        if (h) {
          // The package holds what it needs now.
          for (void* d : first) dlclose(d);
        } else {
          error = dlerror();
          // The loader's text names the file it was given: a descriptor's
          // name says nothing to the user, the reported one does.
          if (IsDescriptorPath(AName.c_str()))
            for (size_t at = 0; (at = error.find(AName + ":", at)) != String::npos; at += AReported.size())
              error.replace(at, AName.size(), AReported);
          // What was mapped and started for it goes again, told as an
          // unloaded package's libraries are.
          if (!first.empty()) CloseTellingGoing(first, MappedFor(first, before));
        }
      }
    }
  }
  HMODULE module = h ? ModuleOfHandle(h) : 0;
  if (h && !module) {
    dlclose(h);
    error = "the loaded package has no module address";
  }
  if (!module) throw EPackageError("Can't load package " + AReported + ".\n" + error);

  TModuleState& s = State();
  std::lock_guard lock(s.Lock);
  TLoadedLibrary& lib = s.Libraries[module];
  lib.Handle = h;
  if (lib.PackageRefs++ == 0) {
    s.Packages.push_back(module);
    s.Lingering.erase(module); // a package again
  }
  return module;
}

} // namespace

HMODULE LoadPackage(const String& AName) { return OpenPackage(AName, AName); }

HMODULE LoadPackageFile(int AFile, const String& AName) {
  // The dynamic loader keeps every name it was given for an object (also one
  // that found an object mapped already) and answers that object for the name
  // as long as the object stays mapped: a descriptor's name is not used again
  // while the module it loaded is mapped. "./" steps keep it naming the same
  // descriptor; a name whose module went is free again, so the steps stay as
  // few as the modules mapped through one descriptor number.
  static std::map<String, HMODULE>* used = new std::map<String, HMODULE>;
  String name;
  {
    std::set<HMODULE> mapped;
    for (const TMappedObject& o : MappedObjects()) mapped.insert(o.Module);
    TModuleState& s = State();
    std::lock_guard lock(s.Lock);
    String steps;
    for (;;) {
      name = "/proc/self/fd/" + steps + std::to_string(AFile);
      const auto it = used->find(name);
      if (it == used->end() || !mapped.count(it->second)) break;
      steps += "./";
    }
    used->erase(name);
  }
  // The dynamic loader takes $ORIGIN of "/proc/self/fd/N" as /proc/self/fd,
  // where no library lies: the libraries the package finds beside its file
  // are found there by the check and mapped before it.
  String origin;
  char target[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(AFile)).c_str(), target, sizeof target - 1);
  if (length > 0 && target[0] == '/') {
    const String real(target, size_t(length));
    origin = real.substr(0, std::max<size_t>(real.rfind('/'), 1));
  }
  const HMODULE module = OpenPackage(name, AName, origin);
  std::lock_guard lock(State().Lock);
  (*used)[name] = module;
  return module;
}

void UnloadPackage(HMODULE AModule) {
  TModuleState& s = State();
  void* h = nullptr;
  std::vector<HMODULE> going; // what the dlclose below unmaps
  ForgetGoneLingering();
  {
    std::lock_guard lock(s.Lock);
    auto it = s.Libraries.find(AModule);
    if (it == s.Libraries.end() || it->second.PackageRefs == 0)
      throw EPackageError("Module " + std::to_string(AModule) + " is not a loaded package");
    h = it->second.Handle;
    if (--it->second.PackageRefs == 0) {
      std::erase(s.Packages, AModule);
      if (it->second.LibraryRefs == 0) s.Libraries.erase(it);
      going = ModulesGoingWith(AModule, s.Libraries, s.Lingering);
    }
  }

  CloseTellingGoing({h}, going);
}

const TPackageInfoTable* GetPackageInfoTable(HMODULE AModule) {
  if (AModule == 0) return nullptr;
  void* entry = GetProcAddress(AModule, PackageInfoEntryName);
  // A handle's look-up also searches the module's dependencies: only its own entry counts.
  if (!entry || FindHInstance(entry) != AModule) return nullptr;
  const TPackageInfoTable* table = reinterpret_cast<TPackageInfoEntry>(entry)();
  if (!table || table->Size < sizeof(TPackageInfoTable)) return nullptr;
  return table;
}

void GetPackageInfo(HMODULE AModule, const TPackageInfoProc& AInfoProc) {
  const TPackageInfoTable* table = GetPackageInfoTable(AModule);
  if (!table) throw EPackageError("Package " + GetModuleFileName(AModule) + " has no package information");
  for (uint32_t i = 0; i < table->RequiresCount; ++i) AInfoProc(table->Requires[i], ntRequiresPackage);
  for (uint32_t i = 0; i < table->UnitCount; ++i) AInfoProc(table->Units[i], ntContainsUnit);
}

TPackageRoutine GetPackageRoutine(HMODULE AModule, const String& AExportName) {
  const TPackageInfoTable* table = GetPackageInfoTable(AModule);
  if (!table) return nullptr;
  for (uint32_t i = 0; i < table->RoutineCount; ++i)
    if (AExportName == table->Routines[i].ExportName) return table->Routines[i].Routine;
  return nullptr;
}

void CallRegisterPkgRoutines(const char* APackage) {
  const std::string_view name = APackage;
  const TPackageInfoTable* table = nullptr;
  EnumModules([&](HMODULE AModule) {
    const TPackageInfoTable* t = GetPackageInfoTable(AModule);
    if (t && t->Name == name) table = t;
    return table == nullptr;
  });
  if (!table)
    // A library mapped as another's dependency: the mapped objects' own
    // tables. One told gone and held mapped since is not asked: nothing would
    // withdraw what it registered before it goes.
    for (const TMappedObject& o : MappedObjects()) {
      if (IsLingering(o.Module)) continue;
      const TPackageInfoTable* t = GetPackageInfoTable(o.Module);
      if (t && t->Name == name) {
        table = t;
        break;
      }
    }
  if (!table) throw EPackageError("Package " + std::string(name) + " has no package information");
  constexpr std::string_view suffix = "@RegisterPkg$qqrv";
  for (uint32_t i = 0; i < table->RoutineCount; ++i)
    if (std::string_view(table->Routines[i].ExportName).ends_with(suffix)) table->Routines[i].Routine();
}

void AddModuleUnloadProc(TModuleUnloadProc AProc) {
  if (!AProc) return;
  TModuleState& s = State();
  std::lock_guard lock(s.Lock);
  if (std::find(s.UnloadProcs.begin(), s.UnloadProcs.end(), AProc) == s.UnloadProcs.end())
    s.UnloadProcs.push_back(AProc);
}

void RemoveModuleUnloadProc(TModuleUnloadProc AProc) {
  TModuleState& s = State();
  std::lock_guard lock(s.Lock);
  std::erase(s.UnloadProcs, AProc);
}

void EnumModules(const TEnumModuleFunc& ACallback) {
  std::vector<HMODULE> modules;
  {
    TModuleState& s = State();
    std::lock_guard lock(s.Lock);
    modules.assign(s.Packages.rbegin(), s.Packages.rend());
  }
  modules.push_back(MainInstance());
  for (HMODULE m : modules)
    if (!ACallback(m)) return;
}

int32_t ParamCount() { return static_cast<int32_t>(CommandLine().size()) - 1; }

String ParamStr(int32_t AIndex) {
  const std::vector<String>& args = CommandLine();
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= args.size()) return String();
  return args[static_cast<size_t>(AIndex)];
}

namespace {
// The loaded object AAddress lies in, from the loader's sorted table of
// objects. dladdr also searches the object's symbols for the nearest one,
// some 600,000 instructions a call in the larger libraries, and classes ask
// for their module as they register.
bool FindObject(const void* AAddress, dl_find_object& AFound) {
  return AAddress && _dl_find_object(const_cast<void*>(AAddress), &AFound) == 0;
}

// The program itself is mapped by the kernel, segment by segment; where its
// segments leave gaps the loader's table holds each segment apart, starting
// at its own page. Its handle is its first page (dladdr's dli_fbase) for an
// address in any of its segments.
struct TProgramImage {
  const link_map* Map = nullptr;
  HMODULE Module = 0;
};

const TProgramImage& ProgramImage() {
  static const TProgramImage image = [] {
    // The program headers lie inside the program's first segment.
    const void* headers = reinterpret_cast<const void*>(getauxval(AT_PHDR));
    TProgramImage found;
    dl_find_object object;
    Dl_info info{};
    if (FindObject(headers, object)) found.Map = object.dlfo_link_map;
    if (headers && dladdr(headers, &info)) found.Module = reinterpret_cast<HMODULE>(info.dli_fbase);
    return found;
  }();
  return image;
}

HMODULE ModuleOf(const dl_find_object& AFound) {
  const TProgramImage& program = ProgramImage();
  if (program.Map && AFound.dlfo_link_map == program.Map) return program.Module;
  return reinterpret_cast<HMODULE>(AFound.dlfo_map_start);
}
} // namespace

HMODULE FindHInstance(const void* AAddress) {
  dl_find_object found;
  return FindObject(AAddress, found) ? ModuleOf(found) : 0;
}

HMODULE MainInstance() { return ProgramImage().Module; }

TAddressHome AddressHome(const void* AAddress) {
  // The name is dladdr's dli_fname: the object's name in the loader's list,
  // the program's the name it was started by.
  dl_find_object found;
  if (!FindObject(AAddress, found)) return {};
  const HMODULE module = ModuleOf(found);
  const char* name = found.dlfo_link_map ? found.dlfo_link_map->l_name : nullptr;
  if ((!name || !*name) && module == MainInstance()) name = program_invocation_name;
  return {module, name ? String(name) : String()};
}

} // namespace Korvane
