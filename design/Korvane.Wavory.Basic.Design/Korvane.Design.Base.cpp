/*
 * Passes a designer's selection changes, edits and view requests on to its ISelectionChange
 * listeners, creates components for the edited root, and matches text against a pattern of words.
 * An edit goes out through Modified, which does not nest; ModifiedObjects wraps it and keeps a
 * list of the objects concerned that listeners can fetch with DeliveredObjects while the call
 * lasts. TSelectionChangeNotifier stores one procedure per kind of event.
 */
#include "Korvane.Design.Base.h"

#include <algorithm>

#include "System.SysUtils.h"

namespace Korvane {

// The exceptions of Korvane.Design.Base.h.
KV_EXCEPTION_IMPL(EDesignPropertyError)

KV_CLASS_IMPL(TInterfaced)
KV_CLASS_IMPL(TDesigner)
KV_CLASS_IMPL(TNestedDesigner)
KV_CLASS_IMPL(TSelectionChangeNotifier)
KV_CLASS_IMPL(TWordsMatch)
KV_CLASS_IMPL(Design::TMask)
KV_CLASS_IMPL(TPropertyRange)

// ---------------------------------------------------------------------------
// TDesigner

void TDesigner::EndUpdate() {
  if (FInUpdateCount == 0) return; // unbalanced: nothing was suppressed, nothing to report
  // Only the outermost call reports: with two updates open the first EndUpdate takes the count
  // from 2 to 1 silently, the second reaches 0 and notifies, whether or not the selection changed.
  if (--FInUpdateCount == 0) Notify([](ISelectionChange* l) { l->SelectionChanged(); });
}

void TDesigner::SetSelectionImpl(const TObjectList& AList, bool) {
  // Compared before the assignment, as the old list is gone afterwards. Setting an equal list
  // notifies nobody, and listeners that are called already find the new selection in place.
  const bool changed = AList != FSelection;
  FSelection = AList;
  if (changed) Notify([](ISelectionChange* l) { l->SelectionChanged(); });
}

void TDesigner::AddSelectionChangeNotify(const Ref<ISelectionChange>& AListener) { FListeners.push_back(AListener); }

void TDesigner::RemoveSelectionChangeNotify(const Ref<ISelectionChange>& AListener) {
  // Removes one entry at most: a listener added twice must be removed twice, and an unknown one is
  // ignored.
  auto it = std::find(FListeners.begin(), FListeners.end(), AListener);
  if (it != FListeners.end()) FListeners.erase(it);
}

void TDesigner::BeginModify() {
  Notify([](ISelectionChange* l) { l->BeginModify(); });
}
void TDesigner::EndModify() {
  Notify([](ISelectionChange* l) { l->EndModify(); });
}

void TDesigner::Modified() {
  // A listener that modifies something in its ItemModified comes back here; the flag ends that
  // call at once instead of starting an endless round.
  if (FInModified) return;
  FInModified = true;
  try {
    Notify([](ISelectionChange* l) { l->ItemModified(); });
  } catch (...) {
    // Without this reset one throwing listener would silence all later modifications.
    FInModified = false;
    throw;
  }
  FInModified = false;
}

void TDesigner::ModifiedObjects(const TObjectList& AObjects) {
  // Checked before the list is stored, so a nested call cannot replace the objects that are being
  // delivered.
  if (FInModified) return;
  FModifiedObjects = AObjects;
  FNamesObjects = true;
  // Run on both ways out, so the list never outlives its notification.
  auto done = [this] {
    FNamesObjects = false;
    FModifiedObjects.clear();
  };
  try {
    Modified();
  } catch (...) {
    done();
    throw;
  }
  done();
}

bool TDesigner::DeliveredObjects(TObjectList& AObjects) const {
  // Both flags are needed: during a plain Modified only FInModified is set, and the answer is
  // false with AObjects left untouched.
  if (!FNamesObjects || !FInModified) return false;
  AObjects = FModifiedObjects;
  return true;
}

void TDesigner::ResetObjectInspector() {
  Notify([](ISelectionChange* l) { l->ResetObjectInspector(); });
}
void TDesigner::RefreshView() {
  Notify([](ISelectionChange* l) { l->RefreshView(); });
}
void TDesigner::BindingAdded(TObject* ABinding) {
  Notify([ABinding](ISelectionChange* l) { l->BindingAdded(ABinding); });
}
void TDesigner::BindingRemoved(TObject* ABinding) {
  Notify([ABinding](ISelectionChange* l) { l->BindingRemoved(ABinding); });
}

// Makes a component owned by the edit root, names it uniquely after its class and, for a dynamic
// type, lets the type populate it.
TComponent* TDesigner::CreateComponent(const Ref<IClassTypeInfo>& AType, bool ALoading) {
  TClass cls = AType->GetClass();
  TComponentState state;
  if (GetInDesignMode()) state.Include(csDesigning);
  if (ALoading) state.Include(csLoading);
  TComponent* component;
  {
    // The scope covers the construction alone; it has ended before the name is set.
    TComponentCreationScope scope(state);
    component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(GetEditRoot()));
  }
  try {
    component->SetName(UniqueName(GetClassNameBase(cls)));
    if (Ref<IDynamicTypeInfo> dynamic = AType.Query<IDynamicTypeInfo>()) dynamic->Populate(component);
  } catch (...) {
    // A component that could not be named or populated is freed before the exception goes on, so
    // none is left behind half made.
    FreeObject(component);
    throw;
  }
  return component;
}

// ---------------------------------------------------------------------------
// TSelectionChangeNotifier

Ref<ISelectionChangeNotifier> TSelectionChangeNotifier::SetOnSelectionChanged(const TProc<>& AProc) {
  // Replaces the procedure set before. Like the other three setters it returns the notifier
  // itself, so the calls can be chained.
  FOnSelectionChanged = AProc;
  return Ref<ISelectionChangeNotifier>(this);
}
Ref<ISelectionChangeNotifier> TSelectionChangeNotifier::SetOnModified(const TProc<>& AProc) {
  FOnModified = AProc;
  return Ref<ISelectionChangeNotifier>(this);
}
Ref<ISelectionChangeNotifier> TSelectionChangeNotifier::SetOnRefreshView(const TProc<>& AProc) {
  FOnRefreshView = AProc;
  return Ref<ISelectionChangeNotifier>(this);
}
Ref<ISelectionChangeNotifier> TSelectionChangeNotifier::SetOnResetObjectInspector(const TProc<>& AProc) {
  FOnResetObjectInspector = AProc;
  return Ref<ISelectionChangeNotifier>(this);
}

// ---------------------------------------------------------------------------
// TWordsMatch

TWordsMatch::TWordsMatch(const String& APattern) {
  // Splits at runs of spaces and tabs, so " foo  Bar" gives FOO and BAR; a blank pattern gives no
  // words.
  const String pattern = UpperCase(Trim(APattern));
  size_t i = 0;
  while (i < pattern.size()) {
    while (i < pattern.size() && (pattern[i] == ' ' || pattern[i] == '\t')) ++i;
    size_t j = i;
    while (j < pattern.size() && pattern[j] != ' ' && pattern[j] != '\t') ++j;
    if (j > i) FWords.push_back(pattern.substr(i, j - i));
    i = j;
  }
}

// True if all words occur, in any order and also inside longer words. The text must already be in
// upper case, as the stored words are. It is taken by value because found words are cut out of it:
// the pattern "a a" therefore needs two A's and does not match "CAT". Without words the answer is
// true for any text.
bool TWordsMatch::MatchesUpper(String text) const {
  for (const String& word : FWords) {
    const size_t at = text.find(word);
    if (at == String::npos) return false;
    text.erase(at, word.size());
  }
  return true;
}

} // namespace Korvane
