// The set-up the property editors' tests share: two components of class C,
// both selected in a designer whose recorder counts Modified, the editor the
// registry gives one of their members, and a scripted run of its dialog.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "Vcl.Forms.h"

namespace Korvane::DesignTest {

template <class C> class TTwoSelectedTest : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FFirst = C::Create(FRoot);
    FFirst->SetName("First");
    FSecond = C::Create(FRoot);
    FSecond->SetName("Second");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FDesigner->SetSelection({FFirst, FSecond});
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FDesigner = nullptr;
    FreeObject(FRoot);
  }
  // The editor of member AName the registry gives (of class AExpected, when named).
  Ref<IPropertyEditor> Row(const String& AName, TClass AExpected = nullptr) {
    Ref<IMemberInfo> member = TRttiObjectHelper::TypeInfo(FFirst)->GetProperty(AName);
    std::vector<TMemberEditorClass> classes;
    EXPECT_TRUE(GetMemberEditorClasses(member, FFirst, classes));
    if (classes.empty()) return nullptr;
    if (AExpected) {
      EXPECT_EQ(classes.back(), AExpected);
    }
    return CreateMemberEditor(classes.back(), nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  // Opens member AMember's dialog (of class F), runs AScript in it, then closes it with AResult.
  template <class F> void RunDialog(const String& AMember, std::function<void(F*)> AScript, TModalResult AResult) {
    WhenShown<F>([AScript, AResult](F* AForm) {
      AScript(AForm);
      AForm->SetModalResult(AResult);
    });
    Row(AMember).template Query<IPropertyEditorDialog>()->Execute(nullptr);
  }

  TComponent* FRoot = nullptr;
  C* FFirst = nullptr;
  C* FSecond = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

} // namespace Korvane::DesignTest
