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

} // namespace Korvane::detail
