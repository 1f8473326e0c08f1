// A package for the registry's unload test: its Register procedure registers
// a hosted editor of its own for a class of its own and for a class the tests
// name, an editor that serves by attribute, and a debug-window factory.
#include "Korvane.Inplace.h"
#include "Korvane.PropertyAttributes.h"

using namespace Korvane;

namespace {

class TModuleComponent : public TComponent {
  KV_CLASS(TModuleComponent, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TModuleComponent)

class TModuleEditor : public THostedComponentEditor {
  KV_CLASS(TModuleEditor, THostedComponentEditor)
public:
  using THostedComponentEditor::THostedComponentEditor;
};
KV_CLASS_IMPL(TModuleEditor)

class TModuleAttributeEditor : public THostedComponentEditor {
  KV_CLASS(TModuleAttributeEditor, THostedComponentEditor)
public:
  using THostedComponentEditor::THostedComponentEditor;
};
KV_CLASS_IMPL(TModuleAttributeEditor)
KV_PUBLISHED(TModuleAttributeEditor) { Published.Attr<TGZCommonFilterHostedPreviewAttribute>(); }

class TModuleDebugWindow : public TDataDebugWindow {
  KV_CLASS(TModuleDebugWindow, TDataDebugWindow)
};
KV_CLASS_IMPL(TModuleDebugWindow)

} // namespace

extern "C" TClass InplaceTestModule_ComponentClass() { return TModuleComponent::ClassInfo(); }

// AHostClass: a class of the tests' own, which outlives the package.
extern "C" void InplaceTestModule_Register(TClass AHostClass, const TGUID* AStream) {
  RegisterHostedComponentEditor(TModuleComponent::ClassInfo(), THostedComponentEditor::ClassInfo());
  RegisterHostedComponentEditor({AHostClass, TModuleComponent::ClassInfo()}, THostedComponentEditor::ClassInfo());
  RegisterHostedComponentEditor(AHostClass, TModuleEditor::ClassInfo());
  RegisterHostedComponentEditor(TModuleAttributeEditor::ClassInfo());
  RegisterDataDebugWindow(*AStream, TModuleDebugWindow::ClassInfo());
}
