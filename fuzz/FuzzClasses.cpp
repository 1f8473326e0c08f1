/*
 * Provides a small family of persistent classes for readers to fill from arbitrary input. The
 * component owns one group and one item collection, and its published table leads a reader to
 * plain fields, to setters that copy into the owned objects, and to references. Its point list and
 * binary block go through DefineProperties instead. RegisterFuzzClasses has to run before a stream
 * that names these classes is read.
 */
#include "FuzzClasses.h"

#include "Korvane.Filer.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane::Fuzz {

namespace {

enum TFuzzMode : uint8_t { fmIdle, fmRunning, fmStopped };
enum TFuzzFlag : uint8_t { ffLoop, ffMute, ffFast };
using TFuzzFlags = TSet<TFuzzFlag, 8>;
// The names follow the order of the enumerators, so a new enumerator needs its name at the same
// position.
KV_PUBLISHED_TYPE(TFuzzMode) { Published.Names({"fmIdle", "fmRunning", "fmStopped"}); }
KV_PUBLISHED_TYPE(TFuzzFlag) { Published.Names({"ffLoop", "ffMute", "ffFast"}); }

class TFuzzGroup : public TPersistent {
  KV_CLASS(TFuzzGroup, TPersistent)
public:
  void Assign(TPersistent* Source) override {
    if (auto* g = dynamic_cast<TFuzzGroup*>(Source)) {
      FWidth = g->FWidth;
      FColor = g->FColor;
    } else {
      // Taken for a source of another class and also for null, since the cast gives null for both;
      // the base class decides what happens then.
      inherited::Assign(Source);
    }
  }
  int32_t FWidth = 1;
  String FColor;
};
KV_CLASS_IMPL(TFuzzGroup)
KV_PUBLISHED(TFuzzGroup) { Published.Property("Width", &TFuzzGroup::FWidth).Property("Color", &TFuzzGroup::FColor); }

class TFuzzItem : public TCollectionItem {
  KV_CLASS(TFuzzItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  double FGain = 1.0;
  String FLabel;
  // A plain reference to another component; the item neither creates nor frees it.
  TComponent* FPeer = nullptr;
};
KV_CLASS_IMPL(TFuzzItem)
KV_PUBLISHED(TFuzzItem) {
  Published.Property("Gain", &TFuzzItem::FGain).Property("Label", &TFuzzItem::FLabel).Property("Peer", &TFuzzItem::FPeer);
}

// Extends the collection's item class by one property, so stored items can be of more than one
// class.
class TFuzzItemLoud : public TFuzzItem {
  KV_CLASS(TFuzzItemLoud, TFuzzItem)
public:
  using TFuzzItem::TFuzzItem;
  int32_t FBoost = 0;
};
KV_CLASS_IMPL(TFuzzItemLoud)
KV_PUBLISHED(TFuzzItemLoud) { Published.Property("Boost", &TFuzzItemLoud::FBoost); }

class TFuzzComp : public TComponent {
  KV_CLASS(TFuzzComp, TComponent)
public:
  explicit TFuzzComp(TComponent* AOwner) : TComponent(AOwner) {
    FGroup = TFuzzGroup::Create();
    FItems = TOwnedCollection::Create(this, ClassOf<TFuzzItem>());
  }
  ~TFuzzComp() override {
    // The constructor made both objects, and the setters never swap the pointers, so each is freed
    // exactly once here.
    FreeAndNil(FItems);
    FreeAndNil(FGroup);
  }
  TFuzzGroup* GetGroup() const { return FGroup; }
  // Copies the values and keeps the own group. Storing the pointer would leave two owners for one
  // object.
  void SetGroup(TFuzzGroup* AValue) { FGroup->Assign(AValue); }
  TOwnedCollection* GetItems() const { return FItems; }
  void SetItems(TOwnedCollection* AValue) { FItems->Assign(AValue); }
  TComponent* GetFixed() const { return nullptr; }
  TComponent* GetPicky() const { return nullptr; }
  void SetPicky(TComponent* AValue) {
    // Null passes without effect. Any other reference raises, so a reader meets a setter that
    // fails halfway through a component.
    if (AValue) throw EInvalidOperation("refused");
  }

  // The last argument of each definition says whether there is anything to write, so empty points
  // and empty data leave no entry.
  void DefineProperties(TFiler* Filer) override {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        "Points",
        [this](TReader* R) {
          // A repeated entry replaces the points read before instead of adding to them.
          FPoints.clear();
          R->ReadListBegin();
          while (!R->EndOfList()) FPoints.push_back(R->ReadFloat());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (double x : FPoints) W->WriteFloat(x);
          W->WriteListEnd();
        },
        !FPoints.empty());
    Filer->DefineBinaryProperty(
        "Data", [this](TStream* S) { FData = S->ReadBytes(S->Size()); },
        [this](TStream* S) { S->WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); }, !FData.empty());
  }

  int32_t FCount = 5;
  int64_t FTotal = 0;
  uint8_t FSmall = 7;
  double FRate = 0;
  float FGain = 0.5f;
  bool FActive = true;
  TFuzzMode FMode = fmIdle;
  TFuzzFlags FFlags{};
  String FCaption;
  TFuzzGroup* FGroup = nullptr;
  TOwnedCollection* FItems = nullptr;
  TComponent* FBuddy = nullptr;
  std::vector<double> FPoints;
  TBytes FData;
};
KV_CLASS_IMPL(TFuzzComp)
KV_PUBLISHED(TFuzzComp) {
  Published.Attr<RemovedPropertyAttribute>("Volume")
      .Property("Count", &TFuzzComp::FCount)
      .Property("Total", &TFuzzComp::FTotal)
      .Property("Small", &TFuzzComp::FSmall)
      .Property("Rate", &TFuzzComp::FRate)
      .Property("Gain", &TFuzzComp::FGain)
      .Property("Active", &TFuzzComp::FActive)
      .Property("Mode", &TFuzzComp::FMode)
      .Property("Flags", &TFuzzComp::FFlags)
      .Property("Caption", &TFuzzComp::FCaption)
      .Attr<OldNameAttribute>("Title")
      .Property("Group", &TFuzzComp::GetGroup, &TFuzzComp::SetGroup)
      .Property("Items", &TFuzzComp::GetItems, &TFuzzComp::SetItems)
      .Property("Buddy", &TFuzzComp::FBuddy)
      .Property("Fixed", &TFuzzComp::GetFixed)
      .Property("Picky", &TFuzzComp::GetPicky, &TFuzzComp::SetPicky);
}

} // namespace

void RegisterFuzzClasses() {
  // The initialiser of a static local runs once, so later calls cost only a check.
  static const bool registered = [] {
    RegisterClasses({ClassOf<TFuzzComp>(), ClassOf<TFuzzItem>(), ClassOf<TFuzzItemLoud>(), ClassOf<TFuzzGroup>()});
    return true;
  }();
  (void)registered;
}

} // namespace Korvane::Fuzz
