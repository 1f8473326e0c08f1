// What the drawn value editors share: answering an interface held in a field,
// the first value and text of the shown objects, the in-place forms of a
// controller, the drop-down entry's font, background and text, and what the
// dialog editors share: the one process-wide form of a kind, the property
// object cast, the row text of a list, the number of a cell's text and the
// pictures of the dialogs' flat buttons.
//
// Threads: main thread only.
#pragma once

#include <utility>
#include <vector>

#include "Korvane.Design.Editors.h"
#include "Korvane.Design.Inplace.h"
#include "System.SysUtils.h"

namespace Korvane {
class TBitmap;
class TComponent;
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
// A flat button's 16 x 16 picture drawn from rows of keys: "k" black, "G"
// green, "B" blue, "W" white, anything else the colour key clFuchsia (the
// bottom-left pixel, which the button leaves out). A flat button without a
// picture or a caption draws nothing until the pointer is over it.
void DrawGlyphRows(TBitmap* ABitmap, const char* const (&ARows)[16]);
// The rows of a cross (clear, delete).
extern const char* const CrossGlyphRows[16];

// The one dialog form of kind F a unit keeps: made on first use, owned by
// the owner Get names (the application object), freed with the unit (package
// unload). The form's OnDestroy calls Forget, so a form its owner freed first
// is not freed again.
template <class F> class TSharedForm {
public:
  TSharedForm() = default;
  TSharedForm(const TSharedForm&) = delete;
  TSharedForm& operator=(const TSharedForm&) = delete;
  ~TSharedForm() {
    if (F* form = std::exchange(FForm, nullptr)) FreeObject(form);
  }
  F* Get(TComponent* AOwner) {
    if (!FForm) FForm = F::Create(AOwner);
    return FForm;
  }
  void Forget(const F* AForm) {
    if (FForm == AForm) FForm = nullptr;
  }

private:
  F* FForm = nullptr;
};

// The property object as T: nil stays nil, another class is an invalid cast.
template <class T> T* ObjectAs(TObject* AObject) {
  if (!AObject) return nullptr;
  auto* t = dynamic_cast<T*>(AObject);
  if (!t) throw EInvalidCast();
  return t;
}

// Whether the object is no list of class T or one without entries.
template <class T> bool ListEmpty(TObject* AObject) {
  auto* list = dynamic_cast<T*>(AObject);
  return !list || list->IsEmpty();
}

// The row text of each value of a list of class T: its number of entries.
template <class T> std::vector<String> CountTexts(const std::vector<TValue>& AValues) {
  std::vector<String> texts;
  for (const TValue& v : AValues) {
    T* list = ObjectAs<T>(v.IsEmpty() ? nullptr : v.AsObject());
    texts.push_back(IntToStr(list ? list->Count() : 0));
  }
  return texts;
}

// The single-precision number of a text (blanks around it ignored), AOtherwise
// when it is none or reads as infinite or not a number ("INF", "NAN"); a number
// beyond the single range is the largest single of its sign.
float NumberOr(const String& AText, float AOtherwise);

} // namespace Korvane::EditorSupport
