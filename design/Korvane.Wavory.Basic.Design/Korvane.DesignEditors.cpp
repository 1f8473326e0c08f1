/*
 * Lets a file-name property be picked in an open dialog whose filter and default extension come
 * from an attribute on the property, and registers the editors for such properties and for two
 * component classes.
 */
#include "Korvane.DesignEditors.h"

#include "Korvane.Controls.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

KV_CLASS_IMPL(TAttributedFileNameEdit)

TRecTuple<String, String> TAttributedFileNameEdit::GetFilterDefaultExt() {
  // With no member to edit, or a member without the attribute, both texts stay empty.
  Ref<IMemberInfo> member = GetFirstMember();
  if (auto* a = member ? member->GetAttribute<FileNameDesignAttribute>() : nullptr)
    return TRecTuple<String, String>::Create(a->Filter(), a->DefaultExt());
  return {};
}

void TAttributedFileNameEdit::Execute(const Ref<IInterface>&) {
  TOpenDialog dialog(nullptr);
  const TRecTuple<String, String> filter = GetFilterDefaultExt();
  dialog.SetFilter(filter.Item1);
  dialog.SetDefaultExt(filter.Item2);
  // A cancelled dialog writes nothing, so the property keeps its value.
  if (dialog.Execute()) SetStringValue(dialog.FileName());
}

KV_REGISTER(DesignEditors::Register)
void DesignEditors::Register() {
  RegisterPropertyEditor(TAttributedFileNameAlias::Info(), TAttributedFileNameEdit::ClassInfo());
  RegisterComponentEditor(TLockComponent::ClassInfo(), TComponentEditor::ClassInfo());
  RegisterComponentEditor(TKVCustomControl::ClassInfo(), TComponentEditor::ClassInfo());
}

} // namespace Korvane
