// The editors of the platform's value types that draw their values: colours
// (TColor and the ARGB TAlphaColor), font names and character sets, modal
// results, cursors, short-cuts, and the brush and pen styles.
//
// Colours. A platform colour shows as its identifier ("clRed", "clBtnFace")
// or "$" and eight hex digits, and is typed as an identifier or a number; its
// drop-down list holds the platform's colour names (without the system
// colours, "clDefault" and "clNone" when the member carries
// ExcludeSystemColorsAttribute). An ARGB colour uses Canvexa's text form
// (a standard "acl" name or "$AARRGGBB"); a text that is neither is refused
// with "Invalid property value" and nothing is written. The row and each list
// entry start with a box of the colour: a square (side H - 3, H the row
// height) for platform colours; for ARGB colours a box twice as wide over a
// diamond pattern, the colour with its alpha on the left, opaque on the
// right. The outline is black for a colour with a component above 192, else
// white in the row and silver in the list (ARGB: the opaque colour, white in
// a selected entry). The dialog button opens the platform colour dialog
// (ARGB: the shared alpha colour dialog) on the first value and writes only
// what the user accepts. In every drop-down list the entry equal to the
// property's default is drawn in the bold font.
//
// Font names list the screen's font families, each entry drawn as its name,
// " - " and "(ABC)" in the font itself; an entry's height is measured once
// per name and cached. Character sets show their identifier
// ("ANSI_CHARSET") or the number. Modal results show mrNone to mrYesToAll
// (0 to 14) or the number and read the names without regard to case.
// Short-cuts show "(None)" for 0, else the platform's text ("Ctrl+Q"); a text
// naming no key is refused with "Invalid property value"; the list is
// "(None)" and 108 common short-cuts. Cursors show their identifier, draw the
// cursor's picture (scaled to 16 x 16 in the row, 32 x 32 in the list).
//
// Brush and pen styles draw a sample square before their names: the brush
// hatched in window-text colour on the window colour (bsClear a plain square),
// the pen's line style over a light grey frame (psClear the frame alone).
//
// Threads: main thread only.
#pragma once

#include <map>


#include "Korvane.Design.PropertyEditors.h"
#include "Vcl.Graphics.h"

namespace Korvane {

class TEnumCanvasInplaceForm;

// The colour box of a platform colour text: filled, outlined black for a
// light colour and ADarkBorder otherwise; nothing for a text that names no
// colour.
void PaintColorBox(TCXGraphics& AGraphics, const String& AText, const TCXRect& ARect, TColor ADarkBorder);
// The box of an ARGB colour text (twice as wide as high).
void PaintAlphaColorBox(TCXGraphics& AGraphics, const String& AText, const TCXRect& ARect, bool ASelected);
// An ARGB colour's swatch in S: over a diamond pattern the colour with its
// alpha, its right half opaque; outlined black for a colour with a component
// above 192, else white when ASelected, else the opaque colour.
void PaintColorSwatch(TCXGraphics& AGraphics, TAlphaColor AColor, const TCXRectF& S, bool ASelected);

class TColorPropertyEditor : public TBasicIntegerPropertyEditor, public IPropertyEditorDialog,
                             public IPropertyEditorListDraw, public IPropertyEditorDraw,
                             public IPropertyEditorDropDownStringList {
  KV_CLASS_CUSTOM_IINTERFACE(TColorPropertyEditor, TBasicIntegerPropertyEditor, IPropertyEditorDialog,
                             IPropertyEditorListDraw, IPropertyEditorDraw, IPropertyEditorDropDownStringList)
public:
  using TBasicIntegerPropertyEditor::TBasicIntegerPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TBasicIntegerPropertyEditor::_AddRef(); }
  int32_t _Release() override { return TBasicIntegerPropertyEditor::_Release(); }
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  String GetDefaultStringValue() override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  virtual void UpdateInplace();
  std::vector<String> GetStringListValues() override;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
  void FormColorChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  Ref<IPropertyEditorInplace> FFormController;
};

class TAlphaColorPropertyEditor : public TCardinalPropertyEditor, public IPropertyEditorDialog,
                                  public IPropertyEditorListDraw, public IPropertyEditorDraw,
                                  public IPropertyEditorDropDownStringList {
  KV_CLASS_CUSTOM_IINTERFACE(TAlphaColorPropertyEditor, TCardinalPropertyEditor, IPropertyEditorDialog,
                             IPropertyEditorListDraw, IPropertyEditorDraw, IPropertyEditorDropDownStringList)
public:
  using TCardinalPropertyEditor::TCardinalPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TCardinalPropertyEditor::_AddRef(); }
  int32_t _Release() override { return TCardinalPropertyEditor::_Release(); }
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  String GetDefaultStringValue() override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  void UpdateInplace() override;
  std::vector<String> GetStringListValues() override;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;

  void FormColorChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  // The colour form's controller, not the track bar of the Cardinal base.
  Ref<IPropertyEditorInplace> FColorFormController;
};

class TFontNamePropertyEditor : public TStringPropertyEditor, public IPropertyEditorListDraw,
                                public IPropertyEditorDropDownStringList {
  KV_CLASS(TFontNamePropertyEditor, TStringPropertyEditor, IPropertyEditorListDraw, IPropertyEditorDropDownStringList)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  ~TFontNamePropertyEditor() override;
  void InitCreate() override;
  std::vector<String> GetStringListValues() override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;

private:
  TBitmap* FBitmap = nullptr;
  std::map<String, int32_t> FFontHeights;
};

class TFontCharsetPropertyEditor : public TBasicIntegerPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TFontCharsetPropertyEditor, TBasicIntegerPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TBasicIntegerPropertyEditor::TBasicIntegerPropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

class TModalResultPropertyEditor : public TBasicIntegerPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TModalResultPropertyEditor, TBasicIntegerPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TBasicIntegerPropertyEditor::TBasicIntegerPropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

class TShortCutPropertyEditor : public TOrdinalPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TShortCutPropertyEditor, TOrdinalPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TOrdinalPropertyEditor::TOrdinalPropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

class TCursorPropertyEditor : public TBasicIntegerPropertyEditor, public IPropertyEditorListDraw,
                              public IPropertyEditorDropDownStringList, public IPropertyEditorDraw {
  KV_CLASS_CUSTOM_IINTERFACE(TCursorPropertyEditor, TBasicIntegerPropertyEditor, IPropertyEditorListDraw,
                             IPropertyEditorDropDownStringList, IPropertyEditorDraw)
public:
  using TBasicIntegerPropertyEditor::TBasicIntegerPropertyEditor;
  ~TCursorPropertyEditor() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TBasicIntegerPropertyEditor::_AddRef(); }
  int32_t _Release() override { return TBasicIntegerPropertyEditor::_Release(); }
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  String GetDefaultStringValue() override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  virtual void UpdateInplace();
  std::vector<String> GetStringListValues() override;
  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override {
    ARect.X += 16;
    ARect.Width -= 16;
  }
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
  // A button of the in-place bar: writes the cursor the button carries.
  void FormButtonClick(int32_t AIndex, int32_t AIntValue);

protected:
  // Draws cursor ACursor on FBitmap over AColor, framed when AFramed; false
  // when the screen has no such cursor.
  bool PaintCursor(int32_t ACursor, TColor AColor, bool AFramed);
  TEnumCanvasInplaceForm* MakeButtonBar();
  TBitmap* FBitmap = nullptr;
  int32_t FImageWidth = 32, FImageHeight = 32;
  std::vector<String> FValues;
  Ref<IPropertyEditorInplace> FFormController;
};

class TCanvasEnumerationPropertyEditor : public TEnumPropertyEditor, public IPropertyEditorListDraw,
                                         public IPropertyEditorDraw {
  KV_CLASS(TCanvasEnumerationPropertyEditor, TEnumPropertyEditor, IPropertyEditorListDraw, IPropertyEditorDraw)
public:
  using TEnumPropertyEditor::TEnumPropertyEditor;
  ~TCanvasEnumerationPropertyEditor() override;
  void InitCreate() override;
  void DrawValue(TCXGraphics&, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&, TCXRect&, bool&) override {}
  void GetEditRectangle(TCXRect& ARect) override {
    ARect.X += ARect.Height;
    ARect.Width -= ARect.Height;
  }
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue&, TCXGraphics&, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&,
                     const TCXRect&, bool) override {}

protected:
  TBitmap* FBitmap = nullptr;
};

class TCanvasInplaceEnumerationPropertyEditor : public TCanvasEnumerationPropertyEditor {
  KV_CLASS_CUSTOM_IINTERFACE(TCanvasInplaceEnumerationPropertyEditor, TCanvasEnumerationPropertyEditor)
public:
  using TCanvasEnumerationPropertyEditor::TCanvasEnumerationPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TCanvasEnumerationPropertyEditor::_AddRef(); }
  int32_t _Release() override { return TCanvasEnumerationPropertyEditor::_Release(); }
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
  virtual void UpdateInplace();
  // Draws the sample of value AName on ACanvas (a square of side ARect's height - 2).
  virtual void DrawItemGen(TCanvas* ACanvas, const TCXRect& ARect, const String& AName) = 0;
  void FormButtonClick(int32_t AIndex, int32_t AIntValue);

protected:
  // Sizes FBitmap to the sample of a row of height AHeight and draws AName on it.
  void PaintSample(int32_t AHeight, const String& AName);
  TEnumCanvasInplaceForm* MakeButtonBar(const TCXRect& ARect);
  std::vector<String> FValues;
  Ref<IPropertyEditorInplace> FFormController;
};

class TBrushStylePropertyEditor : public TCanvasInplaceEnumerationPropertyEditor {
  KV_CLASS(TBrushStylePropertyEditor, TCanvasInplaceEnumerationPropertyEditor)
public:
  using TCanvasInplaceEnumerationPropertyEditor::TCanvasInplaceEnumerationPropertyEditor;
  void DrawItemGen(TCanvas* ACanvas, const TCXRect& ARect, const String& AName) override;
  static void DrawItem(TCanvas* ACanvas, const TCXRect& ARect, TBrushStyle AStyle);
};

class TPenStylePropertyEditor : public TCanvasInplaceEnumerationPropertyEditor {
  KV_CLASS(TPenStylePropertyEditor, TCanvasInplaceEnumerationPropertyEditor)
public:
  using TCanvasInplaceEnumerationPropertyEditor::TCanvasInplaceEnumerationPropertyEditor;
  void DrawItemGen(TCanvas* ACanvas, const TCXRect& ARect, const String& AName) override;
  static void DrawItem(TCanvas* ACanvas, const TCXRect& ARect, TPenStyle AStyle);
};

// A font row: the font dialog (fonts that exist only) on the first instance's
// font; the font the user accepts is copied into every instance's font (the
// dialog's own font is never stored).
class TFontPropertyEditor : public TClassPropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TFontPropertyEditor, TClassPropertyEditor, IPropertyEditorDialog)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
};

// The short-cuts of the short-cut list after "(None)", in list order.
std::vector<uint16_t> StandardShortCuts();

} // namespace Korvane
