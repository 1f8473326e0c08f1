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
//   name without extension saves to the name itself.
// - Load treats a file as hostile input: at most RZEMaxFileSize bytes of a
//   regular file; a BOM is stripped, CR LF read as LF, text that is not valid
//   UTF-8 taken as Windows-1252; JSON when the first character is "{", else
//   the conversion hook's JSON, else refused (the older tag format is not
//   read yet). The envelope ("Content", "Version" = "2") and the bounds of
//   RZEditorStorage.h are checked before anything changes; a refused file
//   leaves the diagram as it was and answers false with a message.
// - Load answers false when anything was skipped or failed while reading;
//   every skipped item is reported (name and class), and the partial diagram
//   stays modified so that it is not silently saved over the full file. A
//   complete load clears undo, redo and the modified flag.
// - A missing file answers false after ArrangeFilters(false), without a message.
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

private:
  bool Refuse(const String& AFileName, const String& AReason);
  Ref<IRZEGraphModel> FModel;
};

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
