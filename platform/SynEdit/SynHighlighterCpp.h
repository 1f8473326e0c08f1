// Highlighters: attributes (foreground, background, style) per kind of
// token, and TSynCppSyn, the C++ one: comments (// to the line end, /* */
// across lines), preprocessor lines (a "#" first on the line, to its end
// or to a comment), key words, numbers (integers and floats: a point, an
// exponent or an f suffix makes a float; hex, suffixes and the digit
// separator ' read as numbers), strings and characters (with escapes),
// raw strings (R"delimiter( ... )delimiter" and its prefixed forms, across
// lines), identifiers (letters of any script), symbols and space. A
// backslash last on a line carries a directive, a // comment or a string on
// to the next line.
// An attribute with foreground clNone leaves the editor's colour.
#pragma once

#include <string>
#include <vector>

#include "Vcl.Graphics.h"

namespace Korvane {

class TSynHighlighterAttributes : public TPersistent {
  KV_CLASS(TSynHighlighterAttributes, TPersistent)
public:
  explicit TSynHighlighterAttributes(const String& AName) : FName(AName) {}
  String Name() const { return FName; }
  TColor Foreground() const { return FForeground; }
  void SetForeground(TColor AValue) { FForeground = AValue; Changed(); }
  TColor Background() const { return FBackground; }
  void SetBackground(TColor AValue) { FBackground = AValue; Changed(); }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue) { FStyle = AValue; Changed(); }
  TNotifyEvent OnChange;

private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  String FName;
  TColor FForeground = clNone, FBackground = clNone;
  TFontStyles FStyle;
};

// A run of text of one kind: [Start, Start + Length) in characters of the line.
struct TSynToken {
  int32_t Start = 0;
  int32_t Length = 0;
  TSynHighlighterAttributes* Attributes = nullptr;
};

class TSynCustomHighlighter : public TComponent {
  KV_CLASS(TSynCustomHighlighter, TComponent)
public:
  explicit TSynCustomHighlighter(TComponent* AOwner = nullptr);
  ~TSynCustomHighlighter() override;
  // Splits one line (UTF-16) given the state the previous line ended in;
  // answers the state this one ends in.
  virtual int32_t ScanLine(const std::u16string& ALine, int32_t AState, std::vector<TSynToken>& ATokens) = 0;
  // Editors that show the highlighter (they hear of changes).
  void AddEditor(TComponent* AEditor);
  void RemoveEditor(TComponent* AEditor);

protected:
  TSynHighlighterAttributes* AddAttribute(const String& AName);
  void AttributeChanged(TObject* ASender);

private:
  std::vector<TSynHighlighterAttributes*> FAttributes;
  std::vector<TComponent*> FEditors;
};

class TSynCppSyn : public TSynCustomHighlighter {
  KV_CLASS(TSynCppSyn, TSynCustomHighlighter)
public:
  explicit TSynCppSyn(TComponent* AOwner = nullptr);
  TSynHighlighterAttributes* CommentAttri() const { return FComment; }
  TSynHighlighterAttributes* DirecAttri() const { return FDirec; }
  TSynHighlighterAttributes* KeyAttri() const { return FKey; }
  TSynHighlighterAttributes* FloatAttri() const { return FFloat; }
  TSynHighlighterAttributes* NumberAttri() const { return FNumber; }
  TSynHighlighterAttributes* StringAttri() const { return FString; }
  TSynHighlighterAttributes* CharAttri() const { return FChar; }
  TSynHighlighterAttributes* IdentifierAttri() const { return FIdentifier; }
  TSynHighlighterAttributes* SymbolAttri() const { return FSymbol; }
  TSynHighlighterAttributes* SpaceAttri() const { return FSpace; }
  int32_t ScanLine(const std::u16string& ALine, int32_t AState, std::vector<TSynToken>& ATokens) override;

private:
  TSynHighlighterAttributes *FComment, *FDirec, *FKey, *FFloat, *FNumber, *FString, *FChar, *FIdentifier, *FSymbol,
      *FSpace;
  // The delimiters of the raw strings seen: a line that ends inside one
  // ends in the state that names it.
  std::vector<std::u16string> FRawDelimiters;
};

} // namespace Korvane
