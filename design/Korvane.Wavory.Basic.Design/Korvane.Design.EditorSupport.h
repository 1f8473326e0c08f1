// What the drawn value editors share: answering an interface held in a field,
// the first value and text of the shown objects, the in-place forms of a
// controller, and the drop-down entry's font, background and text.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include "Korvane.Design.Editors.h"
#include "Korvane.Design.Inplace.h"

namespace Korvane {
class TBitmap;
}

namespace Korvane::EditorSupport {

// Answers an interface held in a field (none while the field is empty).
template <class I> HRESULT AnswerField(const Ref<I>& AField, void** Obj) {
  if (!AField) {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  AField->_AddRef();
  *Obj = static_cast<I*>(AField.Get());
  return S_OK;
}

inline String FirstText(const std::vector<String>& ATexts) { return ATexts.empty() ? String() : ATexts.front(); }

inline TValue FirstValue(TSinglePropertyEditor* AEditor) {
  std::vector<TValue> values = AEditor->GetInstanceValues();
  return values.empty() ? TValue() : values.front();
}

// The forms a controller shows (none without a controller).
template <class F> std::vector<TInplaceFormInfo<F>> FormsOf(const Ref<IPropertyEditorInplace>& AController) {
  if (!AController) return {};
  auto c = AController.Query<IInplaceEditorFormController<F>>();
  return c ? c->GetInplaceForms() : std::vector<TInplaceFormInfo<F>>{};
}

// Activates the row of the controller's last strip and repaints its value.
template <class F> void RepaintLastRow(const Ref<IPropertyEditorInplace>& AController) {
  if (!AController) return;
  if (auto c = AController.Query<IInplaceEditorFormController<F>>())
    if (Ref<IMemberUIUpdate> row = c->GetUIUpdate()) {
      row->ActivateEditor();
      row->InvalidateValue(true);
    }
}

// The list font of an entry: bold for the property's default text.
Ref<TCXFont> ListFont(const Ref<IPaintObjects>& APaintObjects, bool AIsDefault);
// Raises ASize's height to AText's measured height (rounded) in AFont.
void GrowToText(TCXGraphics& AGraphics, const String& AText, const TCXFont& AFont, TCXSize& ASize);
void FillBackground(TCXGraphics& AGraphics, const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect);
void DrawListText(TCXGraphics& AGraphics, const String& AText, const TCXFont& AFont,
                  const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                  const TCXRect& ARect);

// A bitmap of AWidth x AHeight filled with AColor (caller frees it).
TBitmap* NewGlyph(int32_t AWidth, int32_t AHeight, TColor AColor);
// Sets the pixels (L, T), (L, B), (R, T) and (R, B) to AColor.
void SetCorners(TBitmap* ABitmap, int32_t L, int32_t T, int32_t R, int32_t B, TColor AColor);

} // namespace Korvane::EditorSupport
