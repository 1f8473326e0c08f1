// JSON documents (RapidJSON underneath): elements that keep member order and
// repeated member names, a parser that raises on malformed input naming the
// line and column, the indented writer (indentation 2), deterministic element
// equality, and the IWriter / IReader of Korvane.Serialization.h over them.
// The parser refuses the escape of a high surrogate that no low one follows;
// the escape of a low surrogate that no high one precedes reads as U+FFFD
// (in values and member names), as the text conversions replace a lone
// surrogate, so no surrogate code point reaches a string. Strings and member
// names that the writers, NewString and AddMember put into a document (or
// ToJsonText into its text) go in as UTF-8: in a text that is not UTF-8, each
// byte that begins no valid sequence becomes U+FFFD (as NextUTF8 reads it),
// so a document written from objects is UTF-8 throughout. (The parser takes
// the other bytes of a string as the text gives them.)
#pragma once

#include "Korvane.Serialization.h"

namespace Korvane {

KV_EXCEPTION(EJsonParseError, EReadError, "Invalid JSON")

enum TJsonKind : uint8_t { jkNull, jkBoolean, jkNumber, jkString, jkArray, jkObject };

// An element of a document; elements taken from it share the document.
struct IJsonElement : IInterface {
  KV_GUID(IJsonElement, "{5C0B8E21-3A5F-4E0C-9D71-2B6F8A4C1E05}")
  virtual TJsonKind Kind() = 0;
  // The text: indented by two spaces per level, or compact.
  virtual String ToJson(bool AIndented = true) = 0;
  // Same kind and content, members compared in order (names included).
  virtual bool Equals(IJsonElement* AOther) = 0;
  virtual String AsString() = 0; // a string element's text; EReadError otherwise
  virtual double AsNumber() = 0;
  virtual bool AsBoolean() = 0;
  // Members of an object or elements of an array.
  virtual int32_t Count() = 0;
  virtual String MemberName(int32_t AIndex) = 0;
  virtual Ref<IJsonElement> Item(int32_t AIndex) = 0;
  // The first member of that name, or an empty reference.
  virtual Ref<IJsonElement> Find(const String& AName) = 0;
  // Appends a copy of AValue as a member (objects only; names may repeat).
  virtual void AddMember(const String& AName, IJsonElement* AValue) = 0;
};

class TJson {
public:
  static Ref<IJsonElement> Parse(const String& AText);
  static Ref<IJsonElement> NewObject();
  static Ref<IJsonElement> NewNull();
  static Ref<IJsonElement> NewString(const String& AText);
  // A writer filling a new object; its Element() is the document.
  static Ref<IWriter> CreateWriter();
  // A writer appending members to AObject (an object element).
  static Ref<IWriter> CreateWriter(IJsonElement* AObject);
  // A writer filling a new object like CreateWriter(), that keeps APrevious (an
  // object element, or none) beside what it writes: an object or array written
  // as member i under the name member i of its previous object has, has that
  // member as its previous; element i of an array, element i of its previous.
  // AddObjectReusing draws on it.
  static Ref<IWriter> CreateReusingWriter(IJsonElement* APrevious);
  // AArray->AddObject(AProc), but on an array of a reusing writer whose
  // previous element at this place is an object that AProc would write again
  // member for member, value for value (the same number forms), that object is
  // copied instead: AProc then runs only to compare. The document is the same
  // either way.
  static void AddObjectReusing(IArrayWriter* AArray, const TObjectWriteProc& AProc);
  // The element at this place taken as unchanged, without asking what it
  // holds: on an array of a reusing writer whose previous element here is an
  // object, that object is copied; on an array of WritesSame, the expected
  // element here counts as written. False (nothing added) on any other array;
  // the caller then writes the element itself.
  static bool AddPreviousUnchanged(IArrayWriter* AArray);
  // Whether the members AProc writes are those of AExpected (an object
  // element) as Equals of the written document with AExpected would answer,
  // without writing them; comparing stops at the first difference (what AProc
  // would write into a nested object or array after it is not asked for). A
  // procedure that asks its writer for the document is run again with a
  // writer and its document compared.
  static bool WritesSame(IJsonElement* AExpected, const TObjectWriteProc& AProc);
  // A reader over an object element (AObject must be an object).
  static Ref<IReader> CreateReader(IJsonElement* AObject);
  // Writes AText to AFileName through a temporary file that is flushed and
  // renamed over it, so a failure never leaves a short document behind.
  static void SaveToFile(const String& AFileName, const String& AText);
};

String EncodeBase64(const TBytes& AData);
// EConvertError on a character outside the alphabet or a bad length.
TBytes DecodeBase64(const String& AText);

class TJsonSerialize {
public:
  // AObject as a document: an object that serialises itself fills the document;
  // any other in the one-object form of TSerialize.
  static Ref<IJsonElement> ToJson(TObject* AObject, TSerializeOptions AOptions = {},
                                  IObjectArrayList* ASelectedObjects = nullptr);
  // The indented text of ToJson(AObject, ...)->ToJson(true), written straight
  // from the objects without building the document (an object that
  // serialises itself may ask its writer for no Element()).
  static String ToJsonText(TObject* AObject, TSerializeOptions AOptions = {},
                           IObjectArrayList* ASelectedObjects = nullptr);
  // Reads what ToJson wrote back into AObject.
  static void FromJson(IJsonElement* AElement, TObject* AObject);
};

} // namespace Korvane
