// Keyed containers: the dictionary (unique keys, chainable operations,
// removal by predicate, lookups that call back, snapshot key and value lists,
// a query over its pairs) and the pair list (an array list of key/value
// pairs in insertion order, keys may repeat).
//
// Inside these templates the second type argument is named TValue, as the
// containers name it; the platform's tagged value is ::Korvane::TValue.
//
// The dictionary's storage keeps its pairs densely in an array, with a hash
// index from key to position; removing a pair moves the last pair into its
// place. Walks go by position, so a walk stays valid whatever a callback does
// to the dictionary (what it then visits is not fixed). The dictionary sends
// no change notification.
#pragma once

#include <unordered_map>

#include "Korvane.Containers.List.h"
#include "Korvane.Containers.Utils.h"
#include "System.Types.h"

namespace Korvane {

namespace detail {

inline constexpr char ContainersDictionaryUnit[] = "Korvane.Containers.Dictionary";

[[noreturn]] inline void RaiseItemNotFound() { throw EListError("Item not found"); }
[[noreturn]] inline void RaiseDuplicateKey() { throw EListError("Duplicates not allowed"); }

// The platform's hash dictionary: pairs by position, a hash index by key.
template <class TKey, class TValue> class THashStorage {
public:
  using TPairType = TPair<TKey, TValue>;

  int32_t Count() const noexcept { return static_cast<int32_t>(FPairs.size()); }
  const TPairType& At(int32_t AIndex) const { return FPairs[static_cast<size_t>(AIndex)]; }

  // The stored pair of AKey, or nullptr.
  const TPairType* Find(const TKey& AKey) const {
    auto it = FIndex.find(AKey);
    return it == FIndex.end() ? nullptr : &FPairs[it->second];
  }
  TPairType* Find(const TKey& AKey) {
    auto it = FIndex.find(AKey);
    return it == FIndex.end() ? nullptr : &FPairs[it->second];
  }

  // Stores AValue under AKey, replacing a stored value.
  void AddOrSet(const TKey& AKey, const TValue& AValue) {
    if (TPairType* pair = Find(AKey)) pair->Value = AValue;
    else Append(AKey, AValue);
  }
  // Stores a new pair; raises the duplicate-key error when AKey is present.
  void Insert(const TKey& AKey, const TValue& AValue) {
    if (Find(AKey)) RaiseDuplicateKey();
    Append(AKey, AValue);
  }

  // Takes the pair of AKey out into ARes; false when absent.
  bool Extract(const TKey& AKey, TPairType& ARes) {
    auto it = FIndex.find(AKey);
    if (it == FIndex.end()) return false;
    const size_t pos = it->second;
    FIndex.erase(it);
    ARes = std::move(FPairs[pos]);
    if (pos + 1 != FPairs.size()) {
      FPairs[pos] = std::move(FPairs.back());
      FIndex.find(FPairs[pos].Key)->second = pos;
    }
    FPairs.pop_back();
    return true;
  }
  bool Remove(const TKey& AKey) {
    TPairType removed;
    return Extract(AKey, removed);
  }

  void Clear() {
    // Released only after the storage is consistent again, so a value whose
    // release reaches this dictionary finds it empty.
    std::vector<TPairType> old;
    old.swap(FPairs);
    FIndex.clear();
  }
  void TrimExcess() {
    FPairs.shrink_to_fit();
    FIndex.rehash(0);
  }

private:
  struct THash {
    size_t operator()(const TKey& AKey) const { return DefaultHash<TKey>(AKey); }
  };
  struct TEqual {
    bool operator()(const TKey& A, const TKey& B) const { return DefaultEquals<TKey>(A, B); }
  };

  void Append(const TKey& AKey, const TValue& AValue) {
    FPairs.push_back(TPairType{AKey, AValue});
    try {
      FIndex.emplace(AKey, FPairs.size() - 1);
    } catch (...) {
      FPairs.pop_back();
      throw;
    }
  }

  std::vector<TPairType> FPairs;
  std::unordered_map<TKey, size_t, THash, TEqual> FIndex;
};

} // namespace detail

// Code that only has to deliver pairs receives one of these.
template <class TKey, class TValue> struct IPairCollection : IEnumerable<TPair<TKey, TValue>> {
  virtual Ref<IPairCollection> AddPair(const TKey& Key, const TValue& Value) = 0;
};

template <class TKey, class TValue> struct IDictionary : IPairCollection<TKey, TValue> {
  using TPairType = TPair<TKey, TValue>;
  using TPairCompareFunc = TFunc<const TKey&, const TValue&, bool>;
  using TPairProc = TProc<const TKey&, const TValue&>;
  using TValueProc = TProc<const TValue&>;
  using TQueryType = IContainerQuery<IDictionary, IArrayList<TPairType>, TPairType>;

  // Stores Value under Key, replacing a stored value.
  virtual Ref<IDictionary> Add(const TKey& Key, const TValue& Value) = 0;
  // Calls AFoundProc (when assigned) with the stored value, then removes Key.
  virtual Ref<IDictionary> Remove(const TKey& Key, const TValueProc& AFoundProc = nullptr) = 0;
  // Removes the first pair of the walk that ACompareFunc accepts.
  virtual Ref<IDictionary> RemoveOne(const TPairCompareFunc& ACompareFunc) = 0;
  // Removes every accepted pair, calling AFoundProc (when assigned) just before each removal.
  virtual Ref<IDictionary> RemoveAll(const TPairCompareFunc& ACompareFunc, const TPairProc& AFoundProc = nullptr) = 0;
  // The pair of Key, taken out; Key with the default value when absent.
  virtual TPairType ExtractPair(const TKey& Key) = 0;
  virtual Ref<IDictionary> Clear() = 0;
  virtual Ref<IDictionary> TrimExcess() = 0;
  virtual bool ContainsKey(const TKey& Key) = 0;
  virtual bool ContainsValue(const TValue& Value) = 0;
  virtual bool GetValue(const TKey& Key, TValue& Value) = 0;
  // The stored value, or the result of AOnAdd, stored under Key.
  virtual TValue GetOrAddValue(const TKey& Key, const TFunc<TValue>& AOnAdd) = 0;
  virtual Ref<IDictionary> ForItem(const TKey& Key, const TValueProc& ALambda) = 0;
  virtual Ref<IDictionary> ForKeys(const TProc<const Ref<IArrayList<TKey>>&>& ALambda) = 0;
  virtual Ref<IDictionary> ForValues(const TProc<const Ref<IArrayList<TValue>>&>& ALambda) = 0;
  virtual Ref<TQueryType> Query() = 0;
  // New lists, in walk order; later changes of the dictionary do not reach them.
  virtual Ref<IArrayList<TKey>> GetKeys() = 0;
  virtual Ref<IDictionary> GetKeys(Ref<IArrayList<TKey>>& aKeyList) = 0;
  virtual Ref<IArrayList<TValue>> GetValues() = 0;
  virtual Ref<IDictionary> GetValues(Ref<IArrayList<TValue>>& aValueList) = 0;
  virtual int32_t GetCount() = 0;
  // Raises the item-not-found error for an absent key.
  virtual TValue GetItem(const TKey& Key) = 0;
  virtual void SetItem(const TKey& Key, const TValue& Value) = 0;

  int32_t Count() { return GetCount(); }
};

template <class TKey, class TValue>
class TDictionary : public TInterfacedChangeNotifyObject, public IList, public IDictionary<TKey, TValue> {
  using TIntf = IDictionary<TKey, TValue>;
  KV_CLASS_INLINE(TDictionary, TInterfacedChangeNotifyObject, IList, TIntf)
public:
  using TPairType = TPair<TKey, TValue>;
  using TStorage = detail::THashStorage<TKey, TValue>;
  using typename TIntf::TPairCompareFunc;
  using typename TIntf::TPairProc;
  using typename TIntf::TValueProc;
  using typename TIntf::TQueryType;

  // Walks the storage by position; holds no reference to the dictionary.
  class TPairEnumerator : public TInterfacedObject, public IEnumerator<TPairType> {
    KV_CLASS_INLINE(TPairEnumerator, TInterfacedObject, IEnumerator<TPairType>)
  public:
    explicit TPairEnumerator(TStorage* ADictionary) : FDictionary(ADictionary) {}
    TObject* GetCurrent() override { return nullptr; }
    bool MoveNext() override {
      if (FEnumerator >= FDictionary->Count()) return false;
      return ++FEnumerator < FDictionary->Count();
    }
    void Reset() override { FEnumerator = -1; }
    // Off the walk (before the first pair, past the last) the default pair.
    TPairType GenericGetCurrent() override {
      if (FEnumerator < 0 || FEnumerator >= FDictionary->Count()) return TPairType{};
      return FDictionary->At(FEnumerator);
    }

  protected:
    TStorage* FDictionary;
    int32_t FEnumerator = -1; // the position of the current pair
  };

  TDictionary() = default;
  // A dictionary holding every pair of AOther, added in its walk order.
  explicit TDictionary(const Ref<TIntf>& AOther) {
    Assert(AOther.Assigned(), detail::ContainersDictionaryUnit, 204);
    Ref<IEnumerator<TPairType>> walk = AOther->GetEnumerator();
    while (walk->MoveNext()) {
      const TPairType pair = walk->GenericGetCurrent();
      FDictionary.AddOrSet(pair.Key, pair.Value);
    }
  }
  static Ref<TIntf> CreateCopy(const Ref<TIntf>& AOther) { return Ref<TIntf>(TDictionary::Create(AOther)); }
  ~TDictionary() override { FDictionary.Clear(); }

  // IDictionary ------------------------------------------------------------

  Ref<IPairCollection<TKey, TValue>> AddPair(const TKey& Key, const TValue& Value) override {
    Add(Key, Value);
    return Self();
  }

  Ref<TIntf> Add(const TKey& Key, const TValue& Value) override {
    FDictionary.AddOrSet(Key, Value);
    return Self();
  }

  Ref<TIntf> Remove(const TKey& Key, const TValueProc& AFoundProc = nullptr) override {
    if (AFoundProc)
      if (const TPairType* pair = FDictionary.Find(Key)) {
        const TValue found = pair->Value;
        AFoundProc(found);
      }
    FDictionary.Remove(Key);
    return Self();
  }

  Ref<TIntf> RemoveOne(const TPairCompareFunc& ACompareFunc) override {
    Ref<IEnumerator<TPairType>> walk = GetEnumerator();
    while (walk->MoveNext()) {
      const TPairType pair = walk->GenericGetCurrent();
      if (ACompareFunc(pair.Key, pair.Value)) {
        Remove(pair.Key, nullptr);
        break;
      }
    }
    return Self();
  }

  Ref<TIntf> RemoveAll(const TPairCompareFunc& ACompareFunc, const TPairProc& AFoundProc = nullptr) override {
    // The matches are collected first, so removing them never disturbs the walk.
    std::vector<TPairType> matches;
    {
      Ref<IEnumerator<TPairType>> walk = GetEnumerator();
      while (walk->MoveNext()) {
        TPairType pair = walk->GenericGetCurrent();
        if (ACompareFunc(pair.Key, pair.Value)) matches.push_back(std::move(pair));
      }
    }
    for (const TPairType& pair : matches) {
      if (AFoundProc) AFoundProc(pair.Key, pair.Value);
      Remove(pair.Key, nullptr);
    }
    return Self();
  }

  TPairType ExtractPair(const TKey& Key) override {
    TPairType res;
    if (!FDictionary.Extract(Key, res)) res = TPairType{Key, TValue{}};
    return res;
  }

  Ref<TIntf> Clear() override {
    FDictionary.Clear();
    return Self();
  }

  Ref<TIntf> TrimExcess() override {
    FDictionary.TrimExcess();
    return Self();
  }

  bool ContainsKey(const TKey& Key) override { return FDictionary.Find(Key) != nullptr; }

  bool ContainsValue(const TValue& Value) override {
    for (int32_t i = 0; i < FDictionary.Count(); ++i)
      if (DefaultEquals<TValue>(FDictionary.At(i).Value, Value)) return true;
    return false;
  }

  bool GetValue(const TKey& Key, TValue& Value) override {
    if (const TPairType* pair = FDictionary.Find(Key)) {
      Value = pair->Value;
      return true;
    }
    Value = TValue{};
    return false;
  }

  TValue GetOrAddValue(const TKey& Key, const TFunc<TValue>& AOnAdd) override {
    Assert(AOnAdd.Assigned(), detail::ContainersDictionaryUnit, 352);
    if (const TPairType* pair = FDictionary.Find(Key)) return pair->Value;
    TValue value = AOnAdd();
    FDictionary.Insert(Key, value);
    return value;
  }

  Ref<TIntf> ForItem(const TKey& Key, const TValueProc& ALambda) override {
    Assert(ALambda.Assigned(), detail::ContainersDictionaryUnit, 377);
    if (const TPairType* pair = FDictionary.Find(Key)) {
      const TValue value = pair->Value;
      ALambda(value);
    }
    return Self();
  }

  Ref<TIntf> ForKeys(const TProc<const Ref<IArrayList<TKey>>&>& ALambda) override {
    Assert(ALambda.Assigned(), detail::ContainersDictionaryUnit, 385);
    ALambda(GetKeys());
    return Self();
  }

  Ref<TIntf> ForValues(const TProc<const Ref<IArrayList<TValue>>&>& ALambda) override {
    Assert(ALambda.Assigned(), detail::ContainersDictionaryUnit, 392);
    ALambda(GetValues());
    return Self();
  }

  Ref<TQueryType> Query() override {
    using TQueryClass = TContainerQuery<TIntf, IArrayList<TPairType>, TPairType>;
    // The query holds the dictionary, so its enumerators may reach it directly.
    return TQueryClass::Create(
        Self(), TCreateEnumeratorFunc<TPairType>([this] { return GetEnumerator(); }),
        typename TQueryClass::TCreateCollectionFunc(&TDictionary::CreateList),
        typename TQueryClass::TAddToCollectionProc(&TDictionary::AddQueryListItem));
  }

  Ref<IArrayList<TKey>> GetKeys() override {
    return Collect<TKey>([](const TPairType& APair) -> const TKey& { return APair.Key; });
  }
  Ref<TIntf> GetKeys(Ref<IArrayList<TKey>>& aKeyList) override {
    aKeyList = GetKeys();
    return Self();
  }

  Ref<IArrayList<TValue>> GetValues() override {
    return Collect<TValue>([](const TPairType& APair) -> const TValue& { return APair.Value; });
  }
  Ref<TIntf> GetValues(Ref<IArrayList<TValue>>& aValueList) override {
    aValueList = GetValues();
    return Self();
  }

  int32_t GetCount() override { return FDictionary.Count(); }

  TValue GetItem(const TKey& Key) override {
    if (const TPairType* pair = FDictionary.Find(Key)) return pair->Value;
    detail::RaiseItemNotFound();
  }

  void SetItem(const TKey& Key, const TValue& Value) override { Add(Key, Value); }

  // A new pair enumerator over the storage.
  Ref<IEnumerator<TPairType>> GetEnumerator() override { return TPairEnumerator::Create(&FDictionary); }

  // IList ------------------------------------------------------------------

  Ref<IEnumerator<::Korvane::TValue>> GetValueEnumerator() override {
    return TGenricValueEnumerator<TPairType>::Create(GetEnumerator());
  }
  void ClearValues() override { Clear(); }
  ::Korvane::TValue GetNewValue() override { return ::Korvane::TValue::From(TPairType{}); }
  void AddValue(const ::Korvane::TValue& AValue) override {
    const TPairType pair = AValue.AsType<TPairType>();
    Add(pair.Key, pair.Value);
  }

  // Internal ---------------------------------------------------------------

  // Calls ALambda for every pair, in walk order.
  Ref<TIntf> ForEach(const TProc<const TPairType&>& ALambda) {
    Assert(ALambda.Assigned(), detail::ContainersDictionaryUnit, 365);
    Ref<IEnumerator<TPairType>> walk = GetEnumerator();
    while (walk->MoveNext()) ALambda(walk->GenericGetCurrent());
    return Self();
  }

  static Ref<IArrayList<TPairType>> CreateList() { return TArrayList<TPairType>::Create(); }
  static void AddQueryListItem(const Ref<IArrayList<TPairType>>& AList, const TPairType& AItem) { AList->Add(AItem); }

protected:
  Ref<TIntf> Self() { return Ref<TIntf>(static_cast<TIntf*>(this)); }

  // A new list of one field of every pair, in walk order.
  template <class X, class F> Ref<IArrayList<X>> Collect(F AFieldOf) {
    Ref<IArrayList<X>> list = TArrayList<X>::Create();
    ForEach([&list, &AFieldOf](const TPairType& APair) { list->Add(AFieldOf(APair)); });
    return list;
  }

  TStorage FDictionary;
};

// An array list of key/value pairs in insertion order; keys may repeat.
template <class TKey, class TValue> struct IArrayPairList : IArrayList<TPair<TKey, TValue>> {
  KV_GUID(IArrayPairList, "{1207AAB0-654E-4286-B3A6-7C9A97BAA313}")
  // Appends the pair of Key and Value (as Add, notification included).
  virtual Ref<IPairCollection<TKey, TValue>> AddPair(const TKey& Key, const TValue& Value) = 0;
  // Inserts the pair at AIndex (as Insert: bounds and notification).
  virtual Ref<IPairCollection<TKey, TValue>> InsertPair(int32_t AIndex, const TKey& Key, const TValue& Value) = 0;
  // The list itself as a pair collection.
  virtual Ref<IPairCollection<TKey, TValue>> GetAsPairCollection() = 0;
};

template <class TKey, class TValue>
class TArrayPairList : public TArrayList<TPair<TKey, TValue>, IArrayPairList<TKey, TValue>>,
                       public IPairCollection<TKey, TValue> {
  using TBase = TArrayList<TPair<TKey, TValue>, IArrayPairList<TKey, TValue>>;
  using TPairIntf = IArrayPairList<TKey, TValue>;
  KV_CLASS_INLINE(TArrayPairList, TBase, TPairIntf)
public:
  using TPairType = TPair<TKey, TValue>;
  using TBase::TBase;

  Ref<IPairCollection<TKey, TValue>> AddPair(const TKey& Key, const TValue& Value) override {
    this->Add(TPairType{Key, Value});
    return AsPairCollection();
  }
  Ref<IPairCollection<TKey, TValue>> InsertPair(int32_t AIndex, const TKey& Key, const TValue& Value) override {
    this->Insert(AIndex, TPairType{Key, Value});
    return AsPairCollection();
  }
  Ref<IPairCollection<TKey, TValue>> GetAsPairCollection() override { return AsPairCollection(); }

  // The array list's forward walk serves both interfaces.
  Ref<IEnumerator<TPairType>> GetEnumerator() override { return TBase::GetEnumerator(); }

private:
  Ref<IPairCollection<TKey, TValue>> AsPairCollection() {
    return Ref<IPairCollection<TKey, TValue>>(static_cast<IPairCollection<TKey, TValue>*>(this));
  }
};

// A new, empty dictionary.
template <class TKey, class TValue> Ref<IDictionary<TKey, TValue>> MakeDictionary() {
  return Ref<IDictionary<TKey, TValue>>(TDictionary<TKey, TValue>::Create());
}

} // namespace Korvane
