// Diagram files (.rzx): the envelope around a graph's document, saving and
// loading through IRZEGraphModel only, so that the hosting packages load
// diagrams into models of their own.
//
// A file is the graph's document with three members added at the top level,
// in this order: "Content" = "Pinlace Diagram", "Product" (the caller's text),
// "Version" = "2"; written as JSON indented by 2, UTF-8 without BOM, "\n"
// line ends, one final "\n".
//
// Rules kept here:
// - Save writes through WriteFileAtomically after deleting a stale "~" copy
//   (Base.~Ext); the old file is never moved away. On any failure (the
//   document, the disk) Save answers false, reports through the model's error
//   callback, and leaves the old file and the modified flag as they were. A
//   name without extension saves to the name itself. A symbolic link is
//   followed: the file it names is written (in that file's folder), the link
//   stays; links that form a loop fail the save. A graph (IRZEGraph) is
//   saved from its GetDesignJsonStorage: one running without debugging as
//   designed, not with what the run changed.
// - Load treats a file as hostile input: at most RZEMaxFileSize bytes of a
//   regular file; a BOM is stripped, CR LF read as LF, text that is not valid
//   UTF-8 taken as Windows-1252; JSON when the first character after white
//   space and byte-order marks is "{" (else below). The envelope ("Content", "Version" = "2") and the bounds of
//   RZEditorStorage.h are checked before anything changes; a refused file
//   leaves the diagram as it was and answers false with a message.
// - Load answers false when anything was skipped or failed while reading;
//   every skipped item is reported (name and class), and the partial diagram
//   stays modified so that it is not silently saved over the full file. A
//   complete load clears undo, redo and the modified flag. Every load ends
//   with a fresh snapshot, the base of the next undo comparison.
// - A missing file answers false after ArrangeFilters(false), without a message.
// - Other text goes to the conversion hook (its JSON is loaded when it gives
//   a JSON object), else it is read as the older tag format
//   (LoadFromOldLines) into a tree of storage items restored by the model's
//   LoadFromStorage. Text holding control characters other than tab, CR and
//   LF is binary data, not a tag file, and is refused; an empty file is
//   refused, and so is text whose tree holds no item and no value (neither
//   format): it is never loaded as an empty diagram. A tag tree is bounded as a document is (RZEMaxItems items in
//   all, RZEMaxStringLength bytes per line and per value, MaxStreamNesting
//   levels), and its item kinds come only from the storage-item registry.
//
// The tag format (read only): the first two lines are skipped; a line holds a
// tag when it has a "<" (the text after the first "</", else after the first
// "<", up to a space, else "/>", else ">"); a line with "</" closes an item;
// a value is the text after the space that follows the tag, up to "/>" (else
// ">"), continued over the next lines, joined by CR, until a line holds "/>".
// A backslash takes the character after it literally (and hides it from the
// search for "/>") except in the first line of a top-level value and in the
// name on a "COMPONENT" line. Top level: a "UNIT" or "COMPONENTS" line ends
// the reading, "COMPONENT" opens a component item whose contents follow up to
// its close line, any other tag is a value of the root, followed by contents
// read into the root. A later value of a name replaces the earlier one. Lines
// without a tag carry nothing and are passed over.
#pragma once

#include <functional>
#include <vector>

#include "RZEditorTypes.h"

namespace Korvane {

extern const char* const RZEDiagramContent; // "Pinlace Diagram"
extern const char* const RZEDiagramVersion; // "2"

// Fills ALines with a JSON document converted from a file of another format.
using TRZEConvertOldFormatFunc = std::function<bool(const String& AFileName, std::vector<String>& ALines)>;

struct IRZEGraphPersistance : IInterface {
  KV_GUID(IRZEGraphPersistance, "{A771970A-D919-4725-B47E-57A0CCE65771}")
  virtual bool Load(const String& AFileName, TDesignMode AMode,
                    const TRZEConvertOldFormatFunc& AConvertOldFormatFileFormat) = 0;
  virtual bool Save(const String& AProduct, const String& AFileName) = 0;
};

class TRZEGraphPersistance : public TInterfacedObject, public IRZEGraphPersistance {
  KV_CLASS(TRZEGraphPersistance, TInterfacedObject, IRZEGraphPersistance)
public:
  explicit TRZEGraphPersistance(const Ref<IRZEGraphModel>& AContainer) : FModel(AContainer) {}
  bool Load(const String& AFileName, TDesignMode AMode,
            const TRZEConvertOldFormatFunc& AConvertOldFormatFileFormat) override;
  bool Save(const String& AProduct, const String& AFileName) override;
  // Reads tag-format lines into ARoot (false without lines); raises
  // EReadError, naming the line, past the bounds.
  bool LoadFromOldLines(const Ref<IRZEStorageItem>& ARoot, const std::vector<String>& ALines);

protected:
  // Changes the lines before the tag reader sees them; here nothing.
  virtual void FilterOldLines(std::vector<String>& ALines) { static_cast<void>(ALines); }

private:
  bool Refuse(const String& AFileName, const String& AReason);
  // A fresh snapshot after a load (failures leave the loaded document as the base).
  void RefreshSnapshot();
  bool LoadDocument(const String& AFileName, const Ref<IJsonElement>& ADocument, TDesignMode AMode);
  Ref<IRZEGraphModel> FModel;
};

// ---------------------------------------------------------------------------
// Storage items of the tag format

// The base of the registered item kinds: GetItemType is the class's
// NameAttribute ("UNKNOWN" here), CreateLoad the virtual constructor.
class TRZEStorageItem : public TRZEBasicStorageItem {
  KV_CLASS(TRZEStorageItem, TRZEBasicStorageItem)
public:
  using KV_Constructors = TConstructors<TArgs<String, bool>>;
  TRZEStorageItem(String AName, bool ACreateComponents)
      : TRZEBasicStorageItem(AName), FCreateComponents(ACreateComponents) {}
  String GetItemType() override;
  bool GetCreateComponents() const { return FCreateComponents; }

protected:
  bool FCreateComponents;
};

// "UNIT": the root of a tree.
class TRZEUnitStorageItem : public TRZEStorageItem {
  KV_CLASS(TRZEUnitStorageItem, TRZEStorageItem)
public:
  using TRZEStorageItem::TRZEStorageItem;
};

// "COMPONENT": Restore makes the component its "INSTANCE" value holds (the
// textual component form): a registered TComponent class only, owned by
// AMainRoot, named after the item or, when that name is taken, by the class's
// name base and a number; ARootComponent becomes its parent when it is not
// AMainRoot. A component whose reading fails is freed and the failure raised.
class TRZEComponentStorageItem : public TRZEStorageItem {
  KV_CLASS(TRZEComponentStorageItem, TRZEStorageItem)
public:
  using TRZEStorageItem::TRZEStorageItem;
  void Restore(TComponent* AMainRoot, TComponent* ARootComponent, TDesignMode AMode) override;
  // The component the last Restore made (nil when it made none).
  TComponent* GetRestoredComponent() const { return FRestored; }

private:
  TComponent* FRestored = nullptr;
};

// "STATE" and "REMOTE_LINK": their boxes come with their components.
class TRZEDispatcherStorageItem : public TRZEStorageItem {
  KV_CLASS(TRZEDispatcherStorageItem, TRZEStorageItem)
public:
  using TRZEStorageItem::TRZEStorageItem;
};
class TRZEProxiLabelStorageItem : public TRZEStorageItem {
  KV_CLASS(TRZEProxiLabelStorageItem, TRZEStorageItem)
public:
  using TRZEStorageItem::TRZEStorageItem;
};

// The first registered storage item class whose item type is AID, else TRZEStorageItem.
TClass GetStorageItemClass(const String& AID);
Ref<IRZEStorageItem> CreateStorageItemClass(const String& ATag, const String& AName, bool AAutoCreateComponents);
// A unit item named after the file name without its folders.
Ref<IRZEStorageItem> CreateUnitStorageItem(const String& AFileName, bool AAutoCreateComponents);
// Reads the textual component form into an existing component (its stored
// name and class line replaced by the component's own), AParent the reader's parent.
void RZEReadComponentText(const String& AText, TComponent* AComponent, TComponent* AParent);

class TRZEJsonGraphPersistance {
public:
  // A copy of AElement with the envelope, as the text of a file.
  static String SaveToText(const String& AProduct, IJsonElement* AElement);
  // The file text decoded (BOM, CR LF, Windows-1252 as above).
  static String DecodeText(const std::string& ABytes);
  // The document of a text that begins with "{" and parses to an object;
  // false with the reason otherwise.
  static bool LoadFromText(const String& AText, Ref<IJsonElement>& AResult, String& AError);
  // The envelope members are there with their fixed values.
  static bool CheckEnvelope(IJsonElement* ADocument, String& AError);
};

} // namespace Korvane
