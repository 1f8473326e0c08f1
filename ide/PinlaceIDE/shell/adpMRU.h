// The recent-files list: the files used last, most recent first, kept in the
// settings store and shown as menu entries.
//
// Rules kept here:
// - AddItem puts a name on top; an entry equal to it ignoring case goes (the
//   new spelling stays); past MaxItems the oldest entries go. An empty name
//   changes nothing.
// - Settings: under HKEY_CURRENT_USER\<RegistryPath>, the string values
//   "MRU1" (the most recent) ... "MRU<MaxItems>". Loading (when the path is
//   set) reads the key in one read of the store (another IDE saving at that
//   moment gives its old list or its new one, whole) and takes the numbers 1
//   to MaxItems that exist as texts, gaps, values of another kind (numbers)
//   and empty texts skipped, a name equal to an earlier one ignoring case
//   left out. Saving (at destruction) first deletes every value named "MRU" and a number, whatever
//   its number and gaps before it, so no stale entry comes back at the next
//   load, then writes the entries from MRU1, the deletes and the writes as
//   one change of the settings file. A key that cannot be opened makes
//   loading or saving do nothing; a write that fails (or a crash) leaves
//   the stored list as it was, whole.
// - Menu entries are TMRUMenuItem children of the parent menu item (and of
//   any item PopulateMenuItem is given); only those are ever removed. Entry
//   i (0-based) gets the caption "<i in hex> <name>" with "&" doubled and
//   the tag i; CurrentFile (compared ignoring case) is left out, the others
//   keep their numbers. A click calls OnClick with the entry's full name.
// - Main thread only.
#pragma once

#include "System.Classes.h"
#include "Vcl.Menus.h"

namespace Korvane {

using TMRUClickEvent = TMethodPointer<void(TObject*, const String&)>;

// The menu entries the list made.
class TMRUMenuItem : public TMenuItem {
  KV_CLASS(TMRUMenuItem, TMenuItem)
public:
  using TMenuItem::TMenuItem;
};

class TadpMRU : public TComponent {
  KV_CLASS(TadpMRU, TComponent)
public:
  explicit TadpMRU(TComponent* AOwner = nullptr);
  ~TadpMRU() override;

  void AddItem(const String& AFileName);
  bool RemoveItem(const String& AFileName);
  void PopulateMenuItem(TMenuItem* AMenuItem);

  TStringList* Items() const { return FItems; }
  uint32_t MaxItems() const { return FMaxItems; }
  void SetMaxItems(uint32_t AValue);
  bool ShowFullPath() const { return FShowFullPath; }
  void SetShowFullPath(bool AValue);
  const String& RegistryPath() const { return FRegistryPath; }
  void SetRegistryPath(const String& AValue);
  TMenuItem* ParentMenuItem() const { return FParentMenuItem; }
  void SetParentMenuItem(TMenuItem* AValue);
  const String& CurrentFile() const { return FCurrentFile; }
  void SetCurrentFile(const String& AValue);
  TMRUClickEvent OnClick;

  // Writes the list to the settings now (destruction does it too).
  void SaveToRegistry();

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void ItemsChange(TObject* ASender);
  void DoClick(TObject* ASender);
  void LoadFromRegistry();
  static void ClearMenuItem(TMenuItem* AMenuItem);

  TStringList* FItems;
  uint32_t FMaxItems = 4;
  bool FShowFullPath = true;
  String FRegistryPath;
  TMenuItem* FParentMenuItem = nullptr;
  String FCurrentFile;
};

} // namespace Korvane
