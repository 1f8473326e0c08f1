// A design package for the unload test: its Register procedure registers
// editors for its own type and class, an editor of its own for a member of
// any component, a component editor, a preview hint and category filters.
#include "Korvane.Design.h"
#include "System.UITypes.h"

using namespace Korvane;

namespace {

enum TPkgLevel : uint8_t { plLow, plHigh };

class TPkgComp : public TComponent {
  KV_CLASS(TPkgComp, TComponent)
public:
  using TComponent::TComponent;
  TPkgLevel FLevel = plLow;
  TColor FHue = 0;
};
KV_CLASS_IMPL(TPkgComp)
KV_PUBLISHED_TYPE(TPkgLevel) { Published.Names({"plLow", "plHigh"}); }
KV_PUBLISHED(TPkgComp) {
  Published.Property("Level", &TPkgComp::FLevel).Property("Hue", &TPkgComp::FHue).Alias<TColorAlias>();
}

class TPkgEditor : public TEnumPropertyEditor {
  KV_CLASS(TPkgEditor, TEnumPropertyEditor)
public:
  using TEnumPropertyEditor::TEnumPropertyEditor;
};
KV_CLASS_IMPL(TPkgEditor)

// Its own preview picture is 200 x 100 (red); TPkgSub has none of its own;
// TPkgTall's is upright, 50 x 100 (blue).
class TPkgSub : public TPkgComp {
  KV_CLASS(TPkgSub, TPkgComp)
public:
  using TPkgComp::TPkgComp;
};
KV_CLASS_IMPL(TPkgSub)
class TPkgTall : public TComponent {
  KV_CLASS(TPkgTall, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TPkgTall)

class TPkgComponentEditor : public TComponentEditor {
  KV_CLASS(TPkgComponentEditor, TComponentEditor)
public:
  using TComponentEditor::TComponentEditor;
};
KV_CLASS_IMPL(TPkgComponentEditor)

class TPkgPreviewHint : public TComponentPreviewHint {
  KV_CLASS(TPkgPreviewHint, TComponentPreviewHint)
public:
  using TComponentPreviewHint::TComponentPreviewHint;
};
KV_CLASS_IMPL(TPkgPreviewHint)

class TPackageMemberCategory : public TMemberCategory {
  KV_CLASS(TPackageMemberCategory, TMemberCategory)
};
KV_CLASS_IMPL(TPackageMemberCategory)

} // namespace

extern "C" void DesignTestPackage_Register() {
  RegisterPropertyEditor(TypeInfo<TPkgLevel>(), TPkgEditor::ClassInfo());
  RegisterPropertyEditor(TColorAlias::Info(), TPkgComp::ClassInfo(), "Hue", TPkgEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<int32_t>(), TComponent::ClassInfo(), "Count", TPkgEditor::ClassInfo());
  RegisterComponentEditor(TComponent::ClassInfo(), TPkgComponentEditor::ClassInfo());
  RegisterComponentPreviewHint(TComponent::ClassInfo(), TPkgPreviewHint::ClassInfo());
  RegisterPropertyInCategories({TPackageMemberCategory::ClassInfo()}, nullptr, "Level");
  RegisterPropertyInCategories({TVisualMemberCategory::ClassInfo()}, nullptr, TypeInfo<TPkgLevel>());
  RegisterPropertyInCategories({TVisualMemberCategory::ClassInfo()}, TPkgComp::ClassInfo(), "Count");
}

// The classes with preview pictures: 0 TPkgComp, 1 TPkgSub, 2 TPkgTall.
extern "C" TClass DesignTestPackage_PreviewClass(int AIndex) {
  const TClass classes[] = {TPkgComp::ClassInfo(), TPkgSub::ClassInfo(), TPkgTall::ClassInfo()};
  return classes[AIndex];
}

extern "C" TComponent* DesignTestPackage_MakeComponent() { return TPkgComp::Create(static_cast<TComponent*>(nullptr)); }
