// Marks on published properties and component classes that the design
// framework reads: file-name properties with the filter and default extension
// of their file dialog, and the class mark of filters that offer a hosted
// preview of their output, and the marks of hosted preview editors and their
// forms.
//
// File names: a published property of type TAttributedFileName holds a file
// name and is stored as the text it holds (the string type: JSON string,
// classic-stream string). Its editor's file dialog takes the filter (the
// platform's "Description|masks|Description|masks" text) and the default
// extension (without the point) from the FileNameDesignAttribute on the
// property itself; GetFileNameFilterDefaultExt answers them, or two empty
// texts for a property without one.
//
// Hosted previews: a component class carrying TGZCommonFilterHostedPreviewAttribute
// (own or inherited, or an attribute derived from it) offers the hosted
// preview whose editor is registered for that attribute class; a class that
// carries a SuppressAttribute naming the attribute class offers none.
//
// Preview editors: the preview editor base reads these on the editor's class
// (never the component's): InplacePreviewFormAttribute names the preview
// form class to make; PreviewSizeAttribute the window's first size; the first
// TBasicModeAttribute the design modes the preview exists in
// (DesignTimeOnlyAttribute: design and debug; DebugTimeOnlyAttribute: debug;
// AnyRuntimeTimeOnlyAttribute: debug and execute; none or another kind: all).
// TRZInplaceNonMovableAttribute on a control class inside a preview form: a
// press on that control, or on any control inside it, never drags the box.
// PropertyNameMapAttribute on a component's published property: a hosted
// control preview copies the value into the control's property of that name
// instead of the one of the property's own name.
#pragma once

#include "System.Published.h"

namespace Korvane {

// A file name, as a property type the editors tell apart: a property
// publishes it with .Alias<TAttributedFileNameAlias>().
using TAttributedFileName = String;
KV_TYPE_ALIAS(TAttributedFileName)

// The filter and default extension of a file-name property's dialog.
class FileNameDesignAttribute : public TCustomAttribute {
  KV_CLASS(FileNameDesignAttribute, TCustomAttribute)
public:
  FileNameDesignAttribute(String AFilter, String ADefaultExt)
      : FFilter(std::move(AFilter)), FDefaultExt(std::move(ADefaultExt)) {}
  const String& Filter() const noexcept { return FFilter; }
  const String& DefaultExt() const noexcept { return FDefaultExt; }

private:
  String FFilter;
  String FDefaultExt;
};

struct TFileNameFilterDefaultExt {
  String Filter;
  String DefaultExt;
  bool operator==(const TFileNameFilterDefaultExt&) const = default;
};

// The property's FileNameDesignAttribute texts; two empty texts without one
// (or for no property).
TFileNameFilterDefaultExt GetFileNameFilterDefaultExt(const TPublishedProperty* AProperty);

// A filter component class whose output the IDE may show in a hosted preview.
class TGZCommonFilterHostedPreviewAttribute : public TCustomAttribute {
  KV_CLASS(TGZCommonFilterHostedPreviewAttribute, TCustomAttribute)
};

// The preview form class a hosted preview editor makes.
class InplacePreviewFormAttribute : public TCustomAttribute {
  KV_CLASS(InplacePreviewFormAttribute, TCustomAttribute)
public:
  explicit InplacePreviewFormAttribute(TClass AFormClass) : FFormClass(AFormClass) {}
  TClass FormClass() const noexcept { return FFormClass; }

private:
  TClass FFormClass;
};

// The first size of a hosted preview editor's window.
class PreviewSizeAttribute : public TCustomAttribute {
  KV_CLASS(PreviewSizeAttribute, TCustomAttribute)
public:
  PreviewSizeAttribute(int32_t AWidth, int32_t AHeight) : FWidth(AWidth), FHeight(AHeight) {}
  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }

private:
  int32_t FWidth;
  int32_t FHeight;
};

// The design modes a hosted preview exists in (the kinds below).
class TBasicModeAttribute : public TCustomAttribute {
  KV_CLASS(TBasicModeAttribute, TCustomAttribute)
};
class DesignTimeOnlyAttribute : public TBasicModeAttribute {
  KV_CLASS(DesignTimeOnlyAttribute, TBasicModeAttribute)
};
class DebugTimeOnlyAttribute : public TBasicModeAttribute {
  KV_CLASS(DebugTimeOnlyAttribute, TBasicModeAttribute)
};
class AnyRuntimeTimeOnlyAttribute : public TBasicModeAttribute {
  KV_CLASS(AnyRuntimeTimeOnlyAttribute, TBasicModeAttribute)
};

// A control of a preview form that a press never drags the box by.
class TRZInplaceNonMovableAttribute : public TCustomAttribute {
  KV_CLASS(TRZInplaceNonMovableAttribute, TCustomAttribute)
};

// The name of the hosted control's property a component property is copied into.
class PropertyNameMapAttribute : public TCustomAttribute {
  KV_CLASS(PropertyNameMapAttribute, TCustomAttribute)
public:
  explicit PropertyNameMapAttribute(String AName) : FName(std::move(AName)) {}
  const String& Name() const noexcept { return FName; }

private:
  String FName;
};

} // namespace Korvane
