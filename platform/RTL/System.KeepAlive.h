// A scope that keeps an object's memory alive on the calling thread across a
// call that may free it (a send whose receiver frees the sender).
//
// While a TKeepAlive of an object lives on a thread, Free of that object on
// the same thread tears it down at once (BeginDestruction, BeforeDestruction:
// its components, pins and lock go through their ends as ever) but leaves the
// destructor and the memory to the outermost such scope, which runs them when
// it ends. The code after the call may so still read the object's members; it
// tells a free meanwhile by Freed and then acts no more (sends nothing, calls
// no handler). A Free from another thread is not deferred (it waits for that
// thread's deliveries as before). Nothing leaks: the outermost scope frees.
#pragma once

namespace Korvane {

class TObject;
class TKeepAlive;

namespace detail {
// The scopes on this thread, innermost first. In static TLS (the runtime
// library is loaded with the program), so a scope costs two inline stores:
// every pin arrival opens one.
extern constinit thread_local TKeepAlive* GKeepAliveTop __attribute__((tls_model("initial-exec")));
} // namespace detail

class TKeepAlive {
public:
  explicit TKeepAlive(TObject* AObject) noexcept : FObject(AObject), FOuter(detail::GKeepAliveTop) {
    detail::GKeepAliveTop = this;
  }
  ~TKeepAlive() {
    detail::GKeepAliveTop = FOuter;
    if (FFreed) [[unlikely]]
      Release();
  }
  TKeepAlive(const TKeepAlive&) = delete;
  TKeepAlive& operator=(const TKeepAlive&) = delete;
  // Whether the object was freed since the scope began.
  bool Freed() const noexcept { return FFreed; }

  // Called by Free after BeforeDestruction: true when a scope on this thread
  // keeps AObject (its scopes are marked, the outermost deletes it).
  static bool DeferFree(TObject* AObject) noexcept;
  // Whether a scope on this thread keeps AObject.
  static bool Keeps(const TObject* AObject) noexcept;

private:
  // Freed meanwhile: the outermost scope of the object deletes it.
  void Release() noexcept;

  TObject* FObject;
  bool FFreed = false;
  TKeepAlive* FOuter;
};

} // namespace Korvane
