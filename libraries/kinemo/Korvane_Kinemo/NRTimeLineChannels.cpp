/*
 * Copies items between collections, fires event periods once per reset, and keeps the index that
 * makes channel names unique. A joining channel reaches DoNotify, which names it if needed and
 * then lists it. From then on a rename unlists and relists it, and its destructor unlists it. List
 * and Unlist must stay paired, because the index holds counts per name and each channel remembers
 * the name it was counted under.
 */
#include "NRTimeLineChannels.h"

#include <algorithm>
#include <string>

#include "Korvane.Categories.Kinemo.h"
#include "Korvane.Design.Components.h"
#include "NRRealAnimationChannel.h"
#include "RZPinList.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Periods

KV_CLASS_IMPL(TNRBasicTimeLinePeriod)
KV_PUBLISHED(TNRBasicTimeLinePeriod) {
  Published.Unit("NRTimeLineChannels")
      .Property("Interval", &TNRBasicTimeLinePeriod::Interval, &TNRBasicTimeLinePeriod::SetInterval)
      .Default(1.0)
      .Attr<DesignRangeAttribute>(0.0, 6000.0);
}

String TNRBasicTimeLinePeriod::GetDisplayName() const {
  if (auto* name = GetClassAttribute<NameAttribute>(ClassType(), false)) return name->Name();
  return ClassName();
}

bool NRAdmits(TClass AType, TClass ACollection) { return IsPersistentCollectionItemType(AType, ACollection); }

void NRCopyItems(TPersistentCollection* ADest, TPersistentCollection* ASource) {
  // Copying a collection onto itself would otherwise clear the very items about to be read.
  if (ADest == ASource) return;
  ADest->BeginUpdate();
  try {
    ADest->Clear();
    for (int32_t i = 0; i < ASource->GetCount(); ++i) {
      TLockPersistent* source = ASource->GetItem(i);
      // A class for which Add returns null is skipped and the remaining items are still copied.
      if (TLockPersistent* copy = ADest->Add(source->ClassType())) copy->Assign(source);
    }
  } catch (...) {
    // Balances BeginUpdate before the failure goes on. The old items are already gone by then, and
    // the copies made so far stay.
    ADest->EndUpdate();
    throw;
  }
  ADest->EndUpdate();
}

KV_CLASS_IMPL(TNRBasicTimeLineEventPeriod)
KV_PUBLISHED(TNRBasicTimeLineEventPeriod) {
  Published.Unit("NRTimeLine").Attr<PersistentCollectionAttribute>(TNRTimeLineEventPeriods::ClassInfo());
}

KV_CLASS_IMPL(TNRTimeLineEventPeriod)
KV_PUBLISHED(TNRTimeLineEventPeriod) { Published.Unit("NRTimeLine").Attr<NameAttribute>("Event"); }

bool TNRTimeLineEventPeriod::SignalEvent() {
  if (FSignaled) return false;
  FSignaled = true;
  return true;
}

KV_CLASS_IMPL(TNRTimeLineEventPeriods)
KV_PUBLISHED(TNRTimeLineEventPeriods) { Published.Unit("NRTimeLine"); }

void TNRTimeLineEventPeriods::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TPersistentCollection*>(Source)) NRCopyItems(this, other);
  else inherited::Assign(Source);
}

// ---------------------------------------------------------------------------
// Channels

KV_CLASS_IMPL(TNRTimeLineChannel)
KV_PUBLISHED(TNRTimeLineChannel) {
  Published.Unit("NRTimeLineChannels").Attr<PersistentCollectionAttribute>(TNRTimeLineChannels::ClassInfo());
}

bool TNRTimeLineChannel::DoAnimation(double) { throw EAbstractError("Abstract Error"); }
TPersistentCollection* TNRTimeLineChannel::GetAllPeriods() { throw EAbstractError("Abstract Error"); }

TNRTimeLineChannel::~TNRTimeLineChannel() {
  if (FListedIn) FListedIn->Unlist(this);
}

void TNRTimeLineChannel::NameChanged() {
  if (FListedIn) {
    TNRTimeLineChannels* channels = FListedIn;
    // Unlist comes first because List overwrites FListedName, the only record of the old name. It
    // also sets FListedIn to null, hence the local pointer.
    channels->Unlist(this);
    channels->List(this);
  }
  if (TRZBasicPin* pin = GetOutputPin()) pin->SetName(FName);
}

bool TNRTimeLineChannel::NameTakenInCollection(const String& AName) const {
  // Goes by the owner, not FListedIn, so a channel that is not listed yet is checked against the
  // index too.
  if (auto* channels = dynamic_cast<TNRTimeLineChannels*>(FOwnerProperty)) return channels->NameListed(this, AName);
  return TNamedPersistentItem::NameTakenInCollection(AName);
}

KV_CLASS_IMPL(TNRTimeLineChannels)
KV_PUBLISHED(TNRTimeLineChannels) { Published.Unit("NRTimeLineChannels"); }

TNRTimeLineChannels::~TNRTimeLineChannels() {
  // The base frees the channels after this collection's index is gone.
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i)->FListedIn = nullptr;
}

void TNRTimeLineChannels::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TNRTimeLineChannels*>(Source)) NRCopyItems(this, other);
  else inherited::Assign(Source);
}

bool TNRTimeLineChannels::NameListed(const TNRTimeLineChannel* AExcept, const String& AName) const {
  if (AName.empty()) return false;
  auto at = FNames.find(AName);
  if (at == FNames.end()) return false;
  // The channel's own entry must not count as a clash. Listed once as "Fade" and asking for
  // "FADE", it compares 1 > 1 and gets false; a second holder makes it 2 > 1.
  const bool self = AExcept && AExcept->FListedIn == this && SameText(AExcept->FListedName, AName);
  return at->second > (self ? 1 : 0);
}

void TNRTimeLineChannels::List(TNRTimeLineChannel* AChannel) {
  AChannel->FListedIn = this;
  AChannel->FListedName = AChannel->FName;
  if (!AChannel->FListedName.empty()) ++FNames[AChannel->FListedName];
}

void TNRTimeLineChannels::Unlist(TNRTimeLineChannel* AChannel) {
  const String name = std::move(AChannel->FListedName);
  AChannel->FListedIn = nullptr;
  AChannel->FListedName.clear();
  if (name.empty()) return;
  if (auto at = FNames.find(name); at != FNames.end() && --at->second <= 0) FNames.erase(at);
  // A freed "<base><n>" makes n the lowest candidate of its base again.
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  // Nine digits at most keep the number within int32_t; a name without trailing digits has no
  // number to give back.
  if (digits == name.size() || name.size() - digits > 9) return;
  auto next = FNextNumber.find(name.substr(0, digits));
  // With the next candidate at 15, unlisting "BooleanChannel12" lowers it to 12; a candidate of 3
  // stays. Too low a candidate does no harm, as DoNotify steps past taken names.
  if (next != FNextNumber.end()) next->second = std::min(next->second, int32_t(std::stol(name.substr(digits))));
}

void TNRTimeLineChannels::DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) {
  // The FListedIn test keeps a channel that is already listed from being counted twice.
  if (AAction == poAdded)
    if (auto* channel = dynamic_cast<TNRTimeLineChannel*>(AItem1); channel && !channel->FListedIn) {
      if (channel->Name().empty()) {
        String kind = channel->ClassName();
        // "TNRTimeLineBooleanChannel" loses its 11-character prefix, so the first such channel
        // becomes "BooleanChannel1".
        if (kind.rfind("TNRTimeLine", 0) == 0) kind = kind.substr(11);
        else if (kind.rfind("T", 0) == 0) kind = kind.substr(1);
        int32_t& next = FNextNumber.try_emplace(kind, 1).first->second;
        while (NameListed(nullptr, kind + IntToStr(next))) ++next;
        channel->SetName(kind + IntToStr(next));
        ++next;
      }
      // Listed only after naming, so the index counts the final name, given or generated.
      List(channel);
    }
  inherited::DoNotify(AItem1, AItem2, AAction);
}

// ---------------------------------------------------------------------------
// Boolean channel

KV_NR_VALUE_TYPE_IMPL(Boolean, "NRTimeLineChannels", "Boolean", false,
                      .Attr<ParentImageAttribute>(TNRTimeLineRealValuePeriod::ClassInfo()))

} // namespace Korvane
