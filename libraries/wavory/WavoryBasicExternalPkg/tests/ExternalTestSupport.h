// The outside code of the external-component tests: a callback that logs what
// it is shown (with the thread it ran on) and answers a set result, a push,
// and a component made by its class.
#pragma once

#include <pthread.h>

#include <mutex>
#include <thread>

#include "FundoraTestSupport.h"
#include "RZSBasicExternal.h"
#include "WaitTestSupport.h"

namespace Korvane::ExternalTest {

using namespace FundoraTest;

// The calling thread's name as the OS shows it.
inline String ThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

class TCallback : public TInterfacedObject, public IRZLExternalCallback {
  KV_CLASS_INLINE(TCallback, TInterfacedObject, IRZLExternalCallback)
public:
  struct TSeen {
    String Text;
    Ref<IRZNotifyOperation> Operation;
    String Thread;
    std::thread::id ThreadID;
  };
  TRZNotifyResult ExternalCallback(TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& AOperation,
                                   TRZNotifyState) override {
    {
      std::lock_guard guard(FMutex);
      FSeen.push_back({Name + Describe(AOperation), AOperation, ThreadName(), std::this_thread::get_id()});
    }
    if (OnCall) OnCall();
    return Result;
  }
  std::vector<TSeen> Seen() {
    std::lock_guard guard(FMutex);
    return FSeen;
  }
  std::vector<String> Texts() {
    std::vector<String> texts;
    for (const TSeen& s : Seen()) texts.push_back(s.Text);
    return texts;
  }
  size_t Count() {
    std::lock_guard guard(FMutex);
    return FSeen.size();
  }
  // Waits (bounded) until a stop was shown.
  bool WaitForStop() {
    return KVWaitUntil([this] {
      std::lock_guard guard(FMutex);
      return !FSeen.empty() && FSeen.back().Text == Name + "stop";
    });
  }
  String Name;
  TRZNotifyResult Result = false;
  TProc<> OnCall;

private:
  std::mutex FMutex;
  std::vector<TSeen> FSeen;
};

inline Ref<TCallback> MakeCallback(const String& AName = "", TRZNotifyResult AResult = false) {
  Ref<TCallback> callback(TCallback::Create());
  callback->Name = AName;
  callback->Result = AResult;
  return callback;
}

// Pushes AOperation into AComponent as outside code does.
inline TRZNotifyResult Push(IRZSExternalFilter* AComponent, const Ref<IRZNotifyOperation>& AOperation) {
  return AComponent->PerformCallback(nullptr, nullptr, nullptr, AOperation, TRZNotifyState{});
}

// Makes an external component through its class's factory, as opening a
// diagram does: the test's unit then instantiates nothing of its class.
template <class C> C* MakeByClass() {
  return static_cast<C*>(C::ClassInfo()->template CreateInstance<TComponent*>(nullptr));
}

// An input wired to an output, whose callback Seen logs what crosses.
template <class In, class Out> struct TChannel {
  TChannel() {
    EXPECT_TRUE(Input->OutputPin()->Connect(Output->InputPin()));
    Output->AddExternalCallback(Seen);
  }
  Ref<TCallback> Seen = MakeCallback();
  // Freed in reverse: the input (and its thread, which may still be sending) first.
  TOwned<Out> Output{MakeByClass<Out>()};
  TOwned<In> Input{MakeByClass<In>()};
};

} // namespace Korvane::ExternalTest
