// The object a JSON reader of this library reads, seen in place: the reading
// of published properties walks its members by index, without copying names
// or making an element per member, and takes the values of the common kinds
// straight from them. Internal to Korvane_Runtime.
#pragma once

#include <rapidjson/document.h>

#include "Korvane.Json.h"

namespace Korvane::detail {

// AReader's object when AReader is a reader of Korvane.Json.h; nullptr for
// any other reader. Valid while AReader lives.
const rapidjson::Value* JsonReaderObject(IReader* AReader);
TJsonKind JsonKindOf(const rapidjson::Value& AValue);
// Marks member AIndex of the object of AReader (a reader JsonReaderObject
// answered for) read, as reading it by name would.
void JsonReaderTake(IReader* AReader, rapidjson::SizeType AIndex);

// A callable passed on without making a closure; valid while the callable is.
template <class R> struct TReadCall {
  void (*Call)(const void*, R*);
  const void* Callable;
  void operator()(R* AReader) const { Call(Callable, AReader); }
};
template <class R, class F> TReadCall<R> ReadCallOf(const F& AFunc) {
  return {[](const void* AF, R* AReader) { (*static_cast<const F*>(AF))(AReader); }, &AFunc};
}
// ReadObject, ReadArray (of one name) and the array reader's ReadObject,
// calling ACall: without making a closure for the readers of this library,
// through the interface (with one) for any other.
bool JsonReaderReadObject(IReader* AReader, const String& AName, TReadCall<IReader> ACall);
bool JsonReaderReadArray(IReader* AReader, const String& AName, TReadCall<IArrayReader> ACall);
void JsonArrayReadObject(IArrayReader* AArray, TReadCall<IReader> ACall);

} // namespace Korvane::detail
