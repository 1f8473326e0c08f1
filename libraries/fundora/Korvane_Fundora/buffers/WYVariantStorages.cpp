/*
 * Implements the operation queue over a linked list: Push and PushLimit add at the tail, PushBack
 * puts an operation at the head, and Pop and Peek read the head. Operations therefore leave in the
 * order they came, except for one put back to be taken next.
 */
#include "WYVariantStorages.h"

namespace Korvane {

KV_CLASS_IMPL(TWYOperationList)

TWYOperationList::TWYOperationList()
    : FList(TLinkedList<Ref<IRZNotifyOperation>>::Create()), FSection(TCriticalSection::Create()) {}

int32_t TWYOperationList::PushBack(const Ref<IRZNotifyOperation>& AValue) {
  TCriticalSectionLock lock(FSection);
  FList->AddFirst(AValue);
  return FList->GetCount();
}

int32_t TWYOperationList::Push(const Ref<IRZNotifyOperation>& AValue, bool ASingleItem) {
  TCriticalSectionLock lock(FSection);
  if (ASingleItem) FList->Clear();
  FList->Add(AValue);
  return FList->GetCount();
}

int32_t TWYOperationList::PushLimit(const Ref<IRZNotifyOperation>& AValue, int32_t ACount) {
  TCriticalSectionLock lock(FSection);
  if (FList->GetCount() < ACount) FList->Add(AValue);
  return FList->GetCount();
}

bool TWYOperationList::Pop(Ref<IRZNotifyOperation>& AOperation) {
  // Done before the lock is taken, so whatever operation the caller's reference still held is let
  // go outside the critical section.
  AOperation = nullptr;
  TCriticalSectionLock lock(FSection);
  return FList->IfPopFirst(AOperation);
}

bool TWYOperationList::Peek(Ref<IRZNotifyOperation>& AOperation) {
  AOperation = nullptr;
  TCriticalSectionLock lock(FSection);
  return FList->Query()->First(AOperation);
}

int32_t TWYOperationList::ItemsCount() {
  TCriticalSectionLock lock(FSection);
  return FList->GetCount();
}

void TWYOperationList::Clear() {
  TCriticalSectionLock lock(FSection);
  FList->Clear();
}

} // namespace Korvane
