/*
 * Turns a graph's selection into text and back, with the system clipboard in between. Copying
 * builds the text first, then places it as UTF-16 bytes and as plain text within one clipboard
 * session. Pasting goes the other way in stages: read the bytes and close the clipboard, decode
 * them, parse and check the document, then append it to the graph. Each stage calls the next, so
 * PasteData and PasteText can also be entered directly. Cut is a copy followed by a deletion, with
 * a snapshot of the clipboard to fall back on.
 */
#include "Korvane.Pinlace.Clipboard.h"

#include <cstring>

#include "Korvane.Json.h"
#include "RZEditorPersistence.h"
#include "RZEditorStorage.h"
#include "System.SysUtils.h"
#include "Vcl.Clipbrd.h"

namespace Korvane {

const char* const PinlaceClipboardFormatStr = "Pinlace IDE Data Version 2";

namespace {

// Writes each code unit low byte first: "A" (0x0041) becomes 41 00, and with the closing null unit
// the result is 41 00 00 00. PasteData reads exactly this layout, so change the two together.
TBytes UTF16Bytes(const String& AText) {
  std::u16string units = ToUTF16(AText);
  TBytes bytes;
  bytes.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

String RefusedPasteText(const String& AWhy) { return "The clipboard's data was not pasted: " + AWhy + "."; }

// Leaves AValue untouched when the member is missing or is no string, so the caller's initial
// value survives.
bool TextMember(IJsonElement* ADocument, const char* AName, String& AValue) {
  Ref<IJsonElement> e = ADocument->Find(AName);
  if (!e || e->Kind() != jkString) return false;
  AValue = e->AsString();
  return true;
}

} // namespace

UINT TPinlaceClipboatd::ClipboardFormat() {
  // Registration runs on the first call; later calls reuse the stored number.
  static const UINT format = RegisterClipboardFormat(PinlaceClipboardFormatStr);
  return format;
}

String TPinlaceClipboatd::CopyText(const String& ApplicationName, IJsonElement* ASelection) {
  return TRZEJsonGraphPersistance::SaveToText(ApplicationName, ASelection);
}

bool TPinlaceClipboatd::Copy(const String& ApplicationName, const Ref<IJsonElement>& ASelection) {
  String text;
  try {
    // The text is built before the clipboard is touched, so a failure here leaves its contents
    // alone.
    text = CopyText(ApplicationName, ASelection.Get());
  } catch (const Exception&) {
    return false;
  }
  if (text.empty()) return false;
  TBytes bytes = UTF16Bytes(text);
  // The clipboard needs a movable block, which GHND gives. The block may be larger than asked for,
  // so a reader must find the text's end by the null unit and not by the block's size.
  HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  if (!block) return false;
  bool handed = false;
  bool opened = false;
  try {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    Clipboard()->Open();
    opened = true;
    Clipboard()->Clear();
    handed = true; // SetAsHandle owns the block from here on, also when it fails
    Clipboard()->SetAsHandle(ClipboardFormat(), block);
    Clipboard()->SetAsText(text);
    Clipboard()->Close();
    return true;
  } catch (const Exception&) {
    // Before the hand-over the block is still ours to free; freeing it afterwards would release it
    // twice.
    if (!handed) GlobalFree(block);
    if (opened) Clipboard()->Close();
    return false;
  }
}

bool TPinlaceClipboatd::CanPaste() { return Clipboard()->HasFormat(ClipboardFormat()); }

bool TPinlaceClipboatd::ParseText(const String& AText, Ref<IJsonElement>& ADocument, String& AError) {
  // Cleared first and set only after the last check, so a caller never receives a document that
  // was refused.
  ADocument = nullptr;
  if (static_cast<int64_t>(AText.size()) > RZEMaxFileSize) {
    AError = "it is larger than " + IntToStr(RZEMaxFileSize) + " bytes";
    return false;
  }
  Ref<IJsonElement> doc;
  if (!TRZEJsonGraphPersistance::LoadFromText(AText, doc, AError)) return false;
  String content, version;
  // Checked before the version, so foreign JSON is reported as no diagram and not as an
  // unsupported version.
  if (!TextMember(doc.Get(), "Content", content) || content != RZEDiagramContent) {
    AError = "it is not a Pinlace diagram (\"Content\" is missing or wrong)";
    return false;
  }
  if (!TextMember(doc.Get(), "Version", version) || version != RZEDiagramVersion) {
    AError = "its version \"" + version + "\" is not supported";
    return false;
  }
  // The items array may stand under either name; "*" wins when both are present.
  Ref<IJsonElement> items = doc->Find("*");
  if (!items) items = doc->Find("Items");
  if (!items || items->Kind() != jkArray) {
    AError = "it holds no items array";
    return false;
  }
  if (!RZECheckDocumentBounds(doc.Get(), AError)) return false;
  ADocument = doc;
  return true;
}

bool TPinlaceClipboatd::PasteText(IRZEGraph* AGraph, const String& AText, const TPoint* APastePoint) {
  if (!AGraph || AGraph->GetMode() == dmExecute) return false;
  Ref<IJsonElement> doc;
  String error;
  if (!ParseText(AText, doc, error)) {
    // Paste was offered (the private format is there): say why nothing came.
    AGraph->ReportError(RefusedPasteText(error));
    return false;
  }
  bool complete = true;
  try {
    if (APastePoint) AGraph->AppendFromStorageAt(doc, *APastePoint);
    else AGraph->AppendFromStorage(doc);
  } catch (const Exception& e) {
    AGraph->ReportError("The paste was not completed: " + e.Message());
    complete = false;
  }
  // Also runs after a failed append, so that the parts already added can be undone.
  AGraph->TryAddUndo(TRZEUndoKind::Paste, "Paste");
  return complete;
}

bool TPinlaceClipboatd::PasteData(IRZEGraph* AGraph, const TBytes& AData, const TPoint* APastePoint) {
  if (!AGraph || AGraph->GetMode() == dmExecute) return false;
  if (AData.size() % 2 != 0) {
    AGraph->ReportError(RefusedPasteText("it is no UTF-16 text (an odd number of bytes)"));
    return false;
  }
  // Two bytes per code unit, hence twice the limit that ParseText applies to the text's size.
  if (static_cast<int64_t>(AData.size()) > RZEMaxFileSize * 2) {
    AGraph->ReportError(RefusedPasteText("it is larger than " + IntToStr(RZEMaxFileSize) + " bytes"));
    return false;
  }
  std::u16string units;
  units.reserve(AData.size() / 2);
  // Stops at the first null unit: 41 00 00 00 7A 00 yields just "A", and whatever follows the
  // terminator is ignored.
  for (size_t i = 0; i + 1 < AData.size(); i += 2) {
    char16_t u = static_cast<char16_t>(AData[i] | (AData[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  if (units.empty()) {
    AGraph->ReportError(RefusedPasteText("it is empty"));
    return false;
  }
  return PasteText(AGraph, FromUTF16(units), APastePoint);
}

namespace {

bool PasteFromClipboard(IRZEGraph* AGraph, const TPoint* APastePoint) {
  if (!AGraph || AGraph->GetMode() == dmExecute) return false;
  if (!TPinlaceClipboatd::CanPaste()) return false;
  TBytes data;
  try {
    Clipboard()->Open();
    // The inner handler closes the clipboard and rethrows; the outer one turns the failure into a
    // silent false.
    try {
      data = Clipboard()->GetAsBytes(TPinlaceClipboatd::ClipboardFormat());
    } catch (...) {
      Clipboard()->Close();
      throw;
    }
    Clipboard()->Close();
  } catch (const Exception&) {
    return false;
  }
  // The clipboard is already closed here, so other programs are not locked out while the data is
  // parsed and appended.
  return TPinlaceClipboatd::PasteData(AGraph, data, APastePoint);
}

// A paste into a form unit: the step and the modification are the step graph's.
bool PasteWithStep(IRZEGraph* AGraph, const TPoint* APastePoint, IRZEGraph* AStepGraph) {
  // With no separate step graph, the step PasteText pushes on AGraph is enough.
  if (!AStepGraph || AStepGraph == AGraph) return PasteFromClipboard(AGraph, APastePoint);
  const int32_t steps = AStepGraph->GetUndoList()->GetCount();
  const bool pasted = PasteFromClipboard(AGraph, APastePoint);
  AStepGraph->TryAddUndo(TRZEUndoKind::Paste, "Paste");
  // A changed count shows that a step was really taken; a refused paste that adds none leaves the
  // modified flag alone. The result of the paste is not used, because a failed append may still
  // have left parts behind.
  if (AStepGraph->GetUndoList()->GetCount() != steps) AStepGraph->SetModified();
  return pasted;
}

} // namespace

bool TPinlaceClipboatd::Paste(IRZEGraph* AGraph, IRZEGraph* AStepGraph) {
  return PasteWithStep(AGraph, nullptr, AStepGraph);
}

bool TPinlaceClipboatd::PasteAt(IRZEGraph* AGraph, const TPoint& APastePoint, IRZEGraph* AStepGraph) {
  return PasteWithStep(AGraph, &APastePoint, AStepGraph);
}

namespace {
// What the clipboard holds, in every format this process knows a number for.
using TClipboardContents = std::vector<std::pair<UINT, TBytes>>;

TClipboardContents ClipboardContents() {
  TClipboardContents contents;
  for (UINT format : Clipboard()->Formats()) contents.emplace_back(format, Clipboard()->GetAsBytes(format));
  return contents;
}

// Clears once and then adds every format in the same session, since clearing between them would
// keep only the last.
void PutClipboardContents(const TClipboardContents& AContents) {
  Clipboard()->Open();
  try {
    Clipboard()->Clear();
    for (const auto& [format, bytes] : AContents) Clipboard()->SetAsBytes(format, bytes);
  } catch (...) {
    Clipboard()->Close();
    throw;
  }
  Clipboard()->Close();
}
} // namespace

bool TPinlaceClipboatd::Cut(const String& ApplicationName, IRZEGraph* AGraph, IRZEDesignerInterface* ADesigner,
                            IRZEGraph* AStepGraph) {
  if (!AGraph || !ADesigner) return false;
  IRZEGraph* step = AStepGraph ? AStepGraph : AGraph;
  // A cut whose deletion fails gives the clipboard back what it held.
  TClipboardContents held;
  try {
    // Must come before Copy, which replaces the contents. If the snapshot fails the cut still goes
    // on with an empty list, and putting that back merely clears the clipboard.
    held = ClipboardContents();
  } catch (const Exception&) {
  }
  // Nothing is deleted unless the copy succeeded, so the selection is never lost.
  if (!Copy(ApplicationName, AGraph->GetSelectionStorage())) return false;
  if (step->DeleteSelectionAsStep(TRZEUndoKind::Cut, "Cut", [ADesigner] { ADesigner->DeleteSelection(); }))
    return true;
  try {
    PutClipboardContents(held);
  } catch (const Exception& e) {
    step->ReportError("The clipboard could not be given back what it held: " + e.Message());
  }
  return false;
}

} // namespace Korvane
