#include "NRTimeLineChannels.h"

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
  if (ADest == ASource) return;
  ADest->BeginUpdate();
  try {
    ADest->Clear();
    for (int32_t i = 0; i < ASource->GetCount(); ++i) {
      TLockPersistent* source = ASource->GetItem(i);
      if (TLockPersistent* copy = ADest->Add(source->ClassType())) copy->Assign(source);
    }
  } catch (...) {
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

void TNRTimeLineChannel::NameChanged() {
  if (TRZBasicPin* pin = GetOutputPin()) pin->SetName(FName);
}

KV_CLASS_IMPL(TNRTimeLineChannels)
KV_PUBLISHED(TNRTimeLineChannels) { Published.Unit("NRTimeLineChannels"); }

void TNRTimeLineChannels::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TNRTimeLineChannels*>(Source)) NRCopyItems(this, other);
  else inherited::Assign(Source);
}

void TNRTimeLineChannels::DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) {
  if (AAction == poAdded)
    if (auto* channel = dynamic_cast<TNRTimeLineChannel*>(AItem1); channel && channel->Name().empty()) {
      String kind = channel->ClassName();
      if (kind.rfind("TNRTimeLine", 0) == 0) kind = kind.substr(11);
      else if (kind.rfind("T", 0) == 0) kind = kind.substr(1);
      String name;
      for (int32_t n = 1; name.empty(); ++n)
        if (!TNamedPersistentItem::NameTaken(this, channel, kind + IntToStr(n))) name = kind + IntToStr(n);
      channel->SetName(name);
    }
  inherited::DoNotify(AItem1, AItem2, AAction);
}

// ---------------------------------------------------------------------------
// Boolean channel

KV_NR_VALUE_TYPE_IMPL(Boolean, "NRTimeLineChannels", "Boolean", false,
                      .Attr<ParentImageAttribute>(TNRTimeLineRealValuePeriod::ClassInfo()))

} // namespace Korvane
