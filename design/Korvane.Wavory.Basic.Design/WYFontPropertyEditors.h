// The editors of the GDI+ fonts of the processing runtime.
//
// TWYFontNameProperty edits the "Name" of a TKVGPBasicFont (and its
// descendants): its drop-down lists the scalable font families, sorted, each
// name cut to its first 32 characters (whole UTF-8 sequences), a
// leading "@" (vertical variant) folded into its family and a family that
// follows one equal to it ignoring the case of a to z listed once. Each entry
// shows "(ABC)" in the family's own 8-point font, then the name. Entry sizes
// come from a process-wide cache of the families (TCachedFontInfo: each
// family measured once, with the list font of the first measurement), kept
// while the list of families stays the same, replaced when it changes, and
// freed when the package unloads; a family the cache does not hold keeps the
// size the inspector proposed.
//
// TWYFontPropertyEditor edits a TKVGPSimpleFont (and descendants) with the
// platform's font dialog (scalable, existing fonts only): name, style and the
// brush colour (its alpha kept), and the size of a TKVGPFont; a font without
// a size gets no size choice. The first shown object's font is edited and
// then copied to every shown object, all of it one edit to the
// property-change observers (one diagram undo step). Cancel changes nothing.
//
// Threads: main thread only (the cache is not guarded).
#pragma once

#include <functional>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Design.PropertyEditors.h"

namespace Korvane {

struct ICachedFontInfo : IInterface {
  KV_GUID(ICachedFontInfo, "{5D7C1B2E-8A43-4F6B-9E21-3C4D5A6B7F80}")
  // The entry's size: "(ABC)" in the sample font beside " - " and the name in AListFont; measured once.
  virtual TCXSize GetEntrySize(TCXGraphics& AGraphics, const TCXFont& AListFont) = 0;
  // The family in 8 points, regular; made once.
  virtual CXFont GetSampleFont() = 0;
  virtual String GetFontName() = 0;
};

class TCachedFontInfo : public TInterfacedObject, public ICachedFontInfo {
  KV_CLASS(TCachedFontInfo, TInterfacedObject, ICachedFontInfo)
public:
  explicit TCachedFontInfo(const String& AFontName) : FFontName(AFontName) {}
  TCXSize GetEntrySize(TCXGraphics& AGraphics, const TCXFont& AListFont) override;
  CXFont GetSampleFont() override;
  String GetFontName() override { return FFontName; }

private:
  bool FSizeCached = false;
  TCXSize FSize;
  String FFontName;
  CXFont FFont;
};

class TWYFontNameProperty : public TStringPropertyEditor, public IPropertyEditorListDraw,
                            public IPropertyEditorDropDownStringList {
  KV_CLASS(TWYFontNameProperty, TStringPropertyEditor, IPropertyEditorListDraw, IPropertyEditorDropDownStringList)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  std::vector<String> GetStringListValues() override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
};

class TWYFontPropertyEditor : public TClassPropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TWYFontPropertyEditor, TClassPropertyEditor, IPropertyEditorDialog)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
};

// Where the families come from (the platform's scalable families, in its
// order); tests put their own and restore the previous one.
using TWYFontFamilySource = std::function<std::vector<String>()>;
TWYFontFamilySource SetWYFontFamilySource(TWYFontFamilySource ASource);
// The cache's entries (empty before the first listing).
std::vector<Ref<ICachedFontInfo>> WYCachedFonts();

namespace WYFontPropertyEditors {
// Registers the name editor for "Name" of TKVGPBasicFont, then the font editor for TKVGPSimpleFont.
void Register();
} // namespace WYFontPropertyEditors

} // namespace Korvane
