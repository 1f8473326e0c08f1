// Copy and paste of diagram parts through the system clipboard: a graph's
// selection document (GetSelectionStorage) in the file envelope ("Content",
// "Product", "Version", indented by 2), placed twice: under the private
// format "Pinlace IDE Data Version 2" (MIME "application/x-pinlace-ide-data-v2")
// as UTF-16LE with one null code unit after it, and as plain text.
//
// Rules kept here:
// - CanPaste answers true only when the private format is on the clipboard;
//   plain text alone, diagram or not, is never pasted.
// - Clipboard data is outside input. A paste reads no more than the bytes the
//   clipboard holds (the text ends at the first null unit or at the end),
//   refuses an odd byte count or more than RZEMaxFileSize bytes, and checks
//   the envelope ("Content" = "Pinlace Diagram", "Version" = "2"), the items
//   array and the bounds of RZEditorStorage.h before anything is created;
//   classes come only from the registered component classes. It answers false
//   for anything that is not a diagram selection, reporting through the
//   graph's error callback "The clipboard's data was not pasted: <why>."
//   (nothing is created), and false, without reading or a word, while the
//   graph runs without debugging (dmExecute), where pasted components would
//   start live, or while the private format is not there.
// - A paste that got as far as appending pushes a "Paste" step (TryAddUndo,
//   on the step graph, which a step taken marks modified) and answers true;
//   one whose appending raised reports the failure through the graph's error
//   callback, keeps what was appended (also pushed as a step) and answers
//   false.
// - Copy answers false, leaving the clipboard as it was, when the clipboard
//   cannot take the data; the clipboard is closed in every case.
// - Cut copies AGraph's selection, pushes a "Cut" step (AddSelectionUndo) on
//   the step graph, sets its modified flag
//   and deletes the selection through the designer with the graph's update
//   level raised, so the deletions push no further steps
//   (IRZEGraph::DeleteSelectionAsStep). A deletion that raises part way
//   leaves the diagram, the lists and the flag as they were, gives the
//   clipboard back what it held before the copy and answers false.
// - GUI thread only, with the application's clipboard; PasteText and
//   PasteData take the text or bytes of the private format directly (no
//   clipboard, any thread the graph may be used on).
#pragma once

#include "RZEditorGraph.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {

extern const char* const PinlaceClipboardFormatStr; // "Pinlace IDE Data Version 2"

class TPinlaceClipboatd {
public:
  // The private format's number, registered once for the process.
  static UINT ClipboardFormat();
  static bool Copy(const String& ApplicationName, const Ref<IJsonElement>& ASelection);
  // At the graph's last pointer position (beside the drawing once it left).
  // AStepGraph (AGraph when nil): the graph whose step the paste is, which a
  // step taken marks modified (the root diagram, when AGraph is a form unit's).
  static bool Paste(IRZEGraph* AGraph, IRZEGraph* AStepGraph = nullptr);
  static bool PasteAt(IRZEGraph* AGraph, const TPoint& APastePoint, IRZEGraph* AStepGraph = nullptr);
  static bool CanPaste();
  // AStepGraph (AGraph when nil): the graph whose step the deletion is (the
  // root diagram's, when AGraph is a form unit's).
  static bool Cut(const String& ApplicationName, IRZEGraph* AGraph, IRZEDesignerInterface* ADesigner,
                  IRZEGraph* AStepGraph = nullptr);

  // The clipboard text of a copy (envelope added, indented, "\n" line ends).
  static String CopyText(const String& ApplicationName, IJsonElement* ASelection);
  // A paste of the private format's bytes / of its text; APastePoint nil
  // pastes at the last pointer position.
  static bool PasteData(IRZEGraph* AGraph, const TBytes& AData, const TPoint* APastePoint);
  static bool PasteText(IRZEGraph* AGraph, const String& AText, const TPoint* APastePoint);
  // The selection document of a clipboard text, checked as the rules say;
  // false with the reason otherwise.
  static bool ParseText(const String& AText, Ref<IJsonElement>& ADocument, String& AError);
};

} // namespace Korvane
