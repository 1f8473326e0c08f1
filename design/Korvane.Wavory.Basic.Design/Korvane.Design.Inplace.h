// In-place editor forms: the small forms the object inspector shows inside
// a property row, and the controller through which an editor shows them.
//
// TInplaceForm wraps one form for the inspector and owns it (a form freed
// first, for example with its parent, is forgotten). GetHeight is the
// form's own height (0 without a form); UpdateRect places it at the
// rectangle's X, Y and width and keeps its height; UpdateColor sets a
// different colour and repaints. A click on the form calls its row's
// ActivateEditor, then InvalidateValue(true).
//
// TInplaceEditorFormController<T> (one GUID for every T) answers
// IPropertyEditorInplace for an editor: ShowInplace makes the form with the
// editor's function (from the row rectangle), wraps it, keeps the wrapper
// (in showing order) and the row's update as the current one, lets the
// editor load its value (the update function), parents the form, colours it
// with the list set's normal background, places it (rectangle's X, Y and
// width, the form's own height) and shows it. HideInplace lets go of that
// wrapper (a wrapper it does not hold changes nothing); the inspector's
// release then frees the form. GetInplaceForms answers the shown forms,
// oldest first; GetUIUpdate the row of the last ShowInplace, also after it
// is hidden.
//
// Threads: main thread only.
#pragma once

#include <algorithm>
#include <vector>

#include "Korvane.Design.Base.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TInplaceForm : public TInterfaced, public IInplaceForm {
  KV_CLASS(TInplaceForm, TInterfaced, IInplaceForm)
public:
  TInplaceForm(TForm* AForm, Ref<IMemberUIUpdate> AUIUpdate);
  ~TInplaceForm() override;
  int32_t GetHeight() override;
  void UpdateColor(TColor AColor) override;
  void UpdateRect(const TCXRect& ARect) override;
  TForm* GetForm() override { return FInplaceForm; }
  Ref<IMemberUIUpdate> GetUIUpdate() override { return FUIUpdate; }

private:
  void FormClick(TObject* ASender);
  void FormDestroy(TObject* ASender);
  TForm* FInplaceForm;
  Ref<IMemberUIUpdate> FUIUpdate;
  TNotifyEvent FPreviousOnDestroy;
};

template <class T> struct TInplaceFormInfo {
  T* Form = nullptr;
  Ref<IMemberUIUpdate> UIUpdate;
  static TInplaceFormInfo Create(T* AForm, const Ref<IMemberUIUpdate>& AUIUpdate) { return {AForm, AUIUpdate}; }
};

template <class T> struct IInplaceEditorFormController : IInterface {
  KV_GUID(IInplaceEditorFormController, "{737ED2EE-42E9-49CE-9472-9A428336815F}")
  virtual std::vector<TInplaceFormInfo<T>> GetInplaceForms() = 0;
  virtual Ref<IMemberUIUpdate> GetUIUpdate() = 0;
};

template <class T>
class TInplaceEditorFormController : public TInterfaced,
                                     public IPropertyEditorInplace,
                                     public IInplaceEditorFormController<T> {
  KV_CLASS_INLINE(TInplaceEditorFormController, TInterfaced, IPropertyEditorInplace, IInplaceEditorFormController<T>)
public:
  using TMakeFormInstance = TFunc<const TCXRect&, T*>;
  using TUpdateForm = TProc<T*>;
  TInplaceEditorFormController(TMakeFormInstance AOnMakeInstance, TUpdateForm AOnUpdateForm)
      : FOnMakeInstance(std::move(AOnMakeInstance)), FOnUpdateForm(std::move(AOnUpdateForm)) {}

  Ref<IInplaceForm> ShowInplace(TControl* AParent, const Ref<IPaintObjects>& APaintObjects, const TCXRect& ARect,
                                const Ref<IMemberUIUpdate>& AUIUpdate) override {
    T* form = FOnMakeInstance(ARect);
    Ref<IInplaceForm> wrapper(TInplaceForm::Create(form, AUIUpdate));
    FInplaceForms.push_back(wrapper);
    FUIUpdate = AUIUpdate;
    if (FOnUpdateForm) FOnUpdateForm(form);
    form->SetParent(dynamic_cast<TWinControl*>(AParent));
    if (APaintObjects)
      if (Ref<IItemObjectSet> list = APaintObjects->GetListSet())
        if (Ref<IPaintObjectSet> none = list->GetNone())
          // The control's colour (a colour form's own SetColor sets the value it edits).
          static_cast<TControl*>(form)->SetColor(none->GetBackgroundColor());
    wrapper->UpdateRect(ARect);
    form->Show();
    return wrapper;
  }
  void HideInplace(const Ref<IInplaceForm>& AForm) override {
    auto it = std::find_if(FInplaceForms.begin(), FInplaceForms.end(),
                           [&](const Ref<IInplaceForm>& f) { return f.Get() == AForm.Get(); });
    if (it != FInplaceForms.end()) FInplaceForms.erase(it);
  }
  std::vector<TInplaceFormInfo<T>> GetInplaceForms() override {
    std::vector<TInplaceFormInfo<T>> result;
    for (const Ref<IInplaceForm>& f : FInplaceForms)
      result.push_back(TInplaceFormInfo<T>::Create(static_cast<T*>(f->GetForm()), f->GetUIUpdate()));
    return result;
  }
  Ref<IMemberUIUpdate> GetUIUpdate() override { return FUIUpdate; }

private:
  TMakeFormInstance FOnMakeInstance;
  TUpdateForm FOnUpdateForm;
  std::vector<Ref<IInplaceForm>> FInplaceForms;
  Ref<IMemberUIUpdate> FUIUpdate;
};

} // namespace Korvane
