// File-name properties with their dialog's filter and default extension, and
// the hosted-preview class mark, as the signal logger and the filters use them.
#include <gtest/gtest.h>

#include "Korvane.Json.h"
#include "Korvane.PropertyAttributes.h"
#include "Korvane.Serialization.h"

using namespace Korvane;

namespace {

// A logger-like component: a file name with the binary-file filter, and one without.
class TAttrLogger : public TComponent {
  KV_CLASS(TAttrLogger, TComponent)
public:
  using TComponent::TComponent;
  TAttributedFileName FFileName;
  TAttributedFileName FPlainName;
};
KV_CLASS_IMPL(TAttrLogger)
KV_PUBLISHED(TAttrLogger) {
  // Attr applies to the property named just before it, so the filter and the extension belong to
  // FileName, while PlainName stays without an attribute.
  Published.Property("FileName", &TAttrLogger::FFileName)
      .Attr<FileNameDesignAttribute>("Binary files (*.bin)|*.bin|All Files (*.*)|*.*", "bin")
      .Property("PlainName", &TAttrLogger::FPlainName);
}

class TAttrPreviewFilter : public TComponent {
  KV_CLASS(TAttrPreviewFilter, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TAttrPreviewFilter)
KV_PUBLISHED(TAttrPreviewFilter) { Published.Attr<TGZCommonFilterHostedPreviewAttribute>(); }

// Sets no mark of its own: a search of the class alone finds nothing, and one that includes
// ancestors finds the mark of TAttrPreviewFilter.
class TAttrDerivedFilter : public TAttrPreviewFilter {
  KV_CLASS(TAttrDerivedFilter, TAttrPreviewFilter)
public:
  using TAttrPreviewFilter::TAttrPreviewFilter;
};
KV_CLASS_IMPL(TAttrDerivedFilter)

// A more particular preview kind is still a hosted preview.
class TAttrSpecialPreviewAttribute : public TGZCommonFilterHostedPreviewAttribute {
  KV_CLASS(TAttrSpecialPreviewAttribute, TGZCommonFilterHostedPreviewAttribute)
};
KV_CLASS_IMPL(TAttrSpecialPreviewAttribute)

class TAttrSpecialFilter : public TComponent {
  KV_CLASS(TAttrSpecialFilter, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TAttrSpecialFilter)
KV_PUBLISHED(TAttrSpecialFilter) { Published.Attr<TAttrSpecialPreviewAttribute>(); }

} // namespace

TEST(PropertyAttributes, FileNamePropertiesGiveTheirDialogsFilterAndExtension) {
  struct TCase {
    // May be null, as in the last row, which expects the same empty pair as a property without the
    // attribute.
    const TPublishedProperty* Property;
    TFileNameFilterDefaultExt Expected;
  } cases[] = {
      {FindPublishedProperty(ClassOf<TAttrLogger>(), "FileName"),
       {"Binary files (*.bin)|*.bin|All Files (*.*)|*.*", "bin"}},
      {FindPublishedProperty(ClassOf<TAttrLogger>(), "PlainName"), {"", ""}},
      {nullptr, {"", ""}},
  };
  for (const TCase& c : cases) EXPECT_EQ(GetFileNameFilterDefaultExt(c.Property), c.Expected);
}

TEST(PropertyAttributes, AFileNameIsStoredAsItsText) {
  TAttrLogger* logger = TAttrLogger::Create(nullptr);
  logger->FFileName = "/data/run 1.bin";
  Ref<IJsonElement> doc = TJsonSerialize::ToJson(logger, {});
  // Each file name is written as a plain JSON string under the class name, the empty one included,
  // so the attribute leaves no trace in the document.
  EXPECT_EQ(doc->ToJson(false), R"({"TAttrLogger":{"FileName":"/data/run 1.bin","PlainName":""}})");
  TAttrLogger* copy = TAttrLogger::Create(nullptr);
  // The copy starts out fresh, so the name it holds afterwards can come from the document alone.
  TJsonSerialize::FromJson(doc.Get(), copy);
  EXPECT_EQ(copy->FFileName, "/data/run 1.bin");
  EXPECT_EQ(copy->FPlainName, "");
  // Both components were created without an owner, so the test has to free them itself.
  copy->Free();
  logger->Free();
}

TEST(PropertyAttributes, HostedPreviewMarksAreFoundOwnInheritedAndDerived) {
  const TClass attr = ClassOf<TGZCommonFilterHostedPreviewAttribute>();
  struct TCase {
    TClass Class;
    // Own is the answer expected when the last argument of HasClassAttribute is false, Inherited
    // the one when it is true.
    bool Own, Inherited;
  } cases[] = {{ClassOf<TAttrPreviewFilter>(), true, true},
               {ClassOf<TAttrDerivedFilter>(), false, true},
               {ClassOf<TAttrSpecialFilter>(), true, true},
               {ClassOf<TAttrLogger>(), false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class->ClassName());
    // The attribute asked for is the base mark, so TAttrSpecialFilter, which carries a class
    // derived from it, must match even without a search of ancestors.
    EXPECT_EQ(HasClassAttribute(c.Class, attr, false), c.Own);
    EXPECT_EQ(HasClassAttribute(c.Class, attr, true), c.Inherited);
  }
}
