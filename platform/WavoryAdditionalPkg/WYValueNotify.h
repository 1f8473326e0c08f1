// The value-notify events of the Wavory additional package: method events
// (sender, value) that components publish to hand one received value to user
// code, one per value type. They run on the thread that delivers the value.
#pragma once

#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace Korvane {

using TWYBooleanValueNotify = TMethodPointer<void(TObject* Sender, bool AValue)>;
using TWYInt8ValueNotify = TMethodPointer<void(TObject* Sender, int8_t AValue)>;
using TWYUInt16ValueNotify = TMethodPointer<void(TObject* Sender, uint16_t AValue)>;
using TWYInt16ValueNotify = TMethodPointer<void(TObject* Sender, int16_t AValue)>;
using TWYUnsignedValueNotify = TMethodPointer<void(TObject* Sender, uint32_t AValue)>;
using TWYIntegerValueNotify = TMethodPointer<void(TObject* Sender, int32_t AValue)>;
using TWYFloatValueNotify = TMethodPointer<void(TObject* Sender, float AValue)>;
using TWYUInt64ValueNotify = TMethodPointer<void(TObject* Sender, uint64_t AValue)>;
using TWYInt64ValueNotify = TMethodPointer<void(TObject* Sender, int64_t AValue)>;
using TWYRealValueNotify = TMethodPointer<void(TObject* Sender, double AValue)>;
using TWYColorValueNotify = TMethodPointer<void(TObject* Sender, TColor AValue)>;
using TWYAlphaColorValueNotify = TMethodPointer<void(TObject* Sender, uint32_t AValue)>;
using TWYDateTimeValueNotify = TMethodPointer<void(TObject* Sender, TDateTime AValue)>;

namespace WYValueNotify {
// The unit registers nothing; it is named so the package lists its unit.
void RegisterPkg();
}

} // namespace Korvane
