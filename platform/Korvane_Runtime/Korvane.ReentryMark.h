// Marks of what the calling thread is inside of, for code that must not go
// round a loop of wires into itself (a value that comes back into its own
// send, a tick into its own tick). A TKVReentryMark<TTag> made on the stack for
// an object marks it until the mark goes; TKVReentryMark<TTag>::Active(object)
// answers whether the calling thread is inside a mark of that object.
//
// The marks are a chain on the thread's own stack under one thread_local
// pointer per tag, which has no destructor: a thread_local with one (a vector)
// would keep the package that made it loaded after dlclose.
#pragma once

namespace Korvane {

template <class TTag>
class TKVReentryMark {
public:
  explicit TKVReentryMark(const void* AObject) : FObject(AObject), FOuter(tInnermost) { tInnermost = this; }
  ~TKVReentryMark() { tInnermost = FOuter; }
  TKVReentryMark(const TKVReentryMark&) = delete;
  TKVReentryMark& operator=(const TKVReentryMark&) = delete;

  static bool Active(const void* AObject) {
    for (const TKVReentryMark* m = tInnermost; m; m = m->FOuter)
      if (m->FObject == AObject) return true;
    return false;
  }

private:
  const void* FObject;
  TKVReentryMark* FOuter;
  static inline thread_local TKVReentryMark* tInnermost = nullptr;
};

} // namespace Korvane
