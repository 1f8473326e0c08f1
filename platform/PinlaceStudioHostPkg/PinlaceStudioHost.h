// The stand-in of the outside hosting package: the host component that embeds
// a saved diagram in an application, its channels, and which component
// classes get which channel. It does not run a diagram: no part of this
// system asks it to; the design package reads and edits what it publishes.
//
// Rules kept here:
// - TPinlaceStudio publishes FileName (a diagram file name, with the diagram
//   files' filter) and Channels, a collection of TPinlaceStudioChannel items;
//   a channel publishes ComponentName. Assigning channels (SetChannels)
//   copies each channel with its class and ComponentName.
// - GetPinlaceChannelAssociation answers, for a class name, whether the
//   class has a channel and its channel class: each of the external input
//   and output components (TWYExternalRealInput ... TWYExternalUInt64ValueOutput)
//   has a channel class of its own; no other class has one. Names are
//   compared exactly. The channel and every channel class are in the class
//   registry, so a saved host reads its channels back, each of its own class
//   (the classic stream and the document form alike).
// - RegisterPkg registers TPinlaceStudio by name without a toolbox tile
//   (RegisterNoIcon): it is a component of an application, not of a diagram.
// - No Qt.
#pragma once

#include "System.Classes.h"

namespace Korvane {

class TPinlaceStudioChannel : public TCollectionItem {
  KV_CLASS(TPinlaceStudioChannel, TCollectionItem)
public:
  explicit TPinlaceStudioChannel(TCollection* ACollection = nullptr) : TCollectionItem(ACollection) {}
  String ComponentName() const { return FComponentName; }
  void SetComponentName(const String& AValue) { FComponentName = AValue; }
  // Another channel's ComponentName.
  void Assign(TPersistent* ASource) override;

private:
  String FComponentName;
};

// The class of a channel item.
using TPinlaceStudioChannelClass = TClass;

class TPinlaceStudioChannels : public TOwnedCollection {
  KV_CLASS(TPinlaceStudioChannels, TOwnedCollection)
public:
  explicit TPinlaceStudioChannels(TPersistent* AOwner)
      : TOwnedCollection(AOwner, TPinlaceStudioChannel::ClassInfo()) {}
  TPinlaceStudioChannel* Items(int32_t AIndex) const {
    return static_cast<TPinlaceStudioChannel*>(TCollection::Items(AIndex));
  }
  // A new item of AClass (a channel class) at the end.
  TPinlaceStudioChannel* Add(TPinlaceStudioChannelClass AClass);
  // Another collection of channels: each item again, of its own class.
  void Assign(TPersistent* ASource) override;
};

class TPinlaceStudio : public TComponent {
  KV_CLASS(TPinlaceStudio, TComponent)
public:
  explicit TPinlaceStudio(TComponent* AOwner = nullptr);
  ~TPinlaceStudio() override;
  String FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  TPinlaceStudioChannels* Channels() const { return FChannels; }
  void SetChannels(TPinlaceStudioChannels* AValue) { FChannels->Assign(AValue); }

private:
  String FFileName;
  TPinlaceStudioChannels* FChannels;
};

// Whether AClassName has a channel; AChannelClass gets it (nil when not).
bool GetPinlaceChannelAssociation(const String& AClassName, TPinlaceStudioChannelClass& AChannelClass);

namespace PinlaceStudioHost {
void RegisterPkg();
}

} // namespace Korvane
