// Serialisation: objects write themselves as named members through an IWriter
// and read themselves back through an IReader; TSerialize writes and reads a
// component's class and published properties. The JSON back end (documents,
// parser, indented writer) is Korvane.Json.h.
//
// Writers keep members in call order and accept a name again: a component box
// writes one "*" array per property box, and every one of them must survive.
// Readers take a repeated name in document order: each read of a name consumes
// its next occurrence. Every read answers whether the member was there; a
// member of the wrong JSON type raises EReadError naming its place in the
// document ("$.Units[0].*[2].Instance.TFilter.Order").
//
// The form TSerialize writes for one object (the "Instance" member of a box):
//   { "<ClassName>": { "<Property>": value, ... } }
// one member per stored published property in registration order (one that
// holds its declared default is left out, unless the component's class is
// made with another value there: IsMadeOtherThanDefault, System.Classes.h):
// integers as JSON integers, floats as numbers (NaN and infinities as "NaN", "INF",
// "-INF"; a Single reads a finite number beyond its range as an error naming
// the member, as the classic stream does), Booleans as Booleans, enumerations by identifier, sets as their
// "[a,b]" text, strings as strings (those marked StoredProtectedAttribute in
// the protected form of Korvane.DataProtection.h), property groups (persistent
// sub-objects) as nested objects of their own properties, objects that serialise themselves
// (ISerializable) as nested objects they fill, string lists (TStrings) as
// objects holding "Strings", the array of their lines (left out when there are
// none, so a list stored as {} reads as one without lines; a list that
// defines "Strings" itself, DefineProperties, keeps that form), platform collections as arrays of
// items in the one-object form, component references by name (resolved after
// the whole tree is read, a name taking the first rename of that name in the
// reader's rename map, ignoring case), then, for classes that
// define non-published data (DefineProperties), one member per defined property
// holding the base64 of its value-tag stream (Korvane.Filer.h). With the
// ComponentName option the name is written as "Name"; with Children the owned
// components follow as "Children", an array in the same one-object form.
//
// Selected objects (a selection being copied): the list given to Serialize
// reaches the nested writes of the object (property groups, collection
// items, objects that serialise themselves). With Children and a list that
// is not empty, only the owned components in the list are written, each
// whole (with all it owns); an empty list or none means every one.
//
// Events (published properties of a TMethodPointer type) are written only
// with the Events option, and only when their handler is a published method
// (System.Published.h) of a component of the tree the object belongs to: as
// "Method" when that component is the tree's topmost owner, else as
// "Component.Method". Reading sets them once the whole tree is read, as
// references are (renames applied, a bare "Method" naming the topmost owner
// of what is read); a handler that is not found, or whose signature differs
// from the event's, leaves the event as it is. Closures are never stored.
//
// Reading looks the class name up in the class registry and checks it derives
// from the expected base before anything is constructed; a property may also be
// found under an older name its OldNameAttribute gives. A property stored twice
// for one object (also under both names) is refused. A read-only property is
// not read, references included; a reference whose setter raises fails the
// read naming the member. A read that fails frees everything it created, once
// (nothing half-built is left behind), and values read into an existing object
// are converted before any of them is assigned.
#pragma once

#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "System.Classes.h"
#include "System.Published.h"

namespace Korvane {

struct IObjectArrayList;
struct IReader;
struct IWriter;
struct IArrayReader;
struct IArrayWriter;
struct IJsonElement;

enum TSerializeOption : uint8_t { Defaults, Events, ComponentType, ComponentName, Children, Bindings };
using TSerializeOptions = TSet<TSerializeOption, 8>;

// An object that writes and reads itself.
struct ISerializable : IInterface {
  KV_GUID(ISerializable, "{887FEB07-9267-46AE-B2B4-784B5C6108B6}")
  virtual void SerializationRead(IReader* AReader) = 0;
  virtual void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) = 0;
};
using ISerializationSupport = ISerializable;

using TObjectWriteProc = TProc<IWriter*>;
using TArrayWriteProc = TProc<IArrayWriter*>;
using TObjectReadProc = TProc<IReader*>;
using TArrayReadProc = TProc<IArrayReader*>;

struct IWriter : IInterface {
  KV_GUID(IWriter, "{5C0B8E21-3A5F-4E0C-9D71-2B6F8A4C1E01}")
  virtual void WriteString(const String& AName, const String& AValue) = 0;
  virtual void WriteInteger(const String& AName, int64_t AValue) = 0;
  virtual void WriteNumber(const String& AName, double AValue) = 0;
  virtual void WriteBoolean(const String& AName, bool AValue) = 0;
  // Binary data as base64 text.
  virtual void WriteBinary(const String& AName, const TBytes& AValue) = 0;
  virtual void WriteNull(const String& AName) = 0;
  // A nested object that AProc fills.
  virtual void WriteObject(const String& AName, const TObjectWriteProc& AProc) = 0;
  // An array that AProc fills element by element.
  virtual void WriteArray(const String& AName, const TArrayWriteProc& AProc) = 0;
  virtual Ref<IJsonElement> Element() = 0;
};

struct IArrayWriter : IInterface {
  KV_GUID(IArrayWriter, "{5C0B8E21-3A5F-4E0C-9D71-2B6F8A4C1E02}")
  virtual void AddObject(const TObjectWriteProc& AProc) = 0;
  virtual void AddString(const String& AValue) = 0;
  virtual void AddNumber(double AValue) = 0;
};

// A string list's lines as its stored form: "Strings", an array written while
// there are lines; the read answers no lines when the member is absent.
void WriteStringLines(IWriter* AWriter, const std::vector<String>& ALines);
std::vector<String> ReadStringLines(IReader* AReader);

// The object's ISerializable without counting a reference (so an uncounted
// object held by a plain pointer is never freed by asking), or nullptr.
ISerializable* GetSerializable(TObject* AObject);

// Component renames met while reading (old name -> new name), in the order
// met, consulted for references and stored wires. It lists its entries as a
// vector of pairs does, and Find/FindLast look a name up in one step: an
// index of the old names, brought up to date by the first look-up after
// entries were added (so a read that consults the map once per link or
// reference costs the same at any size of the map). One reader's map is used
// by one thread at a time (the index is built within const look-ups).
class TRenameMap {
public:
  using value_type = std::pair<String, String>;
  using const_iterator = std::vector<value_type>::const_iterator;
  static constexpr size_t npos = size_t(-1);

  TRenameMap() = default;
  TRenameMap(std::initializer_list<value_type> AEntries) : FEntries(AEntries) {}
  // A copy takes the entries alone (it indexes them when first asked); a
  // map moved from is left empty.
  TRenameMap(const TRenameMap& AOther) : FEntries(AOther.FEntries) {}
  TRenameMap(TRenameMap&& AOther) noexcept { swap(AOther); }
  TRenameMap& operator=(const TRenameMap& AOther);
  TRenameMap& operator=(TRenameMap&& AOther) noexcept;

  const_iterator begin() const { return FEntries.begin(); }
  const_iterator end() const { return FEntries.end(); }
  size_t size() const { return FEntries.size(); }
  bool empty() const { return FEntries.empty(); }
  const value_type& operator[](size_t AIndex) const { return FEntries[AIndex]; }

  template <class... TArgs> value_type& emplace_back(TArgs&&... AArgs) {
    return FEntries.emplace_back(std::forward<TArgs>(AArgs)...);
  }
  void push_back(value_type AEntry) { FEntries.push_back(std::move(AEntry)); }
  // A smaller size drops the entries added last (and the index with them).
  void resize(size_t ASize);
  void clear() { resize(0); }
  void swap(TRenameMap& AOther) noexcept;

  // The place of the first entry at or after AFrom whose old name is AName
  // (compared as SameText does when AAnyCase, else exactly), or npos.
  size_t Find(const String& AName, bool AAnyCase = false, size_t AFrom = 0) const;
  // The place of the last entry whose old name is exactly AName, or npos.
  size_t FindLast(const String& AName) const;

private:
  void Index() const;
  const std::vector<size_t>* Places(const String& AName) const;

  std::vector<value_type> FEntries;
  // Old names upper-cased (ASCII, as SameText compares) -> their entries' places, ascending.
  mutable std::unordered_map<String, std::vector<size_t>> FIndex;
  mutable size_t FIndexed = 0; // the entries before this place are in FIndex
};

struct IReader : IInterface {
  KV_GUID(IReader, "{5C0B8E21-3A5F-4E0C-9D71-2B6F8A4C1E03}")
  // Each answers false (AValue untouched) when no unread member of that name is left.
  virtual bool ReadString(const String& AName, String& AValue) = 0;
  virtual bool ReadInteger(const String& AName, int64_t& AValue) = 0;
  virtual bool ReadNumber(const String& AName, double& AValue) = 0;
  virtual bool ReadBoolean(const String& AName, bool& AValue) = 0;
  virtual bool ReadBinary(const String& AName, TBytes& AValue) = 0;
  virtual bool ReadObject(const String& AName, const TObjectReadProc& AProc) = 0;
  // The next unread array under the first of ANames present ("*", "Items").
  virtual bool ReadArray(std::initializer_list<String> ANames, const TArrayReadProc& AProc) = 0;
  // The name of the first member: the class name of the one-object form.
  virtual String ReadClassName() = 0;
  // Member names in document order (repeats included).
  virtual std::vector<String> MemberNames() = 0;
  // Where this object is in the document ("$.Units[0]").
  virtual String Path() = 0;
  virtual TRenameMap& RenameMap() = 0;
  virtual Ref<IJsonElement> Element() = 0;
};

struct IArrayReader : IInterface {
  KV_GUID(IArrayReader, "{5C0B8E21-3A5F-4E0C-9D71-2B6F8A4C1E04}")
  virtual bool HasMore() = 0;
  virtual int32_t Count() = 0;
  // The next element, which must be an object.
  virtual void ReadObject(const TObjectReadProc& AProc) = 0;
  virtual String ReadString() = 0;
  virtual double ReadNumber() = 0;
};

// How a component's pin bindings travel with the Bindings option, under the
// member "PinBindings": the binding package installs the hooks (nullptr while
// it is not loaded). Write adds the component's members (of a selection's
// write, given the selection: a binding's pin names only wired peers within
// it, as a published pin does); Read takes them and answers what completes
// them once the whole read is done (components named and loaded), or nullptr.
inline constexpr const char* SerializeBindingsMember = "PinBindings";
struct TSerializeBindingHooks {
  std::function<void(TComponent*, IWriter*, IObjectArrayList*)> Write;
  std::function<std::function<void()>(TComponent*, IReader*)> Read;
};
void SetSerializeBindingHooks(const TSerializeBindingHooks& AHooks);

// A published property carrying this is also read under its older stored name.
class OldNameAttribute : public TCustomAttribute {
  KV_CLASS(OldNameAttribute, TCustomAttribute)
public:
  explicit OldNameAttribute(String AName) : FName(std::move(AName)) {}
  const String& Name() const noexcept { return FName; }

private:
  String FName;
};

// A class whose stored forms may still hold a property it no longer has
// (repeatable, inherited): the classic reader skips that property's value.
// Documents skip unknown members anyway.
class RemovedPropertyAttribute : public TCustomAttribute {
  KV_CLASS(RemovedPropertyAttribute, TCustomAttribute)
public:
  explicit RemovedPropertyAttribute(String AName) : FName(std::move(AName)) {}
  const String& Name() const noexcept { return FName; }

private:
  String FName;
};
// Whether AClass (or an ancestor) names AName as a removed property (case ignored).
bool IsRemovedProperty(TClass AClass, const String& AName);

// A collection class whose items its owner makes (channels of a fixed count,
// say): reading a stored form reads its elements into the existing items, in
// order, instead of replacing them; elements beyond the items are left unread
// unless the class also carries AllowCollectionExpantionAttribute, which
// appends a new item for each of them. A stored item of another class than
// the existing one (or an ancestor of it) fails the read. Both are looked up
// on the class and its ancestors.
class FixedCollectionAttribute : public TCustomAttribute {
  KV_CLASS(FixedCollectionAttribute, TCustomAttribute)
};
class AllowCollectionExpantionAttribute : public TCustomAttribute {
  KV_CLASS(AllowCollectionExpantionAttribute, TCustomAttribute)
};

// A date-time property (TDateTime, TTime: a float) whose documents hold the
// UTC form: with AConvert (the default) the value, a local time, is written
// converted to UTC (LocalToUTC of System.DateUtils, the process's time zone)
// and converted back to local time when read, so a document shows the same
// instant wherever it is opened; without it the value is stored as it is (a
// time that must not move with the zone). Documents only; the classic
// component stream stores the value as it is.
class SerializeUTCTimeAttribute : public TCustomAttribute {
  KV_CLASS(SerializeUTCTimeAttribute, TCustomAttribute)
public:
  explicit SerializeUTCTimeAttribute(bool AConvert = true) : FConvert(AConvert) {}
  bool Convert() const noexcept { return FConvert; }

private:
  bool FConvert;
};

// The property a stored member name stands for: the name itself, or an older
// name of a property (OldNameAttribute); nullptr when neither.
const TPublishedProperty* FindStoredProperty(TClass AClass, const String& AName);

// The component a stored reference names, seen from the root of what is read:
// the root itself, a component in its tree, or one its owner holds; nullptr
// when none is found.
TComponent* FindReferencedComponent(TComponent* ARoot, const String& AName);

class TSerialize {
public:
  // Writes AObject in the one-object form as members of AWriter; an object
  // that serialises itself (ISerializable) fills the inner object alone, and
  // Deserialize reads it back the same way.
  static void Serialize(TObject* AObject, IWriter* AWriter, IObjectArrayList* ASelectedObjects = nullptr,
                        TSerializeOptions AOptions = {});
  // Writes only the properties (and defined properties) of AObject into AWriter.
  static void SerializeProperties(TObject* AObject, IWriter* AWriter, TSerializeOptions AOptions = {},
                                  IObjectArrayList* ASelectedObjects = nullptr);
  // Reads the one-object form: into AExisting when given (its class must be the
  // stored one or derive from it), otherwise into a new instance of the stored
  // class, which must derive from ABase; a component is created with AOwner.
  // Raises (EClassNotFound, EReadError) naming the place; nothing it created is left then.
  static TObject* Deserialize(IReader* AReader, TClass ABase, TObject* AExisting = nullptr,
                              TComponent* AOwner = nullptr);
  template <class T> static T* Deserialize(IReader* AReader, TComponent* AOwner = nullptr) {
    return static_cast<T*>(Deserialize(AReader, ClassOf<T>(), nullptr, AOwner));
  }
  // Reads members written by SerializeProperties into AObject.
  static void DeserializeProperties(TObject* AObject, IReader* AReader);
};

} // namespace Korvane
