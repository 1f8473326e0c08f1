/*
 * Implements a component that holds a file name and an owned collection of channel items, and maps
 * external component class names to channel classes. Macros expand the two WY_EXTERNAL tables
 * twice, first to define the channel classes and then to fill the lookup table, so the two stay in
 * step. A static object registers the classes during program start, which lets stored channels be
 * found by name. The lookup yields a class, Add creates an item of it, and the collection's Assign
 * rebuilds its items through Add so that their classes survive.
 */
#include "PinlaceStudioHost.h"

#include <map>

#include "Korvane.Design.Components.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "WYExternalKinds.h"

namespace Korvane {

KV_CLASS_IMPL(TPinlaceStudioChannel)
KV_PUBLISHED(TPinlaceStudioChannel) {
  Published.Unit("PinlaceStudioHost")
      .Property("ComponentName", &TPinlaceStudioChannel::ComponentName, &TPinlaceStudioChannel::SetComponentName)
      .Default(String());
}
KV_CLASS_IMPL(TPinlaceStudioChannels)
KV_CLASS_IMPL(TPinlaceStudio)
KV_PUBLISHED(TPinlaceStudio) {
  Published.Unit("PinlaceStudioHost")
      .Property("FileName", &TPinlaceStudio::FileName, &TPinlaceStudio::SetFileName)
      .Alias<TAttributedFileNameAlias>()
      .Default(String())
      .Attr<FileNameDesignAttribute>("Diagram files|*.rzx|All files|*.*", "rzx")
      .Property("Channels", &TPinlaceStudio::Channels, &TPinlaceStudio::SetChannels);
}

TPinlaceStudioChannel* TPinlaceStudioChannels::Add(TPinlaceStudioChannelClass AClass) {
  // CreateInstance calls the constructor that takes a TCollection*, so the new item is tied to
  // this collection. The cast is unchecked: AClass must be TPinlaceStudioChannel or a class
  // derived from it.
  return static_cast<TPinlaceStudioChannel*>(AClass->CreateInstance<TCollection*>(this));
}

void TPinlaceStudioChannel::Assign(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TPinlaceStudioChannel*>(ASource))
    FComponentName = source->FComponentName;
  else
    inherited::Assign(ASource);
}

// The items' classes are what the channels mean: the collection's own Assign
// would make every item a plain channel.
void TPinlaceStudioChannels::Assign(TPersistent* ASource) {
  auto* source = dynamic_cast<TPinlaceStudioChannels*>(ASource);
  // Self-assignment must not get past this line, because Clear would destroy the items about to be
  // copied. A null source or one of another type is left to the inherited Assign.
  if (!source || source == this) return inherited::Assign(ASource);
  BeginUpdate();
  try {
    Clear();
    // ClassType is the run-time class of the source item, so a TWYExternalRealInputChannel is
    // added as one; the item's own Assign then copies its ComponentName.
    for (int32_t i = 0; i < source->Count(); ++i) Add(source->Items(i)->ClassType())->Assign(source->Items(i));
  } catch (...) {
    // Balances BeginUpdate before the exception goes on. Items added before the failure stay in
    // the collection.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TPinlaceStudio::TPinlaceStudio(TComponent* AOwner)
    : TComponent(AOwner), FChannels(TPinlaceStudioChannels::Create(this)) {}

TPinlaceStudio::~TPinlaceStudio() { FreeObject(FChannels); }

// One channel class for each external component: its name with "Channel".
#define PINLACE_CHANNEL(Name)                                                                                        \
  class T##Name##Channel : public TPinlaceStudioChannel {                                                            \
    KV_CLASS(T##Name##Channel, TPinlaceStudioChannel)                                                                \
  public:                                                                                                            \
    using TPinlaceStudioChannel::TPinlaceStudioChannel;                                                              \
  };                                                                                                                 \
  KV_CLASS_IMPL(T##Name##Channel)                                                                                    \
  KV_PUBLISHED(T##Name##Channel) { Published.Unit("PinlaceStudioHost"); }
#define PINLACE_BUFFER_CHANNELS(Kind, ...) PINLACE_CHANNEL(WYExternal##Kind##Input) PINLACE_CHANNEL(WYExternal##Kind##Output)
#define PINLACE_VALUE_CHANNELS(Kind, ...)                                                                            \
  PINLACE_CHANNEL(WYExternal##Kind##ValueInput) PINLACE_CHANNEL(WYExternal##Kind##ValueOutput)
WY_EXTERNAL_BUFFER_KINDS(PINLACE_BUFFER_CHANNELS)
WY_EXTERNAL_VALUE_TYPES(PINLACE_VALUE_CHANNELS)

namespace {

// The function-local static is built on first use, so the table is ready even when the registering
// object below asks for it during static initialisation.
const std::map<String, TPinlaceStudioChannelClass>& Associations() {
  static const std::map<String, TPinlaceStudioChannelClass> table = [] {
    std::map<String, TPinlaceStudioChannelClass> t;
// The key is the component's class name: "TWYExternalRealInput" leads to
// TWYExternalRealInputChannel.
#define PINLACE_ENTRY(Name) t.emplace("T" #Name, T##Name##Channel::ClassInfo());
#define PINLACE_BUFFER_ENTRIES(Kind, ...) PINLACE_ENTRY(WYExternal##Kind##Input) PINLACE_ENTRY(WYExternal##Kind##Output)
#define PINLACE_VALUE_ENTRIES(Kind, ...)                                                                             \
  PINLACE_ENTRY(WYExternal##Kind##ValueInput) PINLACE_ENTRY(WYExternal##Kind##ValueOutput)
    WY_EXTERNAL_BUFFER_KINDS(PINLACE_BUFFER_ENTRIES)
    WY_EXTERNAL_VALUE_TYPES(PINLACE_VALUE_ENTRIES)
    return t;
  }();
  return table;
}

// Stored channels name their class: the channel and every channel class
// are found by name when a saved host is read.
const struct TRegisterChannelClasses {
  TRegisterChannelClasses() {
    RegisterClass(TPinlaceStudioChannel::ClassInfo());
    for (const auto& [name, cls] : Associations()) RegisterClass(cls);
  }
} GRegisterChannelClasses;

} // namespace

bool GetPinlaceChannelAssociation(const String& AClassName, TPinlaceStudioChannelClass& AChannelClass) {
  const auto it = Associations().find(AClassName);
  // Written on a miss too, so a class left in the variable by an earlier call is replaced by null.
  AChannelClass = it == Associations().end() ? nullptr : it->second;
  return AChannelClass != nullptr;
}

KV_REGISTER_PKG(PinlaceStudioHost::RegisterPkg)
// An application's component, not a diagram's: registered by name (diagrams
// and the design editors may name it), never offered in the toolbox.
void PinlaceStudioHost::RegisterPkg() { RegisterNoIcon({TPinlaceStudio::ClassInfo()}); }

} // namespace Korvane
