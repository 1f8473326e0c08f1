// The value-type rows, the hosted drop-down, the dialog buttons and the
// collection window in the IDE's main window, under xdotool's pointer and
// keys in a virtual X server, positions from the live rows, forms and lists:
// a component with a property of each type is added to the signal chain
// demo the way the toolbox adds one and is clicked on the canvas.
#include <QCalendarWidget>

#include <cmath>

#include "CollectionEditorFormUnit.h"
#include "Inspector.Nodes.h"
#include "InspectorInputSupport.h"
#include "Korvane.TypeInfo.h"
#include "Korvane.Design.PropertyEditors.h"
#include "Korvane.Design.TreeSelectDialog.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "MZHSVWheel.h"
#include "System.DateUtils.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

class TIVItem : public TCollectionItem {
  KV_CLASS(TIVItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TIVItem)
KV_PUBLISHED(TIVItem) { Published.Property("Value", &TIVItem::FValue).Default(0); }

class TIVFruitsCategory : public TClassCategory {
  KV_CLASS(TIVFruitsCategory, TClassCategory)
};
KV_CLASS_IMPL(TIVFruitsCategory)
KV_PUBLISHED(TIVFruitsCategory) { Published.Attr<NameAttribute>("Fruits"); }
class TIVToolsCategory : public TClassCategory {
  KV_CLASS(TIVToolsCategory, TClassCategory)
};
KV_CLASS_IMPL(TIVToolsCategory)
KV_PUBLISHED(TIVToolsCategory) { Published.Attr<NameAttribute>("Tools"); }
class TIVPartKey : public TObject {
  KV_CLASS(TIVPartKey, TObject)
};
KV_CLASS_IMPL(TIVPartKey)

// A property of each type the rows of these tests edit.
class TIVValues : public TComponent {
  KV_CLASS(TIVValues, TComponent)
public:
  explicit TIVValues(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FFont(TFont::Create()), FItems(TCollection::Create(TIVItem::ClassInfo())),
        FLines(TStringList::Create()) {}
  ~TIVValues() override {
    FreeObject(FFont);
    FreeObject(FItems);
    FreeObject(FLines);
  }
  Ref<ICategorizedValueList> Parts() {
    Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
    list->Add({"Apple", {TIVFruitsCategory::ClassInfo()}});
    list->Add({"Hammer", {TIVToolsCategory::ClassInfo()}});
    list->Add({"Pear", {TIVFruitsCategory::ClassInfo()}});
    list->Add({"Lone", {}});
    return list;
  }
  void Reset() { FColor = clRed; }
  TNotifyEvent FOnChange;
  TColor FColor = clRed;
  TCursor FCursor = crDefault;
  TFont* FFont;
  TDateTime FDay = 0;
  String FPart = "Lone";
  TCollection* FItems;
  TStrings* FLines;
};
KV_CLASS_IMPL(TIVValues)
KV_PUBLISHED(TIVValues) {
  Published.Property("Color", &TIVValues::FColor).Alias<TColorAlias>().Default(int32_t(clBlack))
      .Property("Cursor", &TIVValues::FCursor).Alias<TCursorAlias>().Default(TCursor(crDefault))
      .Property("Font", &TIVValues::FFont)
      .Property("Day", &TIVValues::FDay).Alias<TDateAlias>()
      .Property("Part", &TIVValues::FPart).Attr<DesignAssociationAttribute>(TIVPartKey::ClassInfo())
      .Property("Items", &TIVValues::FItems)
      .Property("Lines", &TIVValues::FLines)
      .Property("OnChange", &TIVValues::FOnChange)
      .Method("Reset", &TIVValues::Reset)
      .Method("Parts", &TIVValues::Parts).Attr<PropertyListDesignAssociationAttribute>(TIVPartKey::ClassInfo());
}

namespace {

class InspectorValueInput : public TInspectorInputFixture {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    TComponent* made = Form->EditorDesigner()->CreateComponent(GetClassTypeInfo(TIVValues::ClassInfo()), false);
    FValues = dynamic_cast<TIVValues*>(made);
    ASSERT_TRUE(FValues);
    Application->DrainMessages();
    ASSERT_NO_FATAL_FAILURE(ClickBox(FValues, "Color"));
  }
  // Activates the row and clicks its in-place toggle; answers the form it shows.
  template <class F> F* OpenForm(const String& AName) {
    [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue(AName)); }();
    Ref<IInspectorNode> row = Row(AName);
    auto* node = row ? dynamic_cast<TInspectorPropertyNode*>(row.Get()) : nullptr;
    EXPECT_TRUE(node) << AName;
    if (!node) return nullptr;
    const TCXRect toggle = node->InplaceToggleRect();
    Xdotool(MoveTo(Host()->ClientToScreen(
                TPoint{toggle.X + toggle.Width / 2, Host()->GetNodeTop(row) + toggle.Height / 2})) +
            " click 1");
    const bool shown = PumpUntil([node] {
      return node->InplaceForm() && node->InplaceForm()->GetForm() && node->InplaceForm()->GetForm()->Visible();
    });
    EXPECT_TRUE(shown) << AName << ": no in-place form";
    return shown ? dynamic_cast<F*>(node->InplaceForm()->GetForm()) : nullptr;
  }
  TIVValues* FValues = nullptr;
};

TEST_F(InspectorValueInput, TheEventsAndMethodsTabsListTheirMembers) {
  TTabControl* tabs = Inspector()->TabControl;
  ASSERT_EQ(tabs->Tabs()->Count(), 3);
  auto clickTab = [&](int32_t AIndex) {
    const TRect r = tabs->TabRect(AIndex);
    Xdotool(MoveTo(tabs->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Host()->ViewIndex() == AIndex; })) << "tab " << AIndex;
  };
  auto names = [&] {
    std::vector<String> shown;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) shown.push_back(row->GetName());
    return shown;
  };
  auto has = [](const std::vector<String>& ANames, const char* AName) {
    return std::find(ANames.begin(), ANames.end(), AName) != ANames.end();
  };
  ASSERT_NO_FATAL_FAILURE(clickTab(1));
  std::vector<String> events = names();
  EXPECT_TRUE(has(events, "OnChange"));
  EXPECT_FALSE(has(events, "Color"));
  EXPECT_FALSE(has(events, "Reset"));
  ASSERT_NO_FATAL_FAILURE(clickTab(2));
  std::vector<String> methods = names();
  EXPECT_TRUE(has(methods, "Reset"));
  EXPECT_FALSE(has(methods, "OnChange"));
  EXPECT_FALSE(has(methods, "Color"));
  ASSERT_NO_FATAL_FAILURE(clickTab(0));
  EXPECT_TRUE(Row("Color"));
}

} // namespace
} // namespace Korvane
