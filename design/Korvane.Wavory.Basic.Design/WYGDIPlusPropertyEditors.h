// Editors that picture GDI+ drawing settings in the object inspector.
//
// TWYGPPropertyEditor edits an enumerated setting (hatch style, wrap mode,
// brush type, dash style, pen alignment, line join, linear-gradient mode).
// The row and every drop-down entry start with a preview of the value, X + 1,
// Y + 1, 2H - 4 by H - 2 (H the row's height), framed in 1-pixel black; the
// text starts 2H to the right. Drop-down entries are 16 high at least (or the
// measured text) and, when asked with width 0, twice as wide as high; the
// default value's name is drawn in the modified (bold) font. The in-place
// strip holds one flat button per value, in ordinal order: previews 32 pixels
// wide (16 for hatches), the property's default on a highlighted glyph two
// pixels larger with RGB(1,2,3) corners, the present value pressed. A click
// writes that value; a value written any other way presses its button in
// every open strip. Previews work from the ordinal the property's type
// information gives the name, and draw the package's bitmap resources
// "WYGDIPLUSEDITORTILE", "WYGDIPLUSEDITORTEXTURE", "WYGDIPLUSCUSTOMDASH",
// "WYGDIPLUSPENCENTER" and "WYGDIPLUSPENIN" (made by make_previews.py).
//
// TWYBasicPropertyEditor is the base of the dialog editors of list-like
// settings: it draws the row and drop-down entries the same way around the
// subclass's DrawPreview (which may clear the frame flag when it frames the
// picture itself); entries are 16 high at least and keep their width. The
// dialog is the subclass's Execute.
//
// Nothing here catches: a graphics failure while a preview is drawn goes to
// the inspector's drawing. Threads: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "Korvane.Design.PropertyEditors.h"

namespace Korvane {

class TEnumCanvasInplaceForm;

class TWYBasicPropertyEditor : public TSinglePropertyEditor, public IPropertyEditorListDraw,
                               public IPropertyEditorDraw, public IPropertyEditorDialog {
  KV_CLASS(TWYBasicPropertyEditor, TSinglePropertyEditor, IPropertyEditorListDraw, IPropertyEditorDraw,
           IPropertyEditorDialog)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override = 0;
  // Draws the picture of the value AText into ARect; clears ADrawBorder when it framed it itself.
  virtual void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) = 0;

  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;

protected:
  // Per shown object: the stored rule when it decides, else AIsEmpty of its
  // property object (nil for an empty value).
  std::vector<bool> DefaultsWhenEmpty(const TObjectList* AObjects, const std::function<bool(TObject*)>& AIsEmpty);
  // The property object of the first shown object (nil when there is none).
  TObject* FirstObject();
};

class TWYGPPropertyEditor : public TEnumPropertyEditor, public IPropertyEditorListDraw, public IPropertyEditorDraw {
  KV_CLASS_CUSTOM_IINTERFACE(TWYGPPropertyEditor, TEnumPropertyEditor, IPropertyEditorListDraw, IPropertyEditorDraw)
public:
  using TEnumPropertyEditor::TEnumPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TEnumPropertyEditor::_AddRef(); }
  int32_t _Release() override { return TEnumPropertyEditor::_Release(); }
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;

  virtual void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) = 0;
  // The width of one preview in the strip.
  virtual int32_t GetPreviewWidth() { return 32; }

  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override;
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
  // A strip button: writes the AIndex-th value.
  void FormButtonClick(int32_t AIndex, int32_t AIntValue);

protected:
  // The ordinal of value AName in the edited property's type (-1 for none).
  int64_t OrdinalOf(const String& AName);
  TEnumCanvasInplaceForm* MakeStrip();

  Ref<IPropertyEditorInplace> FFormController;
  std::vector<String> FValues;
};

class TWYHatchedPropertyEditor : public TWYGPPropertyEditor {
  KV_CLASS(TWYHatchedPropertyEditor, TWYGPPropertyEditor)
public:
  using TWYGPPropertyEditor::TWYGPPropertyEditor;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  int32_t GetPreviewWidth() override { return 16; }
};

// The other six differ only in their picture.
#define KV_WY_GP_EDITOR_(Name)                                                                                      \
  class Name : public TWYGPPropertyEditor {                                                                        \
    KV_CLASS(Name, TWYGPPropertyEditor)                                                                            \
  public:                                                                                                          \
    using TWYGPPropertyEditor::TWYGPPropertyEditor;                                                                \
    void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override; \
  };
KV_WY_GP_EDITOR_(TWYWrapModePropertyEditor)
KV_WY_GP_EDITOR_(TWYBrushTypePropertyEditor)
KV_WY_GP_EDITOR_(TWYDashStylePropertyEditor)
KV_WY_GP_EDITOR_(TWYPenAlignmentPropertyEditor)
KV_WY_GP_EDITOR_(TWYLineJoinPropertyEditor)
KV_WY_GP_EDITOR_(TWYLinearGradientPropertyEditor)
#undef KV_WY_GP_EDITOR_

// What the dialog previews draw when the graphics layer refuses the values:
// "Invalid Parameters" in red, 16-point "Microsoft Sans Serif", at (5, 2).
void PaintInvalidParameters(TCXGraphics& AGraphics);

// A preview picture of the design package ("WYGDIPLUSEDITORTILE", ...),
// decoded from its bitmap resource.
CXImage WYGDIPlusPreviewBitmap(const String& AName);

namespace WYGDIPlusPropertyEditors {
// Registers the seven enumeration editors for their types, in the order above.
void Register();
} // namespace WYGDIPlusPropertyEditors

} // namespace Korvane
