/*
 * Attaches a wire colour and thickness to stream types and reads them back for drawing.
 * RZRegisterStreamColorThickness stores them as an extension in the runtime's registry and notes
 * the type in gRZDesignTypesUnit, whose destructor later takes the extensions off.
 * RZGetStreamThicknessColorFromID is the matching look-up, and Register supplies the rows for the
 * built-in types.
 */
#include "RZDesignTypes.h"

#include <algorithm>
#include <vector>

#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZStreamInfoRZEditorExtention)
KV_CLASS_IMPL(TRZEPinEntry)
KV_CLASS_IMPL(TRZEPinsList)
KV_CLASS_IMPL(TRZModulesColection)

namespace {

// Remembers the stream types this package attached an extension to, so that
// unloading the package takes its extensions off again.
struct TRZDesignTypesUnit {
  std::vector<TGUID> Attached;
  ~TRZDesignTypesUnit() {
    for (const TGUID& id : Attached)
      if (TRZStreamInfoExtention* e = RZGetStreamExtentionFromID(id);
          e && e->ClassType() == TRZStreamInfoRZEditorExtention::ClassInfo())
        RZRegisterStreamExtention(id, nullptr); // frees ours now, while its code is mapped
  }
};
TRZDesignTypesUnit gRZDesignTypesUnit;

} // namespace

void RZRegisterStreamColorThickness(const TGUID& AStreamTypeID, TColor AColor, float AThickness) {
  std::vector<TGUID>& attached = gRZDesignTypesUnit.Attached;
  // Noted before it is attached, so a failure to grow the list cannot leave an extension that
  // unloading would miss. A type registered twice is noted once.
  if (std::find(attached.begin(), attached.end(), AStreamTypeID) == attached.end()) attached.push_back(AStreamTypeID);
  RZRegisterStreamExtention(AStreamTypeID, TRZStreamInfoRZEditorExtention::Create(
                                               IRZStreamInfoRZEditorExtention::IID, AColor, AThickness));
}

// On false, Color and Thickness keep what the caller put in them, so defaults can be set
// beforehand.
bool RZGetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& Color, float& Thickness) {
  TRZStreamInfoExtention* e = RZGetStreamExtentionFromID(AStreamTypeID);
  if (!e) return false;
  Ref<IRZStreamInfoRZEditorExtention> editor;
  if (!Supports(e, editor)) return false;
  TRZStreamInfoRZEditorExtention* ext = editor->GetInstance();
  // Matches the id that RZRegisterStreamColorThickness passes to Create.
  if (ext->ExtentionId() != IRZStreamInfoRZEditorExtention::IID) return false;
  Color = ext->Color();
  Thickness = ext->Thickness();
  return true;
}

// Each slot is freed, so an entry must be added only once and not be freed elsewhere. The pin and
// dispatcher an entry points to are not touched.
TRZEPinsList::~TRZEPinsList() {
  for (TRZEPinEntry* e : FItems) FreeObject(e);
}

TRZEPinEntry* TRZEPinsList::GetItem(int32_t AIndex) const {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FItems[size_t(AIndex)];
}

void TRZModulesColection::GetModules(const String&, const String&, const String& AFormName, const String&,
                                     TStrings*) {
  if (!AFormName.empty()) Add(AFormName);
}

namespace RZDesignTypes {

// TColor holds blue in the high byte and red in the low one: 0x000000FF is red and 0x00FF0000 is
// blue, the reverse of the usual web order.
KV_REGISTER(RZDesignTypes::Register)
void Register() {
  // Integers fuchsia, unsigned purple, floating point red, complex aqua,
  // Boolean and bytes blue, text teal, colours navy and light blue, date and
  // time yellow, clock orange; thicker for wider values and lists.
  static const TRZStreamColorThicknessRow rows[] = {
      {IRZIntegerStream::IID, 0x00FF00FF, 1.0f},
      {IRZCardinalStream::IID, 0x00800080, 1.0f},
      {IRZInt64Stream::IID, 0x00FF00FF, 1.2f},
      {IRZUInt64Stream::IID, 0x00800080, 1.2f},
      {IRZFloatStream::IID, 0x000000FF, 1.0f},
      {IRZRealStream::IID, 0x000000FF, 1.0f},
      {IRZRealComplexStream::IID, 0x00FFFF00, 1.0f},
      {IRZBoolStream::IID, 0x00FF0000, 1.0f},
      {IRZByteStream::IID, 0x00FF0000, 1.5f},
      {IRZCharStream::IID, 0x00808000, 1.0f},
      {IRZStringStream::IID, 0x00808000, 1.5f},
      {IRZStringListStream::IID, 0x00808000, 2.0f},
      {IRZColorStream::IID, 0x00800000, 1.0f},
      {IRZAlphaColorStream::IID, 0x00E6D8AD, 1.0f},
      {IRZSmallIntStream::IID, 0x00FF00FF, 1.0f},
      {IRZShortIntStream::IID, 0x00FF00FF, 1.0f},
      {IRZExtendedStream::IID, 0x000000FF, 1.0f},
      {IRZDateTimeStream::IID, 0x0000FFFF, 1.0f},
      {IRZTimeSpanStream::IID, 0x0000FFFF, 1.0f},
      {IRZStreamPersistStream::IID, 0x0000FF00, 2.0f},
      {IRZIntegerListStream::IID, 0x00FF00FF, 2.5f},
      {IRZInt64ListStream::IID, 0x00FF00FF, 2.5f},
      {IRZFloatListStream::IID, 0x000000FF, 2.5f},
      {IRZRealListStream::IID, 0x000000FF, 2.5f},
      {IRZClockStream::IID, 0x0000A5FF, 1.0f},
  };
  RZRegisterStreamColorThicknesses(rows);
}

} // namespace RZDesignTypes

} // namespace Korvane
