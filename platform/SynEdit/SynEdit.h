// TSynEdit: the multi-line plain-text editor, a QPlainTextEdit inside the
// control's window, with a gutter of line numbers on its left.
//
// The font defaults to "Courier New" of height -13 and the gutter's to
// "Courier New" of height -11 (fontconfig's metric twin where the face is
// missing); FontSmoothing fsmNone draws text without anti-aliasing. Options:
// eoDragDropEditing lets a selection be dragged to another place (and text
// be dropped); eoEnhanceEndKey makes End go to the last character that is
// not a blank first, and to the very end when pressed there; eoGroupUndo
// undoes a run of typed characters in one step (without it, one character
// per step); a paste or a drop is always a step of its own; eoShowScrollHint shows the top line while the scroll bar is
// dragged; eoShowSpecialChars draws tabs, spaces and line ends; the other
// options are kept and change nothing. WantTabs types a tab into the text
// instead of moving the focus.
//
// Lines and Text read and write the document, lines split where the
// document breaks them (LF, CR LF, CR, U+2029): a line set or inserted with
// breaks in it becomes as many lines, at once. An empty text is no lines, or
// one empty line where Lines were set so.
// Between Lines' BeginUpdate and EndUpdate the document takes the changes
// once, at EndUpdate, with one OnChange. Text gives back every character it
// was given, no-break spaces and line separators too, and so do a copy, a
// cut and a dragged selection. ReadOnly keeps the user from changing the
// text: keys, paste, cut and Undo / Redo change nothing (CanUndo answers
// false meanwhile); Text and Lines still set it. A highlighter (TSynCppSyn,
// SynHighlighterCpp.h) colours the text as it changes. OnChange tells each
// change of the characters; colouring them is none.
// GUI thread only.
#pragma once

#include "Vcl.Forms.h"

class QPlainTextEdit;

namespace Korvane {

class TSynCustomHighlighter;

enum TSynEditorOption : uint8_t {
  eoAltSetsColumnMode, eoAutoIndent, eoDragDropEditing, eoDropFiles, eoEnhanceEndKey, eoGroupUndo,
  eoHalfPageScroll, eoHideShowScrollbars, eoKeepCaretX, eoNoCaret, eoNoSelection, eoRightMouseMovesCursor,
  eoScrollByOneLess, eoScrollHintFollows, eoScrollPastEof, eoScrollPastEol, eoShowScrollHint, eoShowSpecialChars,
  eoSmartTabDelete, eoSmartTabs, eoSpecialLineDefaultFg, eoTabIndent, eoTabsToSpaces, eoTrimTrailingSpaces
};
using TSynEditorOptions = TSet<TSynEditorOption, 32>;
enum TSynFontSmoothMethod : uint8_t { fsmNone, fsmAntiAlias, fsmClearType };

// The line-number gutter; its editor shows each change of its settings.
class TSynGutter : public TPersistent {
  KV_CLASS(TSynGutter, TPersistent)
public:
  TSynGutter();
  ~TSynGutter() override;
  TFont* Font() const { return FFont; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue);
  TNotifyEvent OnChange;

private:
  void Changed(TObject* ASender);
  TFont* FFont;
  bool FVisible = true;
  TColor FColor = clBtnFace;
};

class TSynEdit : public TWinControl {
  KV_CLASS(TSynEdit, TWinControl)
public:
  explicit TSynEdit(TComponent* AOwner = nullptr);
  ~TSynEdit() override;

  TStrings* Lines() const { return FLines; }
  String Text() const;
  void SetText(const String& AValue);
  TSynEditorOptions Options() const { return FOptions; }
  void SetOptions(TSynEditorOptions AValue);
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool AValue);
  TSynFontSmoothMethod FontSmoothing() const { return FFontSmoothing; }
  void SetFontSmoothing(TSynFontSmoothMethod AValue);
  TSynGutter* Gutter() const { return FGutter; }
  TSynCustomHighlighter* Highlighter() const { return FHighlighter; }
  void SetHighlighter(TSynCustomHighlighter* AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  bool Modified() const;

  void SelectAll();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void Redo();
  bool CanUndo() const;
  String SelText() const;
  // Caret position: 1-based line and column (UTF-16 code units). A line
  // past the last sets the last, a column past the line's end sets the end;
  // one between the two halves of a surrogate pair sets the pair's start.
  TPoint CaretXY() const;
  void SetCaretXY(TPoint AValue);
  int32_t TopLine() const;

  TNotifyEvent OnChange;

  // Layer use: the editor widget (nil without a handle).
  QPlainTextEdit* Editor() const { return FEditor; }
  // Layer use: the highlighter changed its settings.
  void HighlighterChanged();

protected:
  // Arrows, characters, Enter and Esc; Tab with WantTabs.
  void WMGetDlgCode(TMessage& M) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void CMFontChanged(TMessage& M) override;
  void CMColorChanged(TMessage& M) override;

private:
  friend class TSynEditLines;
  String DocumentText() const;
  void ApplyFont();
  void ApplyOptions();
  void AttachHighlighter();
  void GutterChanged(TObject* ASender);
  TStrings* FLines;
  TSynGutter* FGutter;
  TSynEditorOptions FOptions;
  bool FWantTabs = true, FReadOnly = false;
  TSynFontSmoothMethod FFontSmoothing = fsmAntiAlias;
  TSynCustomHighlighter* FHighlighter = nullptr;
  QPlainTextEdit* FEditor = nullptr;
  void* FHighlighterObject = nullptr; // the QSyntaxHighlighter
  String FText;                        // while there is no window
  bool FOneEmptyLine = false;          // the empty text is one empty line
};

} // namespace Korvane
