#include "KVComponent.h"

#include <cmath>

#include "Korvane.DataProtection.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace Korvane {

KV_CLASS_IMPL(TKVInputOutputLockComponent)
KV_CLASS_IMPL(TKVOptionalVisibilityProperty)
KV_CLASS_IMPL(TKVOptionalSettingProperty)
KV_CLASS_IMPL(TKVIntegerPointProperty)
KV_CLASS_IMPL(TKVFloatPointProperty)
KV_CLASS_IMPL(TKVMasterPumping)
KV_CLASS_IMPL(TKVDefaultEnabledMasterPumping)
KV_CLASS_IMPL(TKVLogin)
KV_CLASS_IMPL(TKVBinaryPersistent)
KV_CLASS_IMPL(TKVCollectionPoint)
KV_CLASS_IMPL(TKVNamedCollectionItem)
KV_CLASS_IMPL(TKVOptionalNamedCollectionItem)
KV_CLASS_IMPL(TKVLanguage)

KV_PUBLISHED(TKVOptionalVisibilityProperty) {
  Published.Unit("KVComponent")
      .Property("Visible", &TKVOptionalVisibilityProperty::FVisible, &TKVOptionalVisibilityProperty::SetVisible)
      .Default(true);
}
KV_PUBLISHED(TKVOptionalSettingProperty) {
  Published.Unit("KVComponent")
      .Property("UseCurrent", &TKVOptionalSettingProperty::FUseCurrent, &TKVOptionalSettingProperty::SetUseCurrent)
      .Default(true);
}
KV_PUBLISHED(TKVIntegerPointProperty) {
  Published.Unit("KVComponent")
      .Property("X", &TKVIntegerPointProperty::FX, &TKVIntegerPointProperty::SetX).Default(0)
      .Property("Y", &TKVIntegerPointProperty::FY, &TKVIntegerPointProperty::SetY).Default(0);
}
KV_PUBLISHED(TKVFloatPointProperty) {
  Published.Unit("KVComponent")
      .Property("X", &TKVFloatPointProperty::FX, &TKVFloatPointProperty::SetX).Default(0.0f)
      .Property("Y", &TKVFloatPointProperty::FY, &TKVFloatPointProperty::SetY).Default(0.0f);
}
KV_PUBLISHED(TKVMasterPumping) {
  Published.Unit("KVComponent")
      .Property("Enabled", &TKVMasterPumping::FEnabled, &TKVMasterPumping::SetEnabled).Default(false)
      .Property("Priority", &TKVMasterPumping::FPriority, &TKVMasterPumping::SetPriority).Default(0u);
}
KV_PUBLISHED(TKVDefaultEnabledMasterPumping) {
  Published.Unit("KVComponent")
      .Property("Enabled", &TKVDefaultEnabledMasterPumping::FEnabled, &TKVDefaultEnabledMasterPumping::SetEnabled)
      .Default(true)
      .Property("Priority", &TKVDefaultEnabledMasterPumping::FPriority, &TKVDefaultEnabledMasterPumping::SetPriority)
      .Default(10u);
}
// The password is stored only in the protected form, and only when set; a
// plain value in an older diagram is still read.
KV_PUBLISHED(TKVLogin) {
  Published.Unit("KVComponent")
      .Property("UserName", &TKVLogin::FUserName, &TKVLogin::SetUserName)
      .Property("Password", &TKVLogin::FPassword, &TKVLogin::SetPassword)
      .Stored(&TKVLogin::IsPasswordStored)
      .Attr<StoredProtectedAttribute>();
}
KV_PUBLISHED(TKVCollectionPoint) {
  Published.Unit("KVComponent")
      .Property("X", &TKVCollectionPoint::FX, &TKVCollectionPoint::SetX).Default(0.0f)
      .Property("Y", &TKVCollectionPoint::FY, &TKVCollectionPoint::SetY).Default(0.0f);
}
KV_PUBLISHED(TKVNamedCollectionItem) {
  Published.Unit("KVComponent").Property("Name", &TKVNamedCollectionItem::FName, &TKVNamedCollectionItem::SetName);
}
KV_PUBLISHED(TKVOptionalNamedCollectionItem) {
  Published.Unit("KVComponent")
      .Property("Enabled", &TKVOptionalNamedCollectionItem::FEnabled, &TKVOptionalNamedCollectionItem::SetEnabled)
      .Default(true);
}

// ---------------------------------------------------------------------------

TKVInputOutputLockComponent::TKVInputOutputLockComponent(TComponent* AOwner) : TLockComponent(AOwner) {
  FInputLock = FLock;
  FOutputLock = TChangeNotifyLock::Create([this] { NotifyProp(); });
  FLock = TPairedLock::Create(FInputLock, FOutputLock, [this] { NotifyProp(); });
}

void TKVOptionalSettingProperty::AfterConstruction() {
  FUseCurrent = true;
  inherited::AfterConstruction();
}

TKVDefaultEnabledMasterPumping::TKVDefaultEnabledMasterPumping(TPersistent* AOwnerProperty,
                                                               const Ref<IChangeNotifyLock>& ALock,
                                                               const TProc<>& AOnChange)
    : TKVMasterPumping(AOwnerProperty, ALock, AOnChange) {
  FEnabled = true;
  FPriority = 10;
}

// ---------------------------------------------------------------------------

bool TKVBinaryPersistent::SetBytes(const TBytes& ABytes) {
  if (ABytes == FBytes) return false;
  FBytes = ABytes;
  return true;
}

void TKVBinaryPersistent::SerializationRead(IReader* AReader) {
  FBytes.clear();
  AReader->ReadBinary("_Data", FBytes);
}

void TKVBinaryPersistent::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  AWriter->WriteBinary("_Data", FBytes);
}

// ---------------------------------------------------------------------------

String TKVCollectionPoint::GetDisplayName() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return "(" + FloatToStr(static_cast<double>(FX)) + "," + FloatToStr(static_cast<double>(FY)) + ")";
}

void TKVNamedCollectionItem::SetName(const String& AValue) {
  FLock->GetAccess()->Setter(FName, AValue, [this] { InvalidateItem(); });
}

String TKVNamedCollectionItem::GetDisplayName() const {
  String name = Name();
  return name.empty() ? inherited::GetDisplayName() : name;
}

// ---------------------------------------------------------------------------

TKVLanguage::TKVLanguage(uint32_t AID) : FID(AID) {
  FIDGetter = [this] { return GetIntID(); };
}

String TKVLanguage::LocalizedName() const {
  // The language names of the identifiers the libraries offer, as the
  // languages call themselves.
  struct TName {
    uint32_t ID;
    const char* Name;
  };
  static const TName names[] = {
      {0x0405, "čeština"},        {0x0406, "dansk"},           {0x0407, "Deutsch"},
      {0x0408, "Ελληνικά"},       {0x0409, "English"},         {0x040A, "español"},
      {0x040B, "suomi"},          {0x040C, "français"},        {0x040E, "magyar"},
      {0x0410, "italiano"},       {0x0411, "日本語"},          {0x0412, "한국어"},
      {0x0413, "Nederlands"},     {0x0414, "norsk (bokmål)"},  {0x0415, "polski"},
      {0x0416, "português"},      {0x0418, "română"},          {0x0419, "русский"},
      {0x041D, "svenska"},        {0x041F, "Türkçe"},          {0x0422, "українська"},
      {0x0804, "中文(简体)"},     {0x0809, "English"},         {0x0C0A, "español"},
  };
  uint32_t id = ID();
  for (const TName& n : names)
    if (n.ID == id) return n.Name;
  return "";
}

// ---------------------------------------------------------------------------

TRect KVMakeRect(float ALeft, float ATop, float ARight, float ABottom) {
  // nearbyint rounds ties to even in the default rounding mode.
  auto r = [](float v) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(v))); };
  return TRect{r(ALeft), r(ATop), r(ARight), r(ABottom)};
}

int32_t KVColorToRGB(int32_t AColor) {
  if (AColor >= 0) return AColor;
  return SysColorRGB(static_cast<uint32_t>(AColor) & 0xFF);
}

double KVMinMax(double& AValue, double AMin, double AMax, bool ACondition) {
  if (!ACondition) return AValue;
  if (!(AValue >= AMin)) AValue = AMin;
  else if (AValue > AMax) AValue = AMax;
  return AValue;
}

} // namespace Korvane
