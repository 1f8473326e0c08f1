// Property editors at the edges of what they edit: references of a narrower
// class.
#include "DesignTestSupport.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TEditorEdgeTest : public TMiniInspector {};

// A component that refers to a peer of the test's component class only.
class TDTPeerHolder : public TComponent {
  KV_CLASS_INLINE(TDTPeerHolder, TComponent)
public:
  using TComponent::TComponent;
  TDTComp* FPeer = nullptr;
};
KV_PUBLISHED(TDTPeerHolder) { Published.Property("Peer", &TDTPeerHolder::FPeer); }

TEST_F(TEditorEdgeTest, AComponentReferenceTakesOnlyComponentsOfItsClass) {
  TDTPeerHolder* holder = TDTPeerHolder::Create(FRoot);
  holder->SetName("Holder");
  TComponent* plain = TComponent::Create(FRoot);
  plain->SetName("Plain");
  Ref<IPropertyEditor> peer = CreateMemberEditor(TComponentPropertyEditor::ClassInfo(), holder, nullptr,
                                                 Ref<IDesigner>(FDesigner.Get()), nullptr, "Peer")
                                  .Query<IPropertyEditor>();
  ASSERT_TRUE(peer);
  // Holder and Plain are components of the diagram, but no TDTComp.
  EXPECT_EQ(peer.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"First", "Second"}));
  for (const char* name : {"Plain", "Holder"}) {
    SCOPED_TRACE(name);
    try {
      peer->SetStringValue(name);
      ADD_FAILURE() << "accepted";
    } catch (const EDesignPropertyError& e) {
      EXPECT_EQ(e.Message(), String("Component '") + name + "' is not a TDTComp");
    }
    EXPECT_EQ(holder->FPeer, nullptr);
    EXPECT_EQ(FRecorder->Modified, 0);
  }
  peer->SetStringValue("Second");
  EXPECT_EQ(holder->FPeer, FSecond);
  EXPECT_EQ(peer->GetDisplayValue(), "Second");
  peer->SetStringValue("(none)");
  EXPECT_EQ(holder->FPeer, nullptr);
}

} // namespace
