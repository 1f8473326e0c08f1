// Class and component registration: categories, hooks, procedures, reports
// about nested components, persistent-collection categories, and a package's
// registrations withdrawn at unload.
#include <gtest/gtest.h>

#include <filesystem>

#include "Canvexa.h"
#include "Korvane.Design.Components.h"
#include "System.Modules.h"
#include "System.SysUtils.h"
#include "PackageTestSupport.h"

namespace Korvane::Testing {
namespace {

// Has no NameAttribute, so its caption comes from the class name without the leading T and the
// ToolbarCategory ending: the tests look for it as "RegTest".
class TRegTestToolbarCategory : public TClassCategory {
  KV_CLASS(TRegTestToolbarCategory, TClassCategory)
};
KV_CLASS_IMPL(TRegTestToolbarCategory)

class TRegTestSubToolbarCategory : public TRegTestToolbarCategory {
  // Deriving from another category is what makes this a sub-category; it is listed under "RegTest"
  // and not among the top ones.
  KV_CLASS(TRegTestSubToolbarCategory, TRegTestToolbarCategory)
};
KV_CLASS_IMPL(TRegTestSubToolbarCategory)

class TRegTestComp : public TLockComponent {
  KV_CLASS(TRegTestComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TRegTestComp)
KV_PUBLISHED(TRegTestComp) { Published.Attr<CategoryAttribute>(TRegTestToolbarCategory::ClassInfo()); }

// Inherits its category; a sub-category of its own.
class TRegTestSubComp : public TRegTestComp {
  KV_CLASS(TRegTestSubComp, TRegTestComp)
public:
  using TRegTestComp::TRegTestComp;
};
KV_CLASS_IMPL(TRegTestSubComp)
KV_PUBLISHED(TRegTestSubComp) { Published.Attr<CategoryAttribute>(TRegTestSubToolbarCategory::ClassInfo()); }

// Has no published section, so it takes the category of TRegTestComp and counts with it on the
// "RegTest" page.
class TRegTestInherited : public TRegTestComp {
  KV_CLASS(TRegTestInherited, TRegTestComp)
public:
  using TRegTestComp::TRegTestComp;
};
KV_CLASS_IMPL(TRegTestInherited)

class TRegTestCode : public TLockComponent {
  // The CodeComponent mark sends this class to the no-icon hook instead of a page and keeps it out
  // of GetRegisteredComponents, though FindClass still finds it.
  KV_CLASS(TRegTestCode, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TRegTestCode)
KV_PUBLISHED(TRegTestCode) { Published.Attr<CodeComponent>(); }

// Has neither a category nor the code mark, so it is reported on the page "Unknown".
class TRegTestPlain : public TLockComponent {
  KV_CLASS(TRegTestPlain, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TRegTestPlain)

// Captions given by name; the sub-category derives from its parent.
class TRegNamedToolbarCategory : public TClassCategory {
  KV_CLASS(TRegNamedToolbarCategory, TClassCategory)
};
KV_CLASS_IMPL(TRegNamedToolbarCategory)
KV_PUBLISHED(TRegNamedToolbarCategory) { Published.Attr<NameAttribute>("Named Top"); }

class TRegNamedSubToolbarCategory : public TRegNamedToolbarCategory {
  KV_CLASS(TRegNamedSubToolbarCategory, TRegNamedToolbarCategory)
};
KV_CLASS_IMPL(TRegNamedSubToolbarCategory)
KV_PUBLISHED(TRegNamedSubToolbarCategory) {
  // The name replaces the caption the class name would give. The alternate category is a second
  // place to be listed and does not change the parent, which still follows from the base class.
  Published.Attr<NameAttribute>("Data Sources")
      .Attr<AlternateCategoryAttribute>(TRegTestToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TRegTestToolbarCategory::ClassInfo());
}

class TRegNamedComp : public TLockComponent {
  KV_CLASS(TRegNamedComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TRegNamedComp)
KV_PUBLISHED(TRegNamedComp) { Published.Attr<CategoryAttribute>(TRegNamedSubToolbarCategory::ClassInfo()); }

std::vector<String> Names(const std::vector<Ref<IClassCategory>>& ACategories) {
  std::vector<String> res;
  for (const auto& c : ACategories) res.push_back(c->GetName());
  return res;
}

bool Has(const std::vector<TClass>& AList, TClass AClass) {
  return std::find(AList.begin(), AList.end(), AClass) != AList.end();
}

TEST(Registration, ComponentsCategoriesHooksAndProceduresInOrder) {
  std::vector<String> log;
  // Both procedures write to the local log by reference, so they have to be removed before the
  // test returns, or a later registration would call into a dead frame.
  TComponentRegistrationProc proc = [&](TClass C) { log.push_back("proc " + C->ClassName()); };
  TComponentRegistrationProc notify = [&](TClass C) { log.push_back("notify " + C->ClassName()); };
  AddComponentRegistrationProcedure(proc);
  RegisterComponentRegisteredNotify(notify);
  {
    // The hooks hold for this block alone; leaving it puts the former ones back, which the empty
    // log further down confirms.
    TComponentRegistrationHooksScope outer(
        {[&](const String& APage, const std::vector<TClass>& AClasses) {
           log.push_back("page " + APage + " " + IntToStr(static_cast<int32_t>(AClasses.size())));
         },
         [&](const std::vector<TClass>& AClasses) { log.push_back("noicon " + AClasses.front()->ClassName()); }});
    RegisterComponents({TRegTestComp::ClassInfo(), TRegTestInherited::ClassInfo(), TRegTestCode::ClassInfo(),
                        TRegTestSubComp::ClassInfo(), TRegTestPlain::ClassInfo()});
  }
  // Each class runs through the procedure and then the notification, in the order given. Only
  // after all five do the page hooks follow, one call per category: "RegTest" gets 2 (TRegTestComp
  // and TRegTestInherited), "RegTestSub" 1 and "Unknown" 1. The code component comes last, through
  // the no-icon hook.
  EXPECT_EQ(log, (std::vector<String>{"proc TRegTestComp", "notify TRegTestComp", "proc TRegTestInherited",
                                      "notify TRegTestInherited", "proc TRegTestCode", "notify TRegTestCode",
                                      "proc TRegTestSubComp", "notify TRegTestSubComp", "proc TRegTestPlain",
                                      "notify TRegTestPlain", "page RegTest 2", "page RegTestSub 1",
                                      "page Unknown 1", "noicon TRegTestCode"}));
  RemoveComponentRegistrationProcedure(proc);
  UnregisterComponentRegisteredNotify(notify);
  log.clear();
  RegisterComponents({TRegTestPlain::ClassInfo()});
  EXPECT_TRUE(log.empty()); // hooks restored, procedures gone

  // The lookup by name ignores case.
  EXPECT_EQ(FindClass("tregtestcode"), TRegTestCode::ClassInfo());
  // Just the classes of this very category are returned; TRegTestSubComp, which sits in the
  // sub-category, is left out.
  EXPECT_EQ(GetComponents(TRegTestToolbarCategory::ClassInfo()),
            (std::vector<TClass>{TRegTestComp::ClassInfo(), TRegTestInherited::ClassInfo()}));
  EXPECT_FALSE(Has(GetRegisteredComponents(), TRegTestCode::ClassInfo()));
  const std::vector<String> top = Names(GetRegisteredComponentCategories());
  // Searched for rather than compared as a whole list, because registrations of other tests in the
  // same process may add categories.
  EXPECT_NE(std::find(top.begin(), top.end(), "RegTest"), top.end());
  EXPECT_EQ(std::find(top.begin(), top.end(), "RegTestSub"), top.end());
  EXPECT_EQ(Names(GetSubCategories(TRegTestToolbarCategory::ClassInfo())), std::vector<String>{"RegTestSub"});
}

TEST(Registration, HooksNestAndRestoreInAnyOrder) {
  std::vector<String> log;
  auto hook = [&](const char* AName) {
    // The page hook stays null, so these hooks hear of no-icon classes alone. AName is captured by
    // value because the parameter ends with the call; the literal it points to lives on.
    return TComponentRegistrationHooks{nullptr, [&log, AName](const std::vector<TClass>&) { log.push_back(AName); }};
  };
  const uint64_t a = InstallComponentRegistrationHooks(hook("a"));
  const uint64_t b = InstallComponentRegistrationHooks(hook("b"));
  RegisterNoIcon({TRegTestPlain::ClassInfo()});
  // The hooks of b were installed last and are in force, so the first call logs "b". Taking a out
  // from beneath them changes nothing for the second call, which logs "b" again. Once b is
  // restored too, the third call must not fall back to a, so the log ends at two entries.
  RestoreComponentRegistrationHooks(a); // the outer one goes first
  RegisterNoIcon({TRegTestPlain::ClassInfo()});
  RestoreComponentRegistrationHooks(b);
  RegisterNoIcon({TRegTestPlain::ClassInfo()});
  EXPECT_EQ(log, (std::vector<String>{"b", "b"}));
}

class TRegTestNotifier : public TInterfacedObject, public IPersistentCollectionNotifier {
  KV_CLASS_INLINE(TRegTestNotifier, TInterfacedObject, IPersistentCollectionNotifier)
public:
  std::vector<String> Log;
  void NestedComponentRegistered(TComponent* C) override { Log.push_back("nested " + C->Name()); }
  void ComponentOwnerChanged(TComponent* C) override { Log.push_back("owner " + C->Name()); }
  void ComponentIndexChanged(TComponent* C) override { Log.push_back("index " + C->Name()); }
  // The collection reports are of no interest here; the empty bodies just complete the interface.
  void PersistentCollectionItemAdded(TPersistentCollection*, TLockPersistent*) override {}
  void PersistentCollectionItemRemoved(TPersistentCollection*, TLockPersistent*) override {}
  void PersistentCollectionOrderChanged(TPersistentCollection*, TLockPersistent*, TLockPersistent*) override {}
  void PersistentCollectionItemMoved(TPersistentCollection*, TLockPersistent*, int32_t, int32_t) override {}
};

TEST(Registration, NestedComponentReportsReachTheNotifiers) {
  Ref<TRegTestNotifier> notifier(TRegTestNotifier::Create());
  RegisterPersistentCollectionNotifier(notifier);
  TRegTestPlain* c = TRegTestPlain::Create(nullptr);
  // The notifier logs the name, so it has to be set before the first report.
  c->SetName("X");
  RegisterNestedComponent(c);
  ComponentOwnerChanged(c);
  ComponentIndexChanged(c);
  UnregisterPersistentCollectionNotifier(notifier);
  // Sent after the notifier has left, so the expected log holds one "index X" and not two.
  ComponentIndexChanged(c);
  EXPECT_EQ(notifier->Log, (std::vector<String>{"nested X", "owner X", "index X"}));
  c->Free();
}

TEST(Registration, ClassGroupsAreRecorded) {
  StartClassGroup(TRegTestComp::ClassInfo());
  // TRegTestPlain does not derive from TRegTestComp; this call alone puts it into that group.
  GroupDescendentsWith(TRegTestPlain::ClassInfo(), TRegTestComp::ClassInfo());
  // Activating a group returns the one active before. It is kept and activated again below, so
  // that later tests find the state unchanged, and that second call must in turn return
  // TRegTestComp.
  const TClass before = ActivateClassGroup(TRegTestComp::ClassInfo());
  EXPECT_EQ(ActiveClassGroup(), TRegTestComp::ClassInfo());
  EXPECT_EQ(ClassGroupOf(TRegTestPlain::ClassInfo()), TRegTestComp::ClassInfo());
  EXPECT_EQ(ActivateClassGroup(before), TRegTestComp::ClassInfo());
  TClassManagement::RegisterClasses({TRegTestSubComp::ClassInfo()});
  EXPECT_EQ(TClassManagement::FindClass("TRegTestSubComp"), TRegTestSubComp::ClassInfo());
}

// Persistent collections and their item classes: a derived collection takes
// the item types of its ancestors too.
class TPcTestItems : public TPersistentCollection {
  KV_CLASS(TPcTestItems, TPersistentCollection)
};
KV_CLASS_IMPL(TPcTestItems)
class TPcTestDerivedItems : public TPcTestItems {
  // Takes the items of TPcTestItems as well as those that name this class; the reverse does not
  // hold.
  KV_CLASS(TPcTestDerivedItems, TPcTestItems)
};
KV_CLASS_IMPL(TPcTestDerivedItems)
class TPcTestOtherItems : public TPersistentCollection {
  KV_CLASS(TPcTestOtherItems, TPersistentCollection)
};
KV_CLASS_IMPL(TPcTestOtherItems)

class TPcValuesCategory : public TClassCategory {
  KV_CLASS(TPcValuesCategory, TClassCategory)
};
KV_CLASS_IMPL(TPcValuesCategory)
class TPcInterpolationsCategory : public TPcValuesCategory {
  // Derives from the values category, so it appears inside the braces of "PcValues" in the tree
  // texts below.
  KV_CLASS(TPcInterpolationsCategory, TPcValuesCategory)
};
KV_CLASS_IMPL(TPcInterpolationsCategory)
class TPcMoreCategory : public TClassCategory {
  KV_CLASS(TPcMoreCategory, TClassCategory)
};
KV_CLASS_IMPL(TPcMoreCategory)

// The base names the collection; its descendants inherit that.
class TPcBaseItem : public TLockPersistent {
  KV_CLASS(TPcBaseItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
KV_CLASS_IMPL(TPcBaseItem)
KV_PUBLISHED(TPcBaseItem) { Published.Attr<PersistentCollectionAttribute>(TPcTestItems::ClassInfo()); }

// Declares an item class with the constructors of its parent and its class information. Published
// attributes are left to a KV_PUBLISHED block after the macro; a class without one has just what
// it inherits, such as the collection named by TPcBaseItem.
#define KV_PC_ITEM(Name, Parent)                                                                                     \
  class Name : public Parent {                                                                                       \
    KV_CLASS(Name, Parent)                                                                                           \
  public:                                                                                                            \
    using Parent::Parent;                                                                                            \
  };                                                                                                                 \
  KV_CLASS_IMPL(Name)

KV_PC_ITEM(TPcValueItem, TPcBaseItem)
KV_PUBLISHED(TPcValueItem) {
  Published.Attr<NameAttribute>("Value").Attr<CategoryAttribute>(TPcValuesCategory::ClassInfo());
}
KV_PC_ITEM(TPcLinearItem, TPcBaseItem)
KV_PUBLISHED(TPcLinearItem) {
  Published.Attr<NameAttribute>("Linear").Attr<CategoryAttribute>(TPcInterpolationsCategory::ClassInfo());
}
// Without a name its caption falls back to the class name, and without a category it lands under
// the empty caption. TPcUnregisteredItem below is left out of the registration on purpose, to test
// the type check by itself.
KV_PC_ITEM(TPcPlainItem, TPcBaseItem)
KV_PC_ITEM(TPcUnregisteredItem, TPcBaseItem)
KV_PC_ITEM(TPcDerivedOnlyItem, TLockPersistent)
KV_PUBLISHED(TPcDerivedOnlyItem) {
  Published.Attr<PersistentCollectionAttribute>(TPcTestDerivedItems::ClassInfo())
      .Attr<CategoryAttribute>(TPcMoreCategory::ClassInfo());
}
// Shares the category of TPcValueItem but names another collection, so a "PcValues" entry must
// list different classes depending on the collection asked for.
KV_PC_ITEM(TPcOtherItem, TLockPersistent)
KV_PUBLISHED(TPcOtherItem) {
  Published.Attr<PersistentCollectionAttribute>(TPcTestOtherItems::ClassInfo())
      .Attr<CategoryAttribute>(TPcValuesCategory::ClassInfo());
}

// A category tree as text: "Caption[Class=caption,...]{sub-categories}".
String Tree(const std::vector<Ref<IClassCategory>>& ACategories) {
  String text;
  for (const Ref<IClassCategory>& category : ACategories) {
    EXPECT_EQ(category->GetImage(), nullptr);
    text += category->GetName() + "[";
    // No collection is passed here, so the category object itself has to remember which one it was
    // obtained for.
    for (const Ref<IPersistentCollectionClassEntry>& entry : GetPersistentCollectionCategoriesClasses(category)) {
      EXPECT_EQ(entry->GetImage(), nullptr);
      text += entry->GetClass()->ClassName() + "=" + entry->GetCaption() + ",";
    }
    // Recurses into the sub-categories. A category without any yields an empty list, hence an
    // empty text and "{}", which ends the recursion.
    text += "]{" + Tree(GetPersistentCollectionSubCategories(category)) + "}";
  }
  return text;
}

TEST(Registration, PersistentCollectionCategoriesFollowTheItemClasses) {
  // The order matters for the expected texts. TPcLinearItem comes first and its category lies
  // under "PcValues", so "PcValues" leads although TPcValueItem is registered after it; the empty
  // caption follows with TPcPlainItem, and "PcMore" with TPcDerivedOnlyItem.
  RegisterCollectionItemClasses({TPcLinearItem::ClassInfo(), TPcValueItem::ClassInfo(), TPcPlainItem::ClassInfo(),
                                 TPcDerivedOnlyItem::ClassInfo(), TPcOtherItem::ClassInfo()});
  RegisterCollectionItemClasses({TPcValueItem::ClassInfo()}); // again: keeps its place

  const struct {
    TClass Collection;
    String Tree;
  } cases[] = {
      // Categories in the order of their first item class; an item without a
      // category sits in the one with an empty caption.
      {TPcTestItems::ClassInfo(),
       "PcValues[TPcValueItem=Value,]{PcInterpolations[TPcLinearItem=Linear,]{}}[TPcPlainItem=TPcPlainItem,]{}"},
      {TPcTestDerivedItems::ClassInfo(), "PcValues[TPcValueItem=Value,]{PcInterpolations[TPcLinearItem=Linear,]{}}"
                                         "[TPcPlainItem=TPcPlainItem,]{}PcMore[TPcDerivedOnlyItem=TPcDerivedOnlyItem,]{}"},
      {TPcTestOtherItems::ClassInfo(), "PcValues[TPcOtherItem=TPcOtherItem,]{}"},
      {TPersistentCollection::ClassInfo(), ""}, // an ancestor takes no item type of its descendants
      {nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Tree(GetRegisteredPersistentCollectionTypes(c.Collection)), c.Tree)
        << (c.Collection ? c.Collection->ClassName() : String("nil"));

  // The check goes by the attribute and not by registration: this class was not registered, but
  // inherits TPcTestItems from its base, and the derived collection accepts that. The next line is
  // the opposite direction, where a base collection refuses an item made for its descendant.
  EXPECT_TRUE(IsPersistentCollectionItemType(TPcUnregisteredItem::ClassInfo(), TPcTestDerivedItems::ClassInfo()));
  EXPECT_FALSE(IsPersistentCollectionItemType(TPcDerivedOnlyItem::ClassInfo(), TPcTestItems::ClassInfo()));
  // Toolbox categories are not walked as persistent-collection ones.
  for (const Ref<IClassCategory>& category : GetRegisteredComponentCategories()) {
    EXPECT_TRUE(GetPersistentCollectionCategoriesClasses(category).empty());
    EXPECT_TRUE(GetPersistentCollectionSubCategories(category).empty());
  }
  // A null category is answered with an empty list.
  EXPECT_TRUE(GetPersistentCollectionCategoriesClasses(nullptr).empty());
}

TEST(Registration, PackageRegistrationsVanishWhenItIsUnloaded) {
  const String path = TestPackagePath("RuntimeTestRegistration.so");
  std::vector<String> log;
  // Installed before the package is loaded, so that the package's hooks go on top of these and
  // must give way to them again at unload.
  TComponentRegistrationHooksScope own({nullptr, [&](const std::vector<TClass>&) { log.push_back("own"); }});
  // Loaded, unloaded and loaded again: the second load registers as the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    log.clear();
    // Earlier tests may have left registrations behind, so the counts are taken afresh in each
    // round and compared by difference.
    const size_t before = GetRegisteredComponents().size();
    const size_t itemsBefore = GetRegisteredCollectionItemClasses().size();
    HMODULE h = LoadPackage(path);
    // The package registers its classes when this exported function is called. Both addresses
    // point into the package, so neither may be used after UnloadPackage.
    reinterpret_cast<void (*)()>(GetProcAddress(h, "RuntimeTestRegistration_Register"))();
    auto count = reinterpret_cast<int (*)()>(GetProcAddress(h, "RuntimeTestRegistration_Count"));
    EXPECT_EQ(count(), 2); // its procedure, then its hook
    ASSERT_NE(GetClass("TModuleRegComp"), nullptr);
    EXPECT_EQ(GetRegisteredComponents().size(), before + 1);
    EXPECT_EQ(GetRegisteredCollectionItemClasses().size(), itemsBefore + 1);
    const std::vector<String> top = Names(GetRegisteredComponentCategories());
    EXPECT_NE(std::find(top.begin(), top.end(), "Module"), top.end());
    // Its item class is offered for the runtime's persistent collections.
    EXPECT_EQ(Names(GetRegisteredPersistentCollectionTypes(TPersistentCollection::ClassInfo())),
              std::vector<String>{"Module"});
    // The no-icon call has to reach the package's hook and not the one of this test, which leaves
    // the log empty.
    RegisterNoIcon({TRegTestPlain::ClassInfo()});
    EXPECT_TRUE(log.empty()); // the package's hooks are in force

    UnloadPackage(h);
    // If the library stayed mapped, the second round would not be a real load and would prove
    // nothing.
    EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
    EXPECT_EQ(GetClass("TModuleRegComp"), nullptr);
    EXPECT_EQ(GetClass("TModuleRegItem"), nullptr);
    EXPECT_EQ(GetRegisteredComponents().size(), before);
    EXPECT_EQ(GetRegisteredCollectionItemClasses().size(), itemsBefore);
    const std::vector<String> after = Names(GetRegisteredComponentCategories());
    EXPECT_EQ(std::find(after.begin(), after.end(), "Module"), after.end());
    EXPECT_TRUE(GetRegisteredPersistentCollectionTypes(TPersistentCollection::ClassInfo()).empty());
    // Its hooks and procedure are gone: ours are in force again, nothing calls into it.
    RegisterComponents({TRegTestPlain::ClassInfo()});
    // The registration just before this reports a class with an icon, for which this test has no
    // page hook, so it adds nothing to the log. This call adds the single "own".
    RegisterNoIcon({TRegTestPlain::ClassInfo()});
    EXPECT_EQ(log, std::vector<String>{"own"});
  }
}

TEST(Registration, EveryPublishedClassReadsItsDefaults) {
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // mismatches.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

} // namespace
TEST(Registration, CategoryCaptionsComeFromTheirNameAttribute) {
  // Registering one component in the sub-category is enough to bring up its parent "Named Top",
  // which has no component of its own.
  RegisterComponents({TRegNamedComp::ClassInfo()});
  const auto tops = Names(GetRegisteredComponentCategories());
  EXPECT_NE(std::find(tops.begin(), tops.end(), String("Named Top")), tops.end());
  EXPECT_EQ(Names(GetSubCategories(TRegNamedToolbarCategory::ClassInfo())), std::vector<String>{"Data Sources"});
  const auto* alt =
      GetClassAttribute<AlternateCategoryAttribute>(TRegNamedSubToolbarCategory::ClassInfo(), false);
  // Stops the test here on a missing attribute, since the next line dereferences it.
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->Categories(), std::vector<TClassCategoryClass>{TRegTestToolbarCategory::ClassInfo()});
}

} // namespace Korvane::Testing
