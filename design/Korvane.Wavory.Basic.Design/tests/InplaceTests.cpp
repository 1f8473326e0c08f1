// The in-place form controller with a test form, and the virtual member of
// the date and time part rows.
#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "Korvane.Design.Inplace.h"
#include "Vcl.Graphics.h"

namespace Korvane::DesignTest {
namespace {

// A form that sizes itself: 40 high.
class TTestInplaceForm : public TForm {
  KV_CLASS_INLINE(TTestInplaceForm, TForm)
public:
  explicit TTestInplaceForm(TComponent* AOwner = nullptr) : TForm(AOwner) {
    SetBorderStyle(bsNone);
    SetBounds(0, 0, 10, 40);
  }
  int32_t Value = 0;
};

class TLogUIUpdate : public TInterfacedObject, public IMemberUIUpdate {
  KV_CLASS_INLINE(TLogUIUpdate, TInterfacedObject, IMemberUIUpdate)
public:
  void ActivateEditor() override { Log.push_back("ActivateEditor"); }
  void InvalidateMember() override { Log.push_back("InvalidateMember"); }
  void InvalidateValue(bool AValue) override { Log.push_back(AValue ? "InvalidateValue(true)" : "InvalidateValue(false)"); }
  void InvalidateFull() override { Log.push_back("InvalidateFull"); }
  std::vector<String> Log;
};

using TController = TInplaceEditorFormController<TTestInplaceForm>;

TEST(InplaceFormController, ShowsPlacesListsAndHidesItsForms) {
  TOwnedObject<TForm> inspector(TForm::Create(static_cast<TComponent*>(nullptr)));
  int made = 0;
  Ref<TController> controller(TController::Create(
      TController::TMakeFormInstance([&](const TCXRect&) {
        ++made;
        return TTestInplaceForm::Create(static_cast<TComponent*>(nullptr));
      }),
      TController::TUpdateForm([](TTestInplaceForm* AForm) { AForm->Value = 7; })));
  Ref<IPropertyEditorInplace> inplace(static_cast<IPropertyEditorInplace*>(controller.Get()));
  Ref<IInplaceEditorFormController<TTestInplaceForm>> forms = inplace.Query<IInplaceEditorFormController<TTestInplaceForm>>();
  ASSERT_TRUE(forms);
  Ref<TLogUIUpdate> row1(TLogUIUpdate::Create()), row2(TLogUIUpdate::Create());
  Ref<IPaintObjects> paint = GetDesignPaintObjects();
  Ref<IInplaceForm> first = inplace->ShowInplace(inspector.get(), paint, TCXRect{5, 20, 150, 100},
                                                 Ref<IMemberUIUpdate>(row1.Get()));
  Ref<IInplaceForm> second = inplace->ShowInplace(inspector.get(), paint, TCXRect{5, 60, 120, 10},
                                                  Ref<IMemberUIUpdate>(row2.Get()));
  EXPECT_EQ(made, 2);
  // Two shows keep two forms, oldest first, each with its row.
  std::vector<TInplaceFormInfo<TTestInplaceForm>> shown = forms->GetInplaceForms();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Form, first->GetForm());
  EXPECT_EQ(shown[1].Form, second->GetForm());
  EXPECT_EQ(shown[0].UIUpdate.Get(), static_cast<IMemberUIUpdate*>(row1.Get()));
  EXPECT_EQ(forms->GetUIUpdate().Get(), static_cast<IMemberUIUpdate*>(row2.Get()));
  // Placed at the rectangle's X, Y and width with its own height, parented,
  // coloured as the list's normal items, shown, loaded by the editor.
  struct TCase {
    TTestInplaceForm* Form;
    int32_t Top, Width;
  };
  for (const TCase& c : {TCase{shown[0].Form, 20, 150}, TCase{shown[1].Form, 60, 120}}) {
    EXPECT_EQ(c.Form->Left(), 5);
    EXPECT_EQ(c.Form->Top(), c.Top);
    EXPECT_EQ(c.Form->Width(), c.Width);
    EXPECT_EQ(c.Form->Height(), 40);
    EXPECT_EQ(c.Form->Parent(), inspector.get());
    EXPECT_EQ(c.Form->Color(), clWindow);
    EXPECT_TRUE(c.Form->Visible());
    EXPECT_EQ(c.Form->Value, 7);
  }
  EXPECT_EQ(first->GetHeight(), 40);
  // A click activates the row's editor and repaints its value.
  shown[0].Form->OnClick(shown[0].Form);
  EXPECT_EQ(row1->Log, (std::vector<String>{"ActivateEditor", "InvalidateValue(true)"}));
  // Hiding one the controller does not hold changes nothing; hiding keeps the last row.
  Ref<IInplaceForm> stranger(TInplaceForm::Create(nullptr, nullptr));
  inplace->HideInplace(stranger);
  EXPECT_EQ(stranger->GetHeight(), 0);
  EXPECT_EQ(forms->GetInplaceForms().size(), 2u);
  inplace->HideInplace(first);
  ASSERT_EQ(forms->GetInplaceForms().size(), 1u);
  EXPECT_EQ(forms->GetInplaceForms()[0].Form, second->GetForm());
  inplace->HideInplace(second);
  EXPECT_TRUE(forms->GetInplaceForms().empty());
  EXPECT_EQ(forms->GetUIUpdate().Get(), static_cast<IMemberUIUpdate*>(row2.Get()));
  // The inspector's release frees the form; a form freed first is forgotten.
  second = nullptr;
  TForm* orphan = first->GetForm();
  FreeObject(orphan);
  EXPECT_EQ(first->GetForm(), nullptr);
  EXPECT_EQ(first->GetHeight(), 0);
  first = nullptr;
}

TEST(InplaceFormController, TheCardinalVirtualMemberIsPublishedWithoutAttributes) {
  Ref<IValueMemberInfo> m(TVirtualMemberInfo<uint32_t>::Create());
  EXPECT_EQ(m->GetVisibility(), mvPublished);
  EXPECT_EQ(m->GetTypeInfo()->GetHandle(), TypeInfo<uint32_t>());
  EXPECT_TRUE(m->GetCustomAttributes().empty());
  TCustomAttribute* a = nullptr;
  EXPECT_FALSE(m->GetCustomAttribute(TCustomAttribute::ClassInfo(), a));
  EXPECT_EQ(a, nullptr);
}

} // namespace
} // namespace Korvane::DesignTest
