/*
 * Implements persistent drawing settings that turn into Canvexa brushes, pens and fonts on
 * request, and functions that paint bevelled frames and glossy fills. The settings nest: a
 * sub-object shares its owner's lock and reports a change through the owner's NotifyProp, so a
 * change deep inside climbs until the brush and pen above it have dropped their cached objects.
 * The next request rebuilds them from the current fields, for the bounds passed at that moment.
 * The 3D functions keep no state: they take a shade from an angle, ATop facing up and left and
 * ABottom down and right, and compose larger shapes from arcs, quads and lines.
 */
#include "KVGDIPlusProperties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "System.IOUtils.h"
#include "System.StrUtils.h"

namespace Korvane {

// Names are given by position, with no values beside them, so their order has to stay that of the
// enumerators. The first four also have to line up with TCXLinearGradientMode, because
// TKVGPBrush::Build casts this mode straight to that type; lmPoints takes another constructor
// there and never reaches the cast.
KV_PUBLISHED_TYPE(TKVGPLinerGradientBrushMode) {
  Published.Names({"lmHorizontal", "lmVertical", "lmForwardDiagonal", "lmBackwardDiagonal", "lmPoints"});
}
KV_PUBLISHED_TYPE(TKVGPBlendShapeType) { Published.Names({"bstNone", "bstTriangular", "bstBell"}); }
KV_PUBLISHED_TYPE(TCXBrushType) {
  Published.Names({"BrushTypeSolidColor", "BrushTypeHatchFill", "BrushTypeTextureFill", "BrushTypePathGradient",
                   "BrushTypeLinearGradient"});
}
KV_PUBLISHED_TYPE(TCXWrapMode) {
  Published.Names({"WrapModeTile", "WrapModeTileFlipX", "WrapModeTileFlipY", "WrapModeTileFlipXY", "WrapModeClamp"});
}
KV_PUBLISHED_TYPE(TCXDashStyle) {
  Published.Names({"DashStyleSolid", "DashStyleDash", "DashStyleDot", "DashStyleDashDot", "DashStyleDashDotDot",
                   "DashStyleCustom"});
}
KV_PUBLISHED_TYPE(TCXPenAlignment) { Published.Names({"PenAlignmentCenter", "PenAlignmentInset"}); }
KV_PUBLISHED_TYPE(TCXLineJoin) {
  Published.Names({"LineJoinMiter", "LineJoinBevel", "LineJoinRound", "LineJoinMiterClipped"});
}
KV_PUBLISHED_TYPE(TCXHatchStyle) {
  Published.Names(
      {"HatchStyleHorizontal", "HatchStyleVertical", "HatchStyleForwardDiagonal", "HatchStyleBackwardDiagonal",
       "HatchStyleCross", "HatchStyleDiagonalCross", "HatchStyle05Percent", "HatchStyle10Percent",
       "HatchStyle20Percent", "HatchStyle25Percent", "HatchStyle30Percent", "HatchStyle40Percent",
       "HatchStyle50Percent", "HatchStyle60Percent", "HatchStyle70Percent", "HatchStyle75Percent",
       "HatchStyle80Percent", "HatchStyle90Percent", "HatchStyleLightDownwardDiagonal",
       "HatchStyleLightUpwardDiagonal", "HatchStyleDarkDownwardDiagonal", "HatchStyleDarkUpwardDiagonal",
       "HatchStyleWideDownwardDiagonal", "HatchStyleWideUpwardDiagonal", "HatchStyleLightVertical",
       "HatchStyleLightHorizontal", "HatchStyleNarrowVertical", "HatchStyleNarrowHorizontal",
       "HatchStyleDarkVertical", "HatchStyleDarkHorizontal", "HatchStyleDashedDownwardDiagonal",
       "HatchStyleDashedUpwardDiagonal", "HatchStyleDashedHorizontal", "HatchStyleDashedVertical",
       "HatchStyleSmallConfetti", "HatchStyleLargeConfetti", "HatchStyleZigZag", "HatchStyleWave",
       "HatchStyleDiagonalBrick", "HatchStyleHorizontalBrick", "HatchStyleWeave", "HatchStylePlaid",
       "HatchStyleDivot", "HatchStyleDottedGrid", "HatchStyleDottedDiamond", "HatchStyleShingle",
       "HatchStyleTrellis", "HatchStyleSphere", "HatchStyleSmallGrid", "HatchStyleSmallCheckerBoard",
       "HatchStyleLargeCheckerBoard", "HatchStyleOutlinedDiamond", "HatchStyleSolidDiamond"});
}

namespace {

// Stores through the owner's lock; a change runs the object's NotifyProp.
template <class T> bool SetProp(TLockPersistent* AObject, T& AField, const T& AValue) {
  return AObject->Lock()->GetAccess()->Setter(AField, AValue, [AObject] { AObject->NotifyProp(); });
}

// The change closure a sub-object gets: its owner's change notification.
TProc<> NotifyOf(TLockPersistent* AOwner) {
  // The closure holds a bare pointer, so it must not run once the owner is gone. The sub-objects
  // built here are members of the owner they are given, which keeps that rule. The call goes
  // through the base type and still reaches the overrides of NotifyProp that drop cached brushes
  // and pens.
  return [AOwner] { AOwner->NotifyProp(); };
}

// Canvexa refuses, as GDI+ does, a list or pattern outside its rules (a blend
// or interpolation colours of one entry, a dash of length 0, an odd or falling
// compound list). Such a part is left off and the rest of the brush or pen
// kept, so what is drawn with it still draws while the user edits the list.
template <class F> void UnlessRefused(F AApply) {
  // ECXException alone is swallowed; anything else, such as a failed allocation, goes on to the
  // caller.
  try {
    AApply();
  } catch (const ECXException&) {
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Points and sizes

KV_CLASS_IMPL(TKVGPPoint)
KV_PUBLISHED(TKVGPPoint) {
  Published.Unit("KVGDIPlusProperties")
      .Property("X", &TKVGPPoint::GetX, &TKVGPPoint::SetX).Default(0.0f)
      .Property("Y", &TKVGPPoint::GetY, &TKVGPPoint::SetY).Default(0.0f);
}
void TKVGPPoint::SetX(float AValue) { SetProp(this, FPoint.X, AValue); }
float TKVGPPoint::GetY() { return FLock->GetAccess()->Getter(FPoint.Y); }
void TKVGPPoint::SetY(float AValue) { SetProp(this, FPoint.Y, AValue); }

KV_CLASS_IMPL(TKVGPCenterPoint)
KV_PUBLISHED(TKVGPCenterPoint) {
  Published.Property("AutoCenter", &TKVGPCenterPoint::AutoCenter, &TKVGPCenterPoint::SetAutoCenter).Default(true);
}
void TKVGPCenterPoint::SetAutoCenter(bool AValue) { SetProp(this, FAutoCenter, AValue); }

KV_CLASS_IMPL(TKVGPSize)
KV_PUBLISHED(TKVGPSize) {
  Published.Property("Width", &TKVGPSize::GetWidth, &TKVGPSize::SetWidth).Default(0.0f)
      .Property("Height", &TKVGPSize::GetHeight, &TKVGPSize::SetHeight).Default(0.0f);
}
float TKVGPSize::GetWidth() { return FLock->GetAccess()->Getter(FSize.Width); }
float TKVGPSize::GetHeight() { return FLock->GetAccess()->Getter(FSize.Height); }
// A size goes through SetterMin with 0 as its lower bound, where a point's coordinates use the
// unbounded SetProp. The closure passed along leads to the same NotifyProp.
void TKVGPSize::SetWidth(float AValue) { FLock->GetAccess()->SetterMin(FSize.Width, AValue, 0.0f, NotifyOf(this)); }
void TKVGPSize::SetHeight(float AValue) { FLock->GetAccess()->SetterMin(FSize.Height, AValue, 0.0f, NotifyOf(this)); }

// ---------------------------------------------------------------------------
// Lists

KV_CLASS_IMPL(TKVGPPoints)
KV_CLASS_IMPL(TKVGPColors)
KV_CLASS_IMPL(TKVGPBlends)
KV_CLASS_IMPL(TKVGPInterpolationColors)
KV_CLASS_IMPL(TKVGPSingleArray)
KV_CLASS_IMPL(TKVGPCustomDash)
KV_CLASS_IMPL(TKVGPPenCompound)

void TKVGPPoints::WriteEntry(TWriter* AWriter, const TPointF& AValue) {
  // A point is stored as a nested list of two singles, X first. ReadEntry has to consume the same
  // begin, values and end in the same order, or the reader loses its place for the entries that
  // follow.
  AWriter->WriteListBegin();
  AWriter->WriteSingle(AValue.X);
  AWriter->WriteSingle(AValue.Y);
  AWriter->WriteListEnd();
}
void TKVGPPoints::ReadEntry(TReader* AReader, TPointF& AValue) {
  AReader->ReadListBegin();
  AValue.X = AReader->ReadSingle();
  AValue.Y = AReader->ReadSingle();
  AReader->ReadListEnd();
}

// Colours are stored zero-extended to 64 bits and read back truncated to 32.
void TKVGPColors::WriteEntry(TWriter* AWriter, const TAlphaColor& AValue) {
  AWriter->WriteInteger(static_cast<int64_t>(AValue));
}
void TKVGPColors::ReadEntry(TReader* AReader, TAlphaColor& AValue) {
  AValue = static_cast<TAlphaColor>(static_cast<uint64_t>(AReader->ReadInt64()));
}

void TKVGPBlends::WriteEntry(TWriter* AWriter, const TKVGPBlendEntry& AValue) {
  // Position is stored ahead of Value, and ReadEntry relies on that order; both are plain singles,
  // so a swap would go unnoticed and exchange their meaning.
  AWriter->WriteListBegin();
  AWriter->WriteSingle(AValue.Position);
  AWriter->WriteSingle(AValue.Value);
  AWriter->WriteListEnd();
}
void TKVGPBlends::ReadEntry(TReader* AReader, TKVGPBlendEntry& AValue) {
  AReader->ReadListBegin();
  AValue.Position = AReader->ReadSingle();
  AValue.Value = AReader->ReadSingle();
  AReader->ReadListEnd();
}
TCXBlend TKVGPBlends::ToBlend() const {
  // Splits the pairs into the two parallel arrays SetBlend takes. Both grow in the same step, so
  // equal indices keep belonging together: entries (position 0, value 1) and (position 1, value 0)
  // give Factors {1, 0} and Positions {0, 1}.
  TCXBlend blend;
  for (const TKVGPBlendEntry& e : FItems) {
    blend.Factors.push_back(e.Value);
    blend.Positions.push_back(e.Position);
  }
  return blend;
}

void TKVGPInterpolationColors::WriteEntry(TWriter* AWriter, const TCXInterpolationColor& AValue) {
  // Colour and position follow each other without a list around them, unlike points and blends.
  // The reader therefore has to take exactly these two values per entry.
  AWriter->WriteInteger(static_cast<int64_t>(AValue.Color));
  AWriter->WriteSingle(AValue.Position);
}
void TKVGPInterpolationColors::ReadEntry(TReader* AReader, TCXInterpolationColor& AValue) {
  AValue.Color = static_cast<TAlphaColor>(static_cast<uint64_t>(AReader->ReadInt64()));
  AValue.Position = AReader->ReadSingle();
}
void TKVGPInterpolationColors::ApplyTo(TCXGradientBrush& ABrush) const {
  // Colours and positions are handed over as parallel arrays in list order. The order is not
  // corrected here: a list that Canvexa refuses leaves the brush with the two colours or surround
  // colours it already had.
  std::vector<TAlphaColor> colors;
  std::vector<float> positions;
  for (const TCXInterpolationColor& c : FItems) {
    colors.push_back(c.Color);
    positions.push_back(c.Position);
  }
  UnlessRefused([&] { ABrush.SetInterpolationColors(colors, positions); });
}

void TKVGPSingleArray::SetItem(int32_t AIndex, float AValue) {
  // The index is not checked, so it has to lie in 0..Count-1; a negative one would become a huge
  // unsigned value in the cast.
  float& item = FItems[static_cast<size_t>(AIndex)];
  // Limiting comes before the comparison, so a value that is limited to what the item already
  // holds counts as no change and sends no notification.
  const float value = Limit(AValue);
  if (item == value) return;
  item = value;
  NotifyProp();
}
void TKVGPSingleArray::Add(float AValue) { AddItem(Limit(AValue)); }
void TKVGPSingleArray::WriteEntry(TWriter* AWriter, const float& AValue) { AWriter->WriteSingle(AValue); }
// Stored values are limited as set ones are: a file cannot hold what the setters refuse.
void TKVGPSingleArray::ReadEntry(TReader* AReader, float& AValue) { AValue = Limit(AReader->ReadSingle()); }

// ---------------------------------------------------------------------------
// Brush parts

KV_CLASS_IMPL(TKVGPHatch)
KV_PUBLISHED(TKVGPHatch) {
  Published.Property("ForegroundColor", &TKVGPHatch::ForegroundColor, &TKVGPHatch::SetForegroundColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0xFFFFFFFF))
      .Property("BackgroundColor", &TKVGPHatch::BackgroundColor, &TKVGPHatch::SetBackgroundColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0))
      .Property("Style", &TKVGPHatch::Style, &TKVGPHatch::SetStyle).Default(HatchStyleHorizontal);
}
void TKVGPHatch::SetForegroundColor(TAlphaColor AValue) { SetProp(this, FForegroundColor, AValue); }
void TKVGPHatch::SetBackgroundColor(TAlphaColor AValue) { SetProp(this, FBackgroundColor, AValue); }
void TKVGPHatch::SetStyle(TCXHatchStyle AValue) { SetProp(this, FStyle, AValue); }

KV_CLASS_IMPL(TKVGPCenterColor)
KV_PUBLISHED(TKVGPCenterColor) {
  Published.Property("Color", &TKVGPCenterColor::Color, &TKVGPCenterColor::SetColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0xFFFFFFFF))
      .Property("Point", &TKVGPCenterColor::Point, &TKVGPCenterColor::SetPoint);
}
// The base is constructed first, so FLock is already set when FPoint receives it. A moved centre
// point then runs this object's NotifyProp, which passes the change on to the gradient and from
// there to the brush.
TKVGPCenterColor::TKVGPCenterColor(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                   const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FPoint{this, FLock, NotifyOf(this)} {}
void TKVGPCenterColor::SetColor(TAlphaColor AValue) { SetProp(this, FColor, AValue); }

KV_CLASS_IMPL(TKVGPGradient)
KV_PUBLISHED(TKVGPGradient) {
  Published.Property("Path", &TKVGPGradient::Path, &TKVGPGradient::SetPath)
      .Property("Colors", &TKVGPGradient::Colors, &TKVGPGradient::SetColors)
      .Property("CenterColor", &TKVGPGradient::CenterColor, &TKVGPGradient::SetCenterColor)
      .Property("GammaCorrection", &TKVGPGradient::GammaCorrection, &TKVGPGradient::SetGammaCorrection)
      .Default(false);
}
TKVGPGradient::TKVGPGradient(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                             const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FPath{this, FLock, NotifyOf(this)},
      FColors{this, FLock, NotifyOf(this)}, FCenterColor{this, FLock, NotifyOf(this)} {}
void TKVGPGradient::SetGammaCorrection(bool AValue) { SetProp(this, FGammaCorrection, AValue); }

KV_CLASS_IMPL(TKVGPBlendShape)
KV_PUBLISHED(TKVGPBlendShape) {
  Published.Property("ShapeType", &TKVGPBlendShape::ShapeType, &TKVGPBlendShape::SetShapeType).Default(bstNone)
      .Property("Focus", &TKVGPBlendShape::Focus, &TKVGPBlendShape::SetFocus).Default(0.5f)
      .Property("Scale", &TKVGPBlendShape::Scale, &TKVGPBlendShape::SetScale).Default(1.0f);
}
void TKVGPBlendShape::SetShapeType(TKVGPBlendShapeType AValue) { SetProp(this, FShapeType, AValue); }
void TKVGPBlendShape::SetFocus(float AValue) { SetProp(this, FFocus, AValue); }
void TKVGPBlendShape::SetScale(float AValue) { SetProp(this, FScale, AValue); }

KV_CLASS_IMPL(TKVGPBlend)
KV_PUBLISHED(TKVGPBlend) {
  Published.Property("Enabled", &TKVGPBlend::Enabled, &TKVGPBlend::SetEnabled).Default(false)
      .Property("Blends", &TKVGPBlend::Blends, &TKVGPBlend::SetBlends)
      .Property("Shape", &TKVGPBlend::Shape, &TKVGPBlend::SetShape);
}
TKVGPBlend::TKVGPBlend(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FBlends{this, FLock, NotifyOf(this)},
      FShape{this, FLock, NotifyOf(this)} {}
void TKVGPBlend::SetEnabled(bool AValue) { SetProp(this, FEnabled, AValue); }
void TKVGPBlend::ApplyTo(TCXGradientBrush& ABrush) const {
  // Enabled governs the list and the shape alike. The list is applied first and the shape last, so
  // when both are given the shape call has the final word.
  if (!FEnabled) return;
  // Canvexa, like GDI+, refuses an empty blend; an empty list sets none.
  if (!FBlends->IsEmpty()) {
    TCXBlend blend = FBlends->ToBlend();
    UnlessRefused([&] { ABrush.SetBlend(blend.Factors, blend.Positions); });
  }
  // Nor does it take a shape whose focus or scale lies outside 0..1: none is set then.
  const float focus = FShape->Focus(), scale = FShape->Scale();
  // The test is written as a negated range so that a NaN focus or scale is turned away too: each
  // comparison with NaN is false, and the negation makes the method return. With bstNone neither
  // call below is made.
  if (!(focus >= 0 && focus <= 1 && scale >= 0 && scale <= 1)) return;
  if (FShape->ShapeType() == bstTriangular) ABrush.SetBlendTriangularShape(focus, scale);
  else if (FShape->ShapeType() == bstBell) ABrush.SetBlendBellShape(focus, scale);
}

// ---------------------------------------------------------------------------
// Image

KV_CLASS_IMPL(TKVGPImage)

void TKVGPImage::SetGPImage(const CXImage& AValue) { SetProp(this, FImage, AValue); }

void TKVGPImage::Clear() {
  {
    // The section lives in its own block so that the write lock is released before NotifyProp
    // runs; code reacting to the change is then not called under this lock. An image that is
    // already empty returns without telling anyone.
    Ref<ILockSection> section = FLock->WriteLock();
    if (!FImage) return;
    FImage = nullptr;
  }
  NotifyProp();
}

void TKVGPImage::LoadFromFile(const String& AFileName) {
  // A missing file is reported here under its expanded path, before any decoder is tried.
  if (!FileExists(AFileName))
    throw EFOpenError(Format("Cannot open file \"%s\".", {ExpandFileName(AFileName)}));
  // The image is decoded before the lock is taken and before FImage is touched. If decoding
  // throws, the former image stays in place and no notification goes out.
  CXImage image = TCXImage::FromFile(AFileName);
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FImage = image;
  }
  NotifyProp();
}

void TKVGPImage::LoadFromStream(TStream* AStream) {
  // As with a file, decoding comes first, so a stream that cannot be read leaves the present image
  // alone. ReadData also comes this way, so loading stored data notifies like any other load.
  CXImage image = TCXImage::FromStream(*AStream);
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FImage = image;
  }
  NotifyProp();
}

void TKVGPImage::SaveToStream(TStream* AStream) { SaveToStream(AStream, "png"); }

void TKVGPImage::SaveToStream(TStream* AStream, const String& AFormat) {
  // The local reference keeps the image alive while it is written, even if FImage is replaced
  // meanwhile. With no image nothing is written to the stream, and no error is raised.
  CXImage image = GPImage();
  if (image) image->Save(*AStream, AFormat);
}

void TKVGPImage::SaveToFile(const String& AFileName, const String& AFormat) {
  CXImage image = GPImage();
  if (image) image->Save(AFileName, AFormat);
}

void TKVGPImage::SaveToFile(const String& AFileName) {
  // Derives the format from the extension: "photo.jpg" gives ".jpg", then "jpg", then the encoder
  // name "jpeg"; "photo.png" gives "png". A name without an extension is written as "bmp", and the
  // file name itself is left as it was.
  String format = ExtractFileExt(AFileName);
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  if (format.empty()) format = "bmp";
  else if (format == "jpg") format = "jpeg";
  SaveToFile(AFileName, format);
}

TStringList* TKVGPImage::GetFormats() {
  TStringList* list = TStringList::Create();
  // Turns encoder MIME types into the short names the save methods take: "image/png" loses its
  // first 6 characters and becomes "png". Types outside "image/" are passed over. The list is
  // newly created and not kept here, so the caller has to free it.
  for (const TCXImageCodecInfo& codec : TCXImage::GetImageEncoders())
    if (StartsStr("image/", codec.MimeType)) list->Add(codec.MimeType.substr(6));
  return list;
}

void TKVGPImage::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TKVGPImage*>(Source);
  if (!other) {
    inherited::Assign(Source);
    return;
  }
  // Assigning an image to itself would only encode and decode it again, so it ends here without a
  // notification.
  if (other == this) return;
  // The source is asked for its image before this object's write lock is taken, so the source
  // object is not called while that lock is held.
  CXImage source = other->GPImage();
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!source) FImage = nullptr;
    else {
      // The copy is made by encoding to PNG and decoding again, which gives this object an image
      // of its own instead of a shared reference. PNG is lossless, so pixels survive, though the
      // source's file format does not. FImage is assigned after both steps have succeeded, so a
      // failure keeps the old image.
      std::vector<uint8_t> png = source->SaveToBytes("png");
      FImage = TCXImage::FromBytes(png);
    }
  }
  NotifyProp();
}

void TKVGPImage::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // The picture is stored as a binary property named "Data"; the last argument says whether there
  // is anything to write, so an empty image adds no entry. The name is part of the stored form and
  // has to stay for existing data to load.
  AFiler->DefineBinaryProperty(
      "Data", [this](TStream* AStream) { ReadData(AStream); }, [this](TStream* AStream) { WriteData(AStream); },
      !IsEmpty());
}

void TKVGPImage::ReadData(TStream* AStream) { LoadFromStream(AStream); }
// Stored data is written as PNG whatever format the image was loaded from. Reading names no
// format, since LoadFromStream leaves recognising it to the decoder.
void TKVGPImage::WriteData(TStream* AStream) { SaveToStream(AStream, "png"); }

// ---------------------------------------------------------------------------
// Brush

KV_CLASS_IMPL(TKVGPBrush)
KV_PUBLISHED(TKVGPBrush) {
  // Color has a stored test where the other simple values have a constant default, because
  // SetColorDefault can give each brush a default of its own: the brush of a pen starts out red.
  Published.Property("BrushType", &TKVGPBrush::BrushType, &TKVGPBrush::SetBrushType).Default(BrushTypeSolidColor)
      .Property("Color", &TKVGPBrush::Color, &TKVGPBrush::SetColor).Alias<TAlphaColorAlias>().Stored(&TKVGPBrush::IsColorStored)
      .Property("Texture", &TKVGPBrush::Texture, &TKVGPBrush::SetTexture)
      .Property("Gradient", &TKVGPBrush::Gradient, &TKVGPBrush::SetGradient)
      .Property("Hatch", &TKVGPBrush::Hatch, &TKVGPBrush::SetHatch)
      .Property("Blend", &TKVGPBrush::Blend, &TKVGPBrush::SetBlend)
      .Property("InterpolationColors", &TKVGPBrush::InterpolationColors, &TKVGPBrush::SetInterpolationColors)
      .Property("WrapMode", &TKVGPBrush::WrapMode, &TKVGPBrush::SetWrapMode).Default(WrapModeClamp)
      .Property("LinearGradientMode", &TKVGPBrush::LinearGradientMode, &TKVGPBrush::SetLinearGradientMode)
      .Default(lmHorizontal);
}

// The scales are taken once, at construction. Build multiplies the gradient's path points by them,
// so the stored points stay unscaled.
TKVGPBrush::TKVGPBrush(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange,
                       float AXScale, float AYScale)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FXScale(AXScale), FYScale(AYScale),
      FTexture{this, FLock, NotifyOf(this)}, FGradient{this, FLock, NotifyOf(this)},
      FHatch{this, FLock, NotifyOf(this)}, FBlend{this, FLock, NotifyOf(this)},
      FInterpolationColors{this, FLock, NotifyOf(this)} {}

void TKVGPBrush::SetBrushType(TCXBrushType AValue) { SetProp(this, FBrushType, AValue); }
void TKVGPBrush::SetColor(TAlphaColor AValue) { SetProp(this, FColor, AValue); }
void TKVGPBrush::SetWrapMode(TCXWrapMode AValue) { SetProp(this, FWrapMode, AValue); }
void TKVGPBrush::SetLinearGradientMode(TKVGPLinerGradientBrushMode AValue) {
  SetProp(this, FLinearGradientMode, AValue);
}

void TKVGPBrush::SetColorDefault(TAlphaColor AValue) {
  // Sets value and default together, which makes the colour count as unchanged from its default.
  // No notification is sent, so the cache that NotifyProp would normally clear is cleared here by
  // hand.
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = AValue;
  FColorDefault = AValue;
  FCache = nullptr;
}

void TKVGPBrush::NotifyProp() {
  // The cache goes before the owner is told; an owner that asks for the brush while handling the
  // change then gets a new one and not the outdated one.
  FCache = nullptr;
  inherited::NotifyProp();
}

CXBrush TKVGPBrush::GetGPBrush(const TCXRectF& ARect) {
  // ARect matters only while the cache is empty: a brush built for one rectangle is returned for
  // later ones as well until a change or ClearCache drops it. A caller whose bounds have moved has
  // to clear the cache first to get a gradient laid out for them.
  if (!FCache) FCache = Build(ARect);
  return FCache;
}

CXBrush TKVGPBrush::Build(const TCXRectF& ARect) {
  TKVGPGradient* gradient = FGradient;
  switch (FBrushType) {
  case BrushTypeHatchFill:
    return New<TCXHatchBrush>(FHatch->Style(), FHatch->ForegroundColor(), FHatch->BackgroundColor());
  case BrushTypeTextureFill: {
    // Leaving the switch here leads to the solid brush at the end, so a texture brush without an
    // image still paints, in FColor.
    if (FTexture->IsEmpty()) break;
    Ref<TCXTextureBrush> brush = New<TCXTextureBrush>(FTexture->GPImage(), WrapModeTile);
    brush->SetWrapMode(FWrapMode);
    return brush;
  }
  case BrushTypePathGradient: {
    // A path gradient needs two points at least.
    if (gradient->Path()->Count() < 2) return New<TCXSolidBrush>(gradient->CenterColor()->Color());
    std::vector<TPointF> points = gradient->Path()->Items();
    // Works on a copy, so the list the user edits keeps its unscaled points. With scales 2 and 1.5
    // a point (10, 20) becomes (20, 30).
    for (TPointF& p : points) p = TPointF{p.X * FXScale, p.Y * FYScale};
    Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(points), WrapModeClamp);
    brush->SetCenterColor(gradient->CenterColor()->Color());
    brush->SetGammaCorrection(gradient->GammaCorrection());
    brush->SetWrapMode(FWrapMode);
    // One surround colour per point at most: colours beyond the points are not used.
    if (!gradient->Colors()->IsEmpty()) {
      const std::vector<TAlphaColor>& colors = gradient->Colors()->Items();
      // With 5 colours and 3 points the first 3 colours are passed; with 2 colours and 3 points
      // both are, and the brush gets fewer colours than points.
      brush->SetSurroundColors(std::span(colors).first(std::min(colors.size(), points.size())));
    }
    TKVGPCenterPoint* center = gradient->CenterColor()->Point();
    if (!center->AutoCenter()) brush->SetCenterPoint(center->Point());
    if (!FInterpolationColors->IsEmpty()) FInterpolationColors->ApplyTo(*brush);
    // The blend comes after the interpolation colours, here and in the linear case, so changing
    // the order would change which of the two is set last.
    FBlend->ApplyTo(*brush);
    return brush;
  }
  case BrushTypeLinearGradient: {
    const std::vector<TPointF>& path = gradient->Path()->Items();
    TPointF p1, p2;
    // The first two points count, and they are used in lmPoints mode; the other modes lay the
    // gradient over the rectangle. Further points in the list are ignored.
    if (path.size() >= 1) p1 = TPointF{path[0].X * FXScale, path[0].Y * FYScale};
    if (path.size() >= 2) p2 = TPointF{path[1].X * FXScale, path[1].Y * FYScale};
    const std::vector<TAlphaColor>& colors = gradient->Colors()->Items();
    // Missing colours are filled in with opaque red for the first and opaque yellow for the
    // second, so an empty colour list still gives a visible gradient.
    const TAlphaColor c1 = colors.size() >= 1 ? colors[0] : 0xFFFF0000;
    const TAlphaColor c2 = colors.size() >= 2 ? colors[1] : 0xFFFFFF00;
    // GDI+ does not accept the clamp mode on a linear gradient, yet clamp is the default of
    // WrapMode. It is replaced by tiling for this brush alone; FWrapMode keeps its value for the
    // other brush types.
    const TCXWrapMode wrap = FWrapMode == WrapModeClamp ? WrapModeTile : FWrapMode;
    // The bounds of a straight line have no width or no height; the gradient
    // then runs over one unit across it, keeping its direction along it.
    TCXRectF rect = ARect;
    if (rect.Width == 0) rect.Width = 1;
    if (rect.Height == 0) rect.Height = 1;
    // Points a gradient cannot be laid between (equal, too close or not
    // finite: its matrix has no inverse) give it no direction: it is its first colour.
    const TPointF d{p2.X - p1.X, p2.Y - p1.Y};
    // The determinant of this matrix is the squared distance between the points: for (0, 0) and
    // (3, 4) it is 3*3 + 4*4 = 25, for equal points 0. The test runs before the constructor so
    // that degenerate points never reach it.
    if (FLinearGradientMode == lmPoints && !TCXMatrix(d.X, d.Y, -d.Y, d.X, p1.X, p1.Y).IsInvertible())
      return New<TCXSolidBrush>(c1);
    Ref<TCXLinearGradientBrush> brush =
        FLinearGradientMode == lmPoints
            ? New<TCXLinearGradientBrush>(p1, p2, c1, c2)
            : New<TCXLinearGradientBrush>(rect, c1, c2, static_cast<TCXLinearGradientMode>(FLinearGradientMode));
    brush->SetGammaCorrection(gradient->GammaCorrection());
    brush->SetWrapMode(wrap);
    if (!FInterpolationColors->IsEmpty()) FInterpolationColors->ApplyTo(*brush);
    FBlend->ApplyTo(*brush);
    return brush;
  }
  default: break;
  }
  // Reached by the solid type, by a texture brush without an image and by a type value outside the
  // cases above.
  return New<TCXSolidBrush>(FColor);
}

// ---------------------------------------------------------------------------
// Pen

KV_CLASS_IMPL(TKVGPDashStyle)
KV_PUBLISHED(TKVGPDashStyle) {
  Published.Property("Style", &TKVGPDashStyle::Style, &TKVGPDashStyle::SetStyle).Default(DashStyleSolid)
      .Property("Offset", &TKVGPDashStyle::Offset, &TKVGPDashStyle::SetOffset).Default(0.0f)
      .Property("CustomDash", &TKVGPDashStyle::CustomDash, &TKVGPDashStyle::SetCustomDash);
}
TKVGPDashStyle::TKVGPDashStyle(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                               const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FCustomDash{this, FLock, NotifyOf(this)} {}
void TKVGPDashStyle::SetStyle(TCXDashStyle AValue) { SetProp(this, FStyle, AValue); }
void TKVGPDashStyle::SetOffset(float AValue) { SetProp(this, FOffset, AValue); }

KV_CLASS_IMPL(TKVGPPen)
KV_PUBLISHED(TKVGPPen) {
  Published.Property("Brush", &TKVGPPen::Brush, &TKVGPPen::SetBrush)
      .Property("Width", &TKVGPPen::Width, &TKVGPPen::SetWidth).Default(1.0f)
      .Property("Alignment", &TKVGPPen::Alignment, &TKVGPPen::SetAlignment).Default(PenAlignmentCenter)
      .Property("MiterLimit", &TKVGPPen::MiterLimit, &TKVGPPen::SetMiterLimit).Default(0.0f)
      .Property("DashStyle", &TKVGPPen::DashStyle, &TKVGPPen::SetDashStyle)
      .Property("LineJoin", &TKVGPPen::LineJoin, &TKVGPPen::SetLineJoin).Default(LineJoinMiter)
      .Property("Compound", &TKVGPPen::Compound, &TKVGPPen::SetCompound);
}

TKVGPPen::TKVGPPen(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange,
                   float AXScale, float AYScale)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FXScale(AXScale), FYScale(AYScale),
      FBrush{this, FLock, NotifyOf(this), AXScale, AYScale}, FDashStyle{this, FLock, NotifyOf(this)},
      FCompound{this, FLock, NotifyOf(this)} {
  // Done in the body, when all members exist. SetColorDefault sends no notification, so the owner,
  // which may itself still be under construction, is not called from here.
  FBrush->SetColorDefault(0xFFFF0000);
}

void TKVGPPen::SetWidth(float AValue) {
  FLock->GetAccess()->SetterMinExlude(FWidth, AValue, 0.0f, 0.0001f, NotifyOf(this));
}
void TKVGPPen::SetAlignment(TCXPenAlignment AValue) { SetProp(this, FAlignment, AValue); }
void TKVGPPen::SetMiterLimit(float AValue) { SetProp(this, FMiterLimit, AValue); }
void TKVGPPen::SetLineJoin(TCXLineJoin AValue) { SetProp(this, FLineJoin, AValue); }

void TKVGPPen::NotifyProp() {
  // Drops the built pen before passing the change on. A change inside the brush has by then
  // cleared the brush's own cache, because the brush's NotifyProp runs first and calls this one
  // through its closure.
  FCache = nullptr;
  inherited::NotifyProp();
}

CXPen TKVGPPen::GetGPPenInt(const TCXRectF& ARect, float AWidthFactor) {
  // The rectangle and the width factor are used for the first build and ignored while the cache
  // holds. Two callers with different factors would share one pen unless the cache is cleared
  // between them.
  if (!FCache) FCache = Build(ARect, AWidthFactor);
  return FCache;
}

CXPen TKVGPPen::Build(const TCXRectF& ARect, float AWidthFactor) {
  // The width follows the horizontal scale alone: width 2, factor 1.5 and scale 2 give a pen of 6.
  // The brush comes from its own cache, so clearing just the pen would wrap the old brush again.
  CXPen pen = New<TCXPen>(FBrush->GetGPBrush(ARect), AWidthFactor * FWidth * FBrush->XScale());
  pen->SetAlignment(FAlignment);
  pen->SetMiterLimit(FMiterLimit);
  pen->SetDashOffset(FDashStyle->Offset());
  pen->SetLineJoin(FLineJoin);
  // The custom style is never set as a style; handing over the pattern is what makes the pen
  // dashed. Without an accepted pattern the new pen keeps its solid line.
  if (FDashStyle->Style() == DashStyleCustom) {
    // Canvexa, like GDI+, refuses an empty pattern or one holding a length of
    // 0 (or one not finite): the pen then stays solid.
    if (!FDashStyle->CustomDash()->IsEmpty())
      UnlessRefused([&] { pen->SetDashPattern(FDashStyle->CustomDash()->Items()); });
  } else {
    pen->SetDashStyle(FDashStyle->Style());
  }
  if (!FCompound->IsEmpty()) UnlessRefused([&] { pen->SetCompoundArray(FCompound->Items()); });
  return pen;
}

KV_CLASS_IMPL(TKVGPOptionalPen)
KV_PUBLISHED(TKVGPOptionalPen) {
  Published.Property("Enabled", &TKVGPOptionalPen::Enabled, &TKVGPOptionalPen::SetEnabled)
      .Stored(&TKVGPOptionalPen::IsEnabledStored);
}
void TKVGPOptionalPen::SetEnabled(bool AValue) { SetProp(this, FEnabled, AValue); }
void TKVGPOptionalPen::SetEnabledDefault(bool AValue) {
  // The default is changed first, so that when SetEnabled notifies, value and default already
  // agree.
  FEnabledDefault = AValue;
  SetEnabled(AValue);
}

// ---------------------------------------------------------------------------
// Pen collection

TAlphaColor KVChooseColor(std::span<const TAlphaColor> APalette, const std::vector<TAlphaColor>& AUsed) {
  // Picks the palette colour used least often. The strict comparison lets the earlier entry win a
  // tie: with palette red, green, blue and red, red, green in use, the counts are 2, 1, 0 and blue
  // is taken. With nothing in use the first entry wins. An empty palette gives opaque red, as do
  // colours that have each been used 22000 times or more.
  int64_t best = 22000;
  TAlphaColor result = 0xFFFF0000;
  for (TAlphaColor color : APalette) {
    const int64_t count = std::count(AUsed.begin(), AUsed.end(), color);
    if (count < best) {
      best = count;
      result = color;
    }
  }
  return result;
}

KV_CLASS_IMPL(TKVGPPenCollectionItem)
KV_PUBLISHED(TKVGPPenCollectionItem) {
  Published.Property("Pen", &TKVGPPenCollectionItem::Pen, &TKVGPPenCollectionItem::SetPen);
}

TKVGPPenCollectionItem::TKVGPPenCollectionItem(TCollection* ACollection) : TLockCollectionItem(ACollection) {
  // Inside a pen collection the pen takes over its change closure and scales. In a collection of
  // another type the cast gives null and the pen is created without a change closure or scales
  // from it.
  auto* pens = dynamic_cast<TKVGPPenCollection*>(ACollection);
  FPen = pens ? TKVGPPen::Create(this, FLock, pens->ItemChange(), pens->XScale(), pens->YScale())
              : TKVGPPen::Create(this, FLock);
}

// The item owns its pen, which is a separate object and not a member by value, so it has to be
// freed here.
TKVGPPenCollectionItem::~TKVGPPenCollectionItem() { FreeObject(FPen); }

void TKVGPPenCollectionItem::Assign(TPersistent* Source) {
  // Copies the settings into the pen this item already owns; the pointer itself is not taken over,
  // or two items would free the same pen.
  if (auto* other = dynamic_cast<TKVGPPenCollectionItem*>(Source)) FPen->Assign(other->FPen);
  else inherited::Assign(Source);
}

KV_CLASS_IMPL(TKVGPPenCollection)

TKVGPPenCollection::TKVGPPenCollection(TPersistent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                       const TProc<>& AOnChange, float AXScale, float AYScale)
    : TTypedCollection(AOwner, ALock), FOnChange(AOnChange), FXScale(AXScale), FYScale(AYScale) {
  // This closure is handed to the pens of the items. It stays silent while Notify picks a colour
  // and while an update batch is open; Update, in contrast, tells the owner without looking at
  // either. It captures this collection, so the pens must not outlive it.
  FItemChange = [this] {
    if (!FChoosingColor && UpdateCount() == 0 && FOnChange) FOnChange();
  };
}

const std::vector<TAlphaColor>& TKVGPPenCollection::PenPalette() {
  static const std::vector<TAlphaColor> palette{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                                                0xFFFF7F50, 0xFF808000, 0xFFFFFFFF, 0xFF90EE90, 0xFF800080,
                                                0xFFFF00FF, 0xFF00FFFF, 0xFF008080, 0xFF000080};
  return palette;
}

void TKVGPPenCollection::Update(TCollectionItem* Item) {
  inherited::Update(Item);
  if (FOnChange) FOnChange();
}

// The new item counts too: its brush still holds red at this point. Its
// colour is written untold; the creation then tells the owner.
void TKVGPPenCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  inherited::Notify(Item, Action);
  // Colours are given out when an item is added; other actions end after the inherited handling.
  if (Action != cnAdded) return;
  std::vector<TAlphaColor> used;
  // The pen of each item is dereferenced, so it has to exist by the time the notification arrives.
  // Since the new pen's red is counted, the first pen added finds red used once and green not at
  // all and becomes green; the second sees green and red and becomes blue.
  for (int32_t i = 0; i < Count(); ++i) used.push_back(GetNoLockItem(i)->Pen()->Brush()->Color());
  auto* item = static_cast<TKVGPPenCollectionItem*>(Item);
  // SetColor would climb through brush and pen into FItemChange; the flag silences that step. It
  // has to be reset on failure as well, or later changes to the pens would go unreported, hence
  // the catch that resets and rethrows.
  FChoosingColor = true;
  try {
    item->Pen()->Brush()->SetColor(KVChooseColor(PenPalette(), used));
  } catch (...) {
    FChoosingColor = false;
    throw;
  }
  FChoosingColor = false;
  // The creation tells the owner; the collection's update that follows, again.
  if (FOnChange) FOnChange();
}

KV_CLASS_IMPL(TKVGPOptionalMultiPen)
KV_PUBLISHED(TKVGPOptionalMultiPen) {
  Published.Property("AdditionalPens", &TKVGPOptionalMultiPen::AdditionalPens,
                     &TKVGPOptionalMultiPen::SetAdditionalPens)
      .Stored(&TKVGPOptionalMultiPen::IsAdditionalPensStored);
}

// The additional pens share this object's lock and scales, and a change in one of them arrives at
// this pen's NotifyProp like a change of its own.
TKVGPOptionalMultiPen::TKVGPOptionalMultiPen(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                             const TProc<>& AOnChange, float AXScale, float AYScale)
    : TKVGPOptionalPen(AOwnerProperty, ALock, AOnChange, AXScale, AYScale),
      FAdditionalPens{this, FLock, NotifyOf(this), AXScale, AYScale} {}

// ---------------------------------------------------------------------------
// Fonts

KV_CLASS_IMPL(TKVGPBasicFont)
KV_PUBLISHED(TKVGPBasicFont) {
  Published.Property("Name", &TKVGPBasicFont::Name, &TKVGPBasicFont::SetName).Default(String("Microsoft Sans Serif"))
      .Property("Style", &TKVGPBasicFont::Style, &TKVGPBasicFont::SetStyle).Stored(&TKVGPBasicFont::IsStyleStored);
}
void TKVGPBasicFont::SetName(const String& AValue) { SetProp(this, FName, AValue); }
void TKVGPBasicFont::SetStyle(TFontStyles AValue) { SetProp(this, FStyle, AValue); }
void TKVGPBasicFont::SetStyleDefault(TFontStyles AValue) {
  // As with SetEnabledDefault, the default is in place before the setter runs and may notify.
  FStyleDefault = AValue;
  SetStyle(AValue);
}

KV_CLASS_IMPL(TKVGPSimpleBrushFont)
KV_PUBLISHED(TKVGPSimpleBrushFont) {
  Published.Property("Brush", &TKVGPSimpleBrushFont::Brush, &TKVGPSimpleBrushFont::SetBrush);
}
TKVGPSimpleBrushFont::TKVGPSimpleBrushFont(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                           const TProc<>& AOnChange, float AXScale, float AYScale)
    : TKVGPBasicFont(AOwnerProperty, ALock, AOnChange), FXScale(AXScale), FYScale(AYScale),
      FBrush{this, FLock, NotifyOf(this), AXScale, AYScale} {}

KV_CLASS_IMPL(TKVGPSimpleFont)
KV_PUBLISHED(TKVGPSimpleFont) { Published.Property("Pen", &TKVGPSimpleFont::Pen, &TKVGPSimpleFont::SetPen); }
TKVGPSimpleFont::TKVGPSimpleFont(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                 const TProc<>& AOnChange, float AXScale, float AYScale)
    : TKVGPSimpleBrushFont(AOwnerProperty, ALock, AOnChange, AXScale, AYScale),
      FPen{this, FLock, NotifyOf(this), AXScale, AYScale} {}

void TKVGPSimpleFont::NotifyProp() {
  // A changed name or size alters the outlines and so the bounds, without passing through the pen.
  // The pen is dropped here because its brush was laid out for the earlier bounds.
  FPen->ClearCache();
  // The pen's brush keeps a cache of its own. Without this line the pen would be rebuilt around
  // the brush of the old bounds.
  FPen->Brush()->ClearCache();
  inherited::NotifyProp();
}

void TKVGPSimpleFont::DrawOnGraphics(TCXGraphics& AGraphics, const TCXGraphicsPath& APath, float AWidthFactor) {
  // Fill, main outline and additional outlines all use the bounds of this one path, so their
  // gradients line up with each other.
  const TCXRectF bounds = APath.GetBounds();
  AGraphics.FillPath(*Brush()->GetGPBrush(bounds), APath);
  // A disabled pen hides the additional pens too, as the loop below is not reached.
  if (!FPen->Enabled()) return;
  AGraphics.DrawPath(*FPen->GetGPPenInt(bounds, AWidthFactor), APath);
  TKVGPPenCollection* pens = FPen->AdditionalPens();
  // Drawn in collection order over the fill and the main outline, so a later pen lies on top; a
  // wide one can cover those before it.
  for (int32_t i = 0; i < pens->Count(); ++i)
    AGraphics.DrawPath(*pens->GetItem(i)->Pen()->GetGPPenInt(bounds, AWidthFactor), APath);
}

KV_CLASS_IMPL(TKVGPBrushFont)
KV_PUBLISHED(TKVGPBrushFont) { Published.Property("Size", &TKVGPBrushFont::Size, &TKVGPBrushFont::SetSize); }
void TKVGPBrushFont::SetSize(int32_t AValue) { SetProp(this, FSize, AValue); }
// A new font object is created on each call. There is no cache as with brushes and pens, so a
// caller drawing many strings should keep the result.
CXFont TKVGPBrushFont::GetGPFont() { return New<TCXFont>(Name(), static_cast<float>(FSize), GPStyle()); }

KV_CLASS_IMPL(TKVGPFont)
KV_PUBLISHED(TKVGPFont) { Published.Property("Size", &TKVGPFont::Size, &TKVGPFont::SetSize); }
void TKVGPFont::SetSize(int32_t AValue) { SetProp(this, FSize, AValue); }
CXFont TKVGPFont::GetGPFont() { return New<TCXFont>(Name(), static_cast<float>(FSize), GPStyle()); }

KV_CLASS_IMPL(TKVGPOptionalText)
KV_PUBLISHED(TKVGPOptionalText) {
  Published.Property("Font", &TKVGPOptionalText::Font, &TKVGPOptionalText::SetFont)
      .Property("Enabled", &TKVGPOptionalText::Enabled, &TKVGPOptionalText::SetEnabled).Default(true);
}
TKVGPOptionalText::TKVGPOptionalText(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                     const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FFont{this, FLock, NotifyOf(this), 1.0f, 1.0f} {}
void TKVGPOptionalText::SetEnabled(bool AValue) { SetProp(this, FEnabled, AValue); }

// ---------------------------------------------------------------------------
// Colour items

KV_CLASS_IMPL(TKVGPColorItem)
KV_PUBLISHED(TKVGPColorItem) {
  Published.Property("Color", &TKVGPColorItem::Color, &TKVGPColorItem::SetColor).Alias<TAlphaColorAlias>();
}

void TKVGPColorItem::SetColor(TAlphaColor AValue) {
  // Called without a closure, Setter reports by its result whether the value changed; an equal
  // value ends here and nobody is told.
  if (!FLock->GetAccess()->Setter(FColor, AValue)) return;
  // Within a batch of the collection its end tells.
  if (Collection() && Collection()->UpdateCount() > 0) return;
  // An item has no change closure of its own and finds its listener through the collection. An
  // item outside a collection, or in one of another type, changes silently.
  if (auto* items = dynamic_cast<TKVGPColorItemsBase*>(Collection()))
    if (items->OnChange()) items->OnChange()();
}

void TKVGPColorItem::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TKVGPColorItem*>(Source)) SetColor(other->Color());
  else inherited::Assign(Source);
}

void TKVGPColorItemsBase::ChooseColor(TCollection* ACollection, TCollectionItem* AItem) {
  std::vector<TAlphaColor> used;
  // The new item is left out of the count, unlike in the pen collection. The first item thus gets
  // the first palette colour, where the first added pen gets the second.
  for (int32_t i = 0; i < ACollection->Count(); ++i)
    if (ACollection->Items(i) != AItem) used.push_back(static_cast<TKVGPColorItem*>(ACollection->Items(i))->FColor);
  // Written straight to the field, so choosing a colour sends no notification.
  static_cast<TKVGPColorItem*>(AItem)->FColor = KVChooseColor(FPalette, used);
}

KV_CLASS_IMPL(TKVGPColorItems)

namespace {
// Stored collection items name their class: both item classes are found by name.
const struct TRegisterItemClasses {
  // Runs when this global is constructed, during static initialisation, so both names are known
  // before ordinary program code starts reading stored collections.
  TRegisterItemClasses() { RegisterClasses({TKVGPPenCollectionItem::ClassInfo(), TKVGPColorItem::ClassInfo()}); }
} GRegisterItemClasses;
} // namespace

// ---------------------------------------------------------------------------
// 3D drawing

namespace {

// Clamps in 64 bits before narrowing; a direct cast would wrap 300 round to 44.
uint8_t Channel(int64_t AValue) { return static_cast<uint8_t>(std::clamp<int64_t>(AValue, 0, 255)); }

float Degrees(double ARadians) { return static_cast<float>(ARadians * 180.0 / std::numbers::pi); }

Ref<TCXSolidBrush> Solid(TAlphaColor AColor) { return New<TCXSolidBrush>(AColor); }

void FillQuad(const CXGraphics& AGraphics, TAlphaColor AColor, TPointF A, TPointF B, TPointF C, TPointF D) {
  const TPointF points[4] = {A, B, C, D};
  AGraphics->FillPolygon(*Solid(AColor), points);
}

TPointF Add(TPointF A, TPointF B) { return {A.X + B.X, A.Y + B.Y}; }
TPointF Sub(TPointF A, TPointF B) { return {A.X - B.X, A.Y - B.Y}; }
TPointF Times(double AFactor, TPointF A) {
  return {static_cast<float>(AFactor * A.X), static_cast<float>(AFactor * A.Y)};
}
// Unit vector at an angle, with Y growing downward as on screen: U of a right angle is (0, 1),
// which points down. V is the same with Y mirrored, so it points up there; the round diamond frame
// uses it to reflect its upper sides into lower ones.
TPointF U(double ATheta) { return {static_cast<float>(std::cos(ATheta)), static_cast<float>(std::sin(ATheta))}; }
TPointF V(double ATheta) { return {static_cast<float>(std::cos(ATheta)), static_cast<float>(-std::sin(ATheta))}; }

// The four vertices of the diamond in ARect: left, top, right, bottom.
std::array<TPointF, 4> DiamondPoints(const TCXRectF& R) {
  return {TPointF{R.X, R.Y + R.Height / 2}, TPointF{R.X + R.Width / 2, R.Y}, TPointF{R.X + R.Width, R.Y + R.Height / 2},
          TPointF{R.X + R.Width / 2, R.Y + R.Height}};
}

// One vanishing side is enough to treat the corner as sharp, because an arc with no width or no
// height cannot be built.
bool PlainCorner(TCXSizeF ACorner) { return ACorner.Width <= 0.001f || ACorner.Height <= 0.001f; }

// The gloss brush: from the glass colour towards the highlight, forward diagonal.
Ref<TCXLinearGradientBrush> GlossBrush(const TCXRectF& ARect, TAlphaColor AGlass, TAlphaColor AHighlight,
                                       std::span<const float> APositions) {
  // A factor is the share of the highlight: 0.35 at the upper left corner, full strength over the
  // second and third position, half at the fourth, pure glass colour from the fifth on. APositions
  // must therefore hold six rising values from 0 to 1, and as SetBlend is not wrapped here, a
  // refusal reaches the caller.
  static const float factors[6] = {0.35f, 1, 1, 0.5f, 0, 0};
  Ref<TCXLinearGradientBrush> brush =
      New<TCXLinearGradientBrush>(ARect, AGlass, AHighlight, LinearGradientModeForwardDiagonal);
  brush->SetBlend(factors, APositions);
  return brush;
}

// The rectangle gloss over the square of the longer side, positions scaled by the aspect.
Ref<TCXLinearGradientBrush> SquareGlossBrush(const TCXRectF& R, TAlphaColor AGlass, TAlphaColor AHighlight) {
  // Using a square keeps the diagonal at 45 degrees for any aspect. Scaling the inner positions
  // moves the gloss towards the upper left, into the part the rectangle covers: 200 x 100 gives k
  // = 0.5 and positions 0, 0.05, 0.15, 0.25, 0.35, 1.
  const float m = std::max(R.Width, R.Height);
  // An empty rectangle would divide 0 by 0; k = 1 keeps the positions valid.
  const float k = m > 0 ? std::min(R.Width, R.Height) / m : 1.0f;
  const float positions[6] = {0, 0.1f * k, 0.3f * k, 0.5f * k, 0.7f * k, 1};
  return GlossBrush(TCXRectF{R.X, R.Y, m, m}, AGlass, AHighlight, positions);
}

CXGraphicsPath RoundRectanglePath(const TCXRectF& R, TCXSizeF C) {
  CXGraphicsPath path = New<TCXGraphicsPath>();
  // The corner size is a pair of radii, doubled here for the arc boxes. The round diamond
  // functions differ: there the corner is already the full size of the ellipse.
  const float w = 2 * C.Width, h = 2 * C.Height;
  // The four quarter arcs run clockwise from the left edge. Each arc added to a figure is joined
  // to the end of the previous one by a line, so the straight sides come from the order of the
  // calls.
  path->AddArc(R.X, R.Y, w, h, 180, 90);
  path->AddArc(R.X + R.Width - w, R.Y, w, h, 270, 90);
  path->AddArc(R.X + R.Width - w, R.Y + R.Height - h, w, h, 0, 90);
  path->AddArc(R.X, R.Y + R.Height - h, w, h, 90, 90);
  path->CloseFigure();
  return path;
}

// The sector ring of KVDrawArc3DF and KVDrawEllipse3DF: sectors of 6 degrees
// every 5, each a path gradient from the colour of the previous angle at the
// rim to the colour of its own at the centre, painted into an image that
// textures the pen which draws the arc.
void DrawGradientArc(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                     float AWidth, float AStart, int32_t ASteps, bool ANudge, bool AFullEllipse, float ASweep) {
  // The picture covers the ring with half the pen width and 5 units more on each side. A 200 x 200
  // ring with pen width 10 gives a 220 x 220 picture whose origin lies 10 units left of and above
  // ARect.
  const TCXRectF imageRect{0, 0, ARect.Width + AWidth + 10, ARect.Height + AWidth + 10};
  // A ring no bitmap holds (a size not finite, or typed far too large) is not drawn.
  const float sideX = imageRect.Width + 1, sideY = imageRect.Height + 1;
  // Has to precede the conversion to integers below, which is undefined for values that are not
  // finite or do not fit. The negated form rejects NaN as well.
  if (!(std::isfinite(sideX) && std::isfinite(sideY) && sideX < float(TCXImage::MaxSide) &&
        sideY < float(TCXImage::MaxSide)))
    return;
  const float originX = ARect.X - AWidth / 2 - 5, originY = ARect.Y - AWidth / 2 - 5;
  const int32_t fullW = static_cast<int32_t>(Round(imageRect.Width + 1)),
                fullH = static_cast<int32_t>(Round(imageRect.Height + 1));
  // Only the part of the picture the pen can show is painted: the target's
  // clip (in world units) with a margin of two pixels for the texture's
  // sampling, so a ring far larger than the target costs what the target
  // does. Whole pixels, so what is painted is what the whole picture holds.
  const TCXRectF clip = AGraphics->GetClipBounds();
  // Turns a clip range, relative to the picture, into a pixel range. From 30.4 to 80.2 gives 30 -
  // 2 = 28 up to 81 + 2 = 83, limited to 0..AFull. A range that is not finite selects the whole
  // side. The limits are applied as doubles, before the cast, so a huge clip cannot overflow an
  // int32.
  auto span = [](double AFrom, double ATo, int32_t AFull, int32_t& AStartPixel, int32_t& AEndPixel) {
    if (!(std::isfinite(AFrom) && std::isfinite(ATo))) {
      AStartPixel = 0, AEndPixel = AFull;
      return;
    }
    AStartPixel = int32_t(std::clamp(std::floor(AFrom) - 2, 0.0, double(AFull)));
    AEndPixel = int32_t(std::clamp(std::ceil(ATo) + 2, 0.0, double(AFull)));
  };
  int32_t x0, x1, y0, y1;
  span(double(clip.X) - originX, double(clip.X) + clip.Width - originX, fullW, x0, x1);
  span(double(clip.Y) - originY, double(clip.Y) + clip.Height - originY, fullH, y0, y1);
  // The clip misses the picture altogether, so nothing would be seen and no bitmap is created.
  if (x1 <= x0 || y1 <= y0) return;
  CXBitmap bitmap = New<TCXBitmap>(x1 - x0, y1 - y0);
  {
    // The inner block ends the graphics object, and with it the drawing into the bitmap, before
    // the bitmap is made into a texture.
    CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
    // Shifts the drawing so that the coordinates below stay those of the whole picture although
    // the bitmap holds just the part from (x0, y0).
    g->TranslateTransform(float(-x0), float(-y0));
    const TPointF c{imageRect.Width / 2, imageRect.Height / 2};
    const float r = imageRect.Width / 2;
    TAlphaColor prev = KVColorFromAngle(ATop, ABottom, AStart * std::numbers::pi / 180);
    float a = AStart;
    // Each pie begins a degree inside the one before it, which hides the seams. From 180 degrees
    // the first covers 179 to 185, the second 184 to 190, and 18 steps end at 270.
    for (int32_t i = 0; i < ASteps; ++i) {
      a += 5;
      const double rad = a * std::numbers::pi / 180, before = (a - 6) * std::numbers::pi / 180;
      TPointF p1 = Add(c, Times(r, U(before)));
      TPointF p2 = Add(c, Times(r, U(rad)));
      if (ANudge) {
        // Two rim points on one level, or one above the other, would span an area without height
        // or width for the path gradient. Moving the second by 0.01 avoids that without a visible
        // effect.
        if (p1.Y == p2.Y) p2.Y += 0.01f;
        if (p1.X == p2.X) p2.X += 0.01f;
      }
      const TPointF ends[2] = {p1, p2};
      Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(ends), WrapModeClamp);
      brush->SetCenterPoint(c);
      const TAlphaColor surround[1] = {prev};
      brush->SetSurroundColors(surround);
      const TAlphaColor next = KVColorFromAngle(ATop, ABottom, rad);
      brush->SetCenterColor(next);
      g->FillPie(*brush, imageRect.X, imageRect.Y, imageRect.Width, imageRect.Height, a - 6, 6);
      // The centre colour of this sector becomes the rim colour of the next, which carries the
      // shade on from sector to sector.
      prev = next;
    }
  }
  Ref<TCXTextureBrush> texture = New<TCXTextureBrush>(CXImage(bitmap), WrapModeTile);
  // Puts the texture where the painted part belongs in the target. Both the picture's origin and
  // the cut-off part x0, y0 have to be added, or the shading would slide along the ring.
  texture->TranslateTransform(originX + float(x0), originY + float(y0));
  CXPen pen = New<TCXPen>(CXBrush(texture), AWidth);
  // The pen strokes the plain ellipse or arc; the texture supplies the shading, and whatever of
  // the picture lies outside the stroke stays unseen.
  if (AFullEllipse) AGraphics->DrawEllipse(*pen, ARect.X, ARect.Y, ARect.Width, ARect.Height);
  else AGraphics->DrawArc(*pen, ARect.X, ARect.Y, ARect.Width, ARect.Height, AStart, ASweep);
}

} // namespace

TAlphaColor KVDimColor(TAlphaColor AColor, double AFactor) {
  // Scales red, green and blue and keeps alpha. A factor of 0.5 turns 200 into 100; 1.5 would give
  // 300 and stops at 255, and a negative factor ends at 0.
  auto dim = [AFactor](uint8_t AChannel) { return Channel(std::min<int64_t>(255, Round(AChannel * AFactor))); };
  return KVMakeColor(KVGetAlpha(AColor), dim(KVGetRed(AColor)), dim(KVGetGreen(AColor)), dim(KVGetBlue(AColor)));
}

TAlphaColor KVInterpolateColorF(TAlphaColor AStart, TAlphaColor AEnd, double ACoefficient) {
  // Bends the linear coefficient into a soft S: 0, 0.5 and 1 stay, 0.25 becomes 0.155 and 0.75
  // becomes 0.845, so colours linger near both ends. The clamp also catches coefficients outside
  // 0..1. Alpha is mixed like the other channels.
  const double a = std::clamp(ACoefficient - 0.095 * std::sin(2 * std::numbers::pi * ACoefficient), 0.0, 1.0);
  auto mix = [a](uint8_t S, uint8_t E) { return Channel(Round(S + (double(E) - S) * a)); };
  return KVMakeColor(mix(KVGetAlpha(AStart), KVGetAlpha(AEnd)), mix(KVGetRed(AStart), KVGetRed(AEnd)),
                     mix(KVGetGreen(AStart), KVGetGreen(AEnd)), mix(KVGetBlue(AStart), KVGetBlue(AEnd)));
}

TAlphaColor KVColorFromAngle(TAlphaColor AStart, TAlphaColor AEnd, double AAngle) {
  // Maps an angle to a coefficient by a sine shifted by a quarter of pi. With Y downward, 225
  // degrees points up and left and gives 0, which is AStart; 45 degrees gives 1, which is AEnd.
  // Angles 180 and 270 both give about 0.146, and 0 and 90 about 0.854, so the top and left sides
  // of a frame match, as do the right and bottom.
  return KVInterpolateColorF(AStart, AEnd, std::sin(AAngle + 0.7853982) / 2 + 0.5);
}

// Plain reciprocals: where the cosine or sine is 0 or nearly so, the result is infinite or very
// large.
double KVSec(double AValue) { return 1 / std::cos(AValue); }
double KVCsc(double AValue) { return 1 / std::sin(AValue); }

void KVDrawLine3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, float X1, float Y1, float X2,
                   float Y2, float AWidth, bool AInverted) {
  // The shade depends on the drawing direction. A line from left to right has angle 0 and, turned
  // by pi, is shaded like the top side of a frame, close to ATop; inverted it keeps 0 and is close
  // to ABottom. Swapping the end points has the same effect as inverting.
  double theta = std::atan2(double(Y2) - Y1, double(X2) - X1);
  if (!AInverted) theta += std::numbers::pi;
  CXPen pen = New<TCXPen>(KVColorFromAngle(ATop, ABottom, theta), AWidth);
  AGraphics->DrawLine(*pen, X1, Y1, X2, Y2);
}

void KVDrawFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                    float AWidth) {
  // Transform and smoothing are saved here and put back at the end, since both are changed on the
  // caller's graphics object.
  const TCXMatrix transform = AGraphics->GetTransform();
  const TCXSmoothingMode smoothing = AGraphics->GetSmoothingMode();
  // ARect is the centre line of the border, so the origin moves out by half the width. With W =
  // 100, H = 50 and w = 4 the outer edge runs from (0, 0) to (104, 54) and the inner one from (4,
  // 4) to (100, 50).
  AGraphics->TranslateTransform(ARect.X - AWidth / 2, ARect.Y - AWidth / 2);
  AGraphics->SetSmoothingMode(SmoothingModeDefault);
  const float W = ARect.Width, H = ARect.Height, w = AWidth;
  // The sides, in the order top, left, right, bottom, are quads with slanted ends that meet along
  // the corner diagonals. Their angles give top and left the shade near ATop, right and bottom the
  // one near ABottom.
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, std::numbers::pi), {0, 0}, {W + w, 0}, {W, w}, {w, w});
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, 3 * std::numbers::pi / 2), {0, H + w}, {0, 0}, {w, w}, {w, H});
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, std::numbers::pi / 2), {W + w, 0}, {W + w, H + w}, {W, H}, {W, w});
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, 0), {0, H + w}, {W + w, H + w}, {W, H}, {w, H});
  AGraphics->SetTransform(transform);
  AGraphics->SetSmoothingMode(smoothing);
}

void KVDrawDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth) {
  const float W = ARect.Width, H = ARect.Height;
  // AWidth is measured across a slanted side; hx and hy are what it takes up horizontally and
  // vertically. For W = H the angle is 45 degrees, and a width of 10 gives 14.14 for both.
  const double beta = std::atan2(W, H);
  const float hx = static_cast<float>(AWidth * KVSec(beta)), hy = static_cast<float>(AWidth * KVCsc(beta));
  // The centre of the outer diamond, which is W + hx wide and H + hy high once the origin has
  // moved out by half of hx and hy.
  const float a = (W + hx) / 2, b = (H + hy) / 2;
  const double alpha = std::atan2(H, W);
  const TCXMatrix transform = AGraphics->GetTransform();
  AGraphics->TranslateTransform(ARect.X - hx / 2, ARect.Y - hy / 2);
  // Each side is drawn 0.2 units past the vertices so that neighbours overlap and no gap shows at
  // the tips.
  const float o = 0.2f;
  // Swapping the two colours stands in for turning the angle by pi. When W = H the upper left side
  // comes out as ATop, the lower right one as ABottom, and the two others halfway between them.
  FillQuad(AGraphics, KVColorFromAngle(ABottom, ATop, alpha), {0, b + o}, {a + o, 0}, {a + o, hy}, {hx, b + o});
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, std::numbers::pi - alpha), {a - o, 0}, {W + hx, b + o}, {W, b + o},
           {a - o, hy});
  FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, alpha), {W + hx, b - o}, {a - o, H + hy}, {a - o, H},
           {W, b - o});
  FillQuad(AGraphics, KVColorFromAngle(ABottom, ATop, std::numbers::pi - alpha), {a + o, H + hy}, {0, b - o}, {hx, b - o},
           {a + o, H});
  AGraphics->SetTransform(transform);
}

void KVDrawArc3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                  float AWidth, float AStartAngle, float ASweepAngle) {
  // Counts 5 degree steps by integer division of both ends: start 180 and sweep 90 give 270 / 5 -
  // 180 / 5 = 54 - 36 = 18 sectors. A negative sweep gives a negative count, which is raised to 0
  // so that no sector is painted.
  const int64_t steps = Round(AStartAngle + ASweepAngle) / 5 - Round(AStartAngle) / 5;
  DrawGradientArc(AGraphics, ATop, ABottom, ARect, AWidth, AStartAngle, static_cast<int32_t>(std::max<int64_t>(steps, 0)),
                  true, false, ASweepAngle);
}

void KVDrawEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                      float AWidth) {
  // 72 sectors of 5 degrees make the full turn of 360.
  DrawGradientArc(AGraphics, ATop, ABottom, ARect, AWidth, 0, 72, false, true, 360);
}

void KVDrawGlobeEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth) {
  // The aspect shortens the plain zones at both ends of the blend. A 200 x 100 ellipse has k =
  // 0.5, so ATop holds up to 0.07, ABottom from 0.93 on, and the change lies between.
  const float k = std::min(ARect.Width, ARect.Height) / std::max(ARect.Width, ARect.Height);
  // The brush covers the outer half of the pen as well; otherwise the gradient would repeat on the
  // rim.
  const TCXRectF grown{ARect.X - AWidth / 2, ARect.Y - AWidth / 2, ARect.Width + AWidth, ARect.Height + AWidth};
  Ref<TCXLinearGradientBrush> brush = New<TCXLinearGradientBrush>(grown, ATop, ABottom, 45.0f, false);
  const float factors[4] = {0, 0, 1, 1};
  const float positions[4] = {0, 0.14f * k, 1 - 0.14f * k, 1};
  brush->SetBlend(factors, positions);
  CXPen pen = New<TCXPen>(CXBrush(brush), AWidth);
  AGraphics->DrawEllipse(*pen, ARect.X, ARect.Y, ARect.Width, ARect.Height);
}

void KVDrawRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                             const TCXRectF& ARect, TCXSizeF ACorner, float AWidth) {
  // Sharp corners leave no arcs to draw, so the mitred frame takes over.
  if (PlainCorner(ACorner)) {
    KVDrawFrame3DF(AGraphics, ATop, ABottom, ARect, AWidth);
    return;
  }
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width, H = ARect.Height, cw = ACorner.Width, ch = ACorner.Height;
  // The corner sizes are radii, hence the doubled boxes. At 180 and 270 degrees an arc has the
  // shade of the left and top sides, at 0 and 90 that of the right and bottom, so each arc ends in
  // the colours of the sides it meets. Some boxes are half a unit larger to close the joints.
  KVDrawArc3DF(AGraphics, ATop, ABottom, {X, Y, 2 * cw + 0.5f, 2 * ch + 0.5f}, AWidth, 180, 90);
  KVDrawArc3DF(AGraphics, ATop, ABottom, {X, Y + H - 2 * ch, 2 * cw + 0.5f, 2 * ch}, AWidth, 90, 90);
  KVDrawArc3DF(AGraphics, ATop, ABottom, {X + W - 2 * cw, Y, 2 * cw, 2 * ch + 0.5f}, AWidth, 270, 90);
  KVDrawArc3DF(AGraphics, ATop, ABottom, {X + W - 2 * cw, Y + H - 2 * ch, 2 * cw, 2 * ch}, AWidth, 0, 90);
  auto side = [&](double AAngle, float X1, float Y1, float X2, float Y2) {
    CXPen pen = New<TCXPen>(KVColorFromAngle(ATop, ABottom, AAngle), AWidth);
    AGraphics->DrawLine(*pen, X1, Y1, X2, Y2);
  };
  // The sides are drawn after the arcs and run on by 0.5 at one end and 1 at the other, covering
  // the joints. Their angles are those of KVDrawFrame3DF.
  side(std::numbers::pi, X + cw - 0.5f, Y, X + W - cw + 1, Y);
  side(3 * std::numbers::pi / 2, X, Y + ch - 0.5f, X, Y + H - ch + 1);
  side(std::numbers::pi / 2, X + W, Y + ch - 0.5f, X + W, Y + H - ch + 1);
  side(0, X + cw - 0.5f, Y + H, X + W - cw + 1, Y + H);
}

TCXSizeF KVDrawRoundDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                                    const TCXRectF& ARect, TCXSizeF ACorner, float AWidth) {
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width, H = ARect.Height, cw = ACorner.Width, ch = ACorner.Height;
  const float w = AWidth;
  // Nothing to draw at a size that is not finite (the inner frame below would never end).
  if (!std::isfinite(cw) || !std::isfinite(ch) || !std::isfinite(w)) return {0, 0};
  // Half the turn of the left and right corners; the top and bottom corners take the rest. The
  // corner size is the full ellipse here, so W - cw and H - ch span the centres of opposite corner
  // ellipses.
  const double phi = std::atan2(W - cw, H - ch);
  const float phiDeg = Degrees(phi);
  // With corners at least as large as the pen is wide, the inner radius does not go below 0 and
  // the frame can be made of four arcs and four sides.
  if (cw >= w && ch >= w) {
    // Each arc is lengthened by 1.5 degrees at both ends to reach under the sides. With phi at 45
    // degrees this one starts at 133.5 and sweeps 93.
    KVDrawArc3DF(AGraphics, ATop, ABottom, {X, Y + (H - ch) / 2, cw, ch}, w, 180 - phiDeg - 1.5f, 2 * phiDeg + 3);
    KVDrawArc3DF(AGraphics, ATop, ABottom, {X + (W - cw) / 2, Y, cw, ch}, w, phiDeg + 180 - 1.5f, 180 - 2 * phiDeg + 3);
    KVDrawArc3DF(AGraphics, ATop, ABottom, {X + W - cw, Y + (H - ch) / 2, cw, ch}, w, 360 - phiDeg - 1.5f,
                 2 * phiDeg + 3);
    KVDrawArc3DF(AGraphics, ATop, ABottom, {X + (W - cw) / 2, Y + H - ch, cw, ch}, w, phiDeg + 360 - 1.5f,
                 180 - 2 * phiDeg + 3);
    // Centres of the left, top, right and bottom corner ellipses, from which the ends of the sides
    // are measured.
    const TPointF QL{X + cw / 2, Y + H / 2}, QT{X + W / 2, Y + ch / 2}, QR{X + W - cw / 2, Y + H / 2},
        QB{X + W / 2, Y + H - ch / 2};
    // Outer and inner radius of the stroke, both taken from the corner width. psi mirrors phi for
    // the sides on the right. The delta of about 3 degrees pushes the ends of each side a little
    // over the arcs.
    const double ro = (cw + w) / 2, ri = (cw - w) / 2, psi = std::numbers::pi - phi, delta = 0.05235988;
    const double alpha = std::atan2(H - ch, W - cw);
    FillQuad(AGraphics, KVColorFromAngle(ABottom, ATop, alpha), Sub(QL, Times(ro, U(phi - delta))),
             Sub(QL, Times(ri, U(phi - delta))), Sub(QT, Times(ri, U(phi + delta))), Sub(QT, Times(ro, U(phi + delta))));
    FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, std::numbers::pi - alpha), Sub(QT, Times(ri, U(psi - delta))),
             Sub(QT, Times(ro, U(psi - delta))), Sub(QR, Times(ro, U(psi + delta))), Sub(QR, Times(ri, U(psi + delta))));
    // The lower sides repeat the upper ones with V in place of U, which mirrors them vertically.
    FillQuad(AGraphics, KVColorFromAngle(ABottom, ATop, std::numbers::pi - alpha), Sub(QL, Times(ro, V(phi - delta))),
             Sub(QL, Times(ri, V(phi - delta))), Sub(QB, Times(ri, V(phi + delta))), Sub(QB, Times(ro, V(phi + delta))));
    FillQuad(AGraphics, KVColorFromAngle(ATop, ABottom, alpha), Sub(QB, Times(ri, V(psi - delta))),
             Sub(QB, Times(ro, V(psi - delta))), Sub(QR, Times(ro, V(psi + delta))), Sub(QR, Times(ri, V(psi + delta))));
    return {0, 0};
  }
  // The corner is too small for the pen, so the frame is split into an outer ring with round
  // corners of size s and a sharp inner frame. For a square diamond with w = 10 and no corner, s
  // is 5, the ring is 5 wide and 5 remain for the inner frame.
  const float s = cw / 2 + w / 2;
  float inner;
  TCXSizeF result;
  if (s <= 0) {
    inner = w;
    result = {static_cast<float>(inner * KVSec(phi) - w), static_cast<float>(inner * KVCsc(phi) - w)};
  } else {
    // Corner and width are both s here, so the call takes the arc branch above and the recursion
    // ends after one level. The rectangle is placed so that the ring's outer edge is that of the
    // full frame: with w = 10 and s = 5 it starts 2.5 outside X and is 5 wider.
    KVDrawRoundDiamondFrame3DF(AGraphics, ATop, ABottom, {X - w / 2 + s / 2, Y - w / 2 + s / 2, W + w - s, H + w - s},
                               {s, s}, s);
    inner = w - s;
    // The result is how far the thickness of the two layers along each axis exceeds w. In the
    // square example that is 5 * 1.414 + 5 - 10, about 2.07, in both directions. The arc branch
    // returns 0 for both.
    result = {static_cast<float>(inner * KVSec(phi) + s - w), static_cast<float>(inner * KVCsc(phi) + s - w)};
  }
  const float hx = static_cast<float>(inner * KVSec(phi) + cw), hy = static_cast<float>(inner * KVCsc(phi) + ch);
  // The extra 1.5 makes the inner frame reach under the ring, so no line of background shows
  // between the two layers.
  KVDrawDiamondFrame3DF(AGraphics, ATop, ABottom, {X + hx / 2, Y + hy / 2, W - hx, H - hy}, inner + 1.5f);
  return result;
}

void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                         const TCXRectF& ARect) {
  AGraphics->FillRectangle(*SquareGlossBrush(ARect, AGlass, AHighlight), ARect);
}

void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect) {
  KVGlossRectangle3DF(AGraphics, AGlass, KVDefaultGlossHighlight, ARect);
}

namespace {
Ref<TCXLinearGradientBrush> DiamondGlossBrush(const TCXRectF& ARect, TAlphaColor AGlass, TAlphaColor AHighlight) {
  // Fixed positions suffice here, as the brush covers ARect itself and not a square around it.
  static const float positions[6] = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
  return GlossBrush(ARect, AGlass, AHighlight, positions);
}
} // namespace

void KVGlossDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect) {
  const std::array<TPointF, 4> points = DiamondPoints(ARect);
  AGraphics->FillPolygon(*DiamondGlossBrush(ARect, AGlass, AHighlight), points);
}

void KVGlossRoundDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                            const TCXRectF& ARect, TCXSizeF ACorner) {
  KVFillRoundDiamondF(AGraphics, CXBrush(DiamondGlossBrush(ARect, AGlass, AHighlight)), ARect, ACorner);
}

void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                              const TCXRectF& ARect, TCXSizeF ACorner) {
  // Arcs need a size above 0, so a sharp corner is raised to a tiny one instead of being handled
  // by a path of its own.
  const TCXSizeF corner{std::max(ACorner.Width, 1e-6f), std::max(ACorner.Height, 1e-6f)};
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width;
  // The band along the top uses half the highlight's alpha, 255 becoming 127, because the full
  // gloss is painted over it afterwards.
  const TAlphaColor halfHighlight = MakeARGBColor(static_cast<uint8_t>(KVGetAlpha(AHighlight) / 2), AHighlight);
  // The band is one unit higher than the cap it fills, so the cap ends before the gradient does
  // and would start again.
  Ref<TCXLinearGradientBrush> band = New<TCXLinearGradientBrush>(TCXRectF{X, Y, W, corner.Height + 1}, AGlass,
                                                                 halfHighlight, LinearGradientModeVertical);
  const float factors[5] = {0, 0.36f, 0.7f, 1, 0.1f};
  const float positions[5] = {0, 0.35f, 0.55f, 0.85f, 1};
  band->SetBlend(factors, positions);
  // The two upper corner arcs, joined along the top edge and closed by a straight line at the
  // height where the corners end, form the cap.
  TCXGraphicsPath top;
  top.AddArc(X, Y, 2 * corner.Width, 2 * corner.Height, 180, 90);
  top.AddArc(X + W - 2 * corner.Width, Y, 2 * corner.Width, 2 * corner.Height, 270, 90);
  top.CloseFigure();
  AGraphics->FillPath(*band, top);
  AGraphics->FillPath(*SquareGlossBrush(ARect, AGlass, AHighlight), *RoundRectanglePath(ARect, corner));
}

void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect,
                              TCXSizeF ACorner) {
  KVGlossRoundRectangle3DF(AGraphics, AGlass, KVDefaultGlossHighlight, ARect, ACorner);
}

void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect) {
  // The highlight is painted in two layers, so its alpha is first cut to three quarters: 255
  // becomes 191.
  const TAlphaColor highlight =
      MakeARGBColor(static_cast<uint8_t>(Round(KVGetAlpha(AHighlight) * 0.75)), AHighlight);
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width, H = ARect.Height;
  // The glass colour is laid under the highlights as a plain ellipse, and skipped when it is fully
  // transparent.
  if (KVGetAlpha(AGlass) != 0) AGraphics->FillEllipse(*Solid(AGlass), X, Y, W, H);
  const float m = std::max(W, H), k = std::min(W, H) / m;
  // The highlight is laid out near the top of a square with the longer side m: for m = 200 it
  // starts at (18, 6) from the corner and measures 164 x 140. The transform below brings it to its
  // place.
  const TCXRectF R{X + 0.09f * m, Y + 0.03f * m, 0.82f * m, 0.7f * m};
  const TCXRectF grown{R.X, R.Y, R.Width + 1, R.Height + 1};
  Ref<TCXLinearGradientBrush> linear =
      New<TCXLinearGradientBrush>(grown, 0x00000000, highlight, LinearGradientModeVertical);
  // Together with the transparent start colour, a focus of 0.05 puts the brightest line close to
  // the upper edge and lets it fade downward.
  linear->SetBlendBellShape(0.05f, 1);
  TCXGraphicsPath outline;
  outline.AddEllipse(grown.X, grown.Y, grown.Width, grown.Height);
  Ref<TCXPathGradientBrush> radial = New<TCXPathGradientBrush>(outline);
  radial->SetCenterColor(highlight);
  const TAlphaColor surround[1] = {0x00000000};
  radial->SetSurroundColors(surround);
  // The centre lies a sixth of the way down instead of in the middle, so the glow gathers at the
  // upper rim.
  radial->SetCenterPoint(TPointF{R.X + R.Width / 2, R.Y + R.Height / 6});
  // In a path gradient position 0 is the outline and 1 the centre, so these factors rise from the
  // transparent edge to the full highlight.
  const float factors[4] = {0, 0.6f, 0.9f, 1};
  const float positions[4] = {0, 0.3f, 0.6f, 1};
  radial->SetBlend(factors, positions);
  const TCXMatrix transform = AGraphics->GetTransform();
  // These calls act on a point in reverse order: the centre of the square moves to the origin, the
  // highlight turns 45 degrees anticlockwise from the top to the upper left, the shorter axis is
  // squeezed by k, and the result moves to the centre of the ellipse. Scaling before turning would
  // tilt the squeezed shape.
  AGraphics->TranslateTransform(X + W / 2, Y + H / 2);
  if (W > H) AGraphics->ScaleTransform(1, k);
  else AGraphics->ScaleTransform(k, 1);
  AGraphics->RotateTransform(-45);
  AGraphics->TranslateTransform(-(X + m / 2), -(Y + m / 2));
  AGraphics->FillEllipse(*radial, R.X, R.Y, R.Width, R.Height);
  AGraphics->FillEllipse(*linear, R.X, R.Y, R.Width, R.Height);
  AGraphics->SetTransform(transform);
}

void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect) {
  KVGlossEllipse3DF(AGraphics, AGlass, KVDefaultGlossHighlight, ARect);
}

void KVFillBulb3DF(const CXGraphics& AGraphics, TAlphaColor AColor, const TCXRectF& ARect) {
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width, H = ARect.Height;
  AGraphics->FillEllipse(*Solid(AColor), X, Y, W, H);
  TCXGraphicsPath highlight;
  // The highlight is a smaller ellipse pushed up and left. For W = 220 it starts 10 units left of
  // X and is about 178.5 wide, which puts its centre near X + 79 while that of the bulb is at X +
  // 110.
  highlight.AddEllipse(X - W / 22, Y - H / 22, W - W / 5.3f, H - H / 5.3f);
  Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(highlight);
  const TAlphaColor surround[1] = {0x00000000};
  brush->SetSurroundColors(surround);
  // Nearly opaque white in the middle, fading to the transparent surround colour at the outline of
  // the highlight.
  brush->SetCenterColor(KVMakeColor(215, 255, 255, 255));
  AGraphics->FillEllipse(*brush, X, Y, W, H);
  // The rim is stroked with the same gradient, so it is brightened where the highlight reaches it
  // and does not get a colour of its own.
  CXPen pen = New<TCXPen>(CXBrush(brush), 1.0f);
  AGraphics->DrawEllipse(*pen, X, Y, W, H);
}

CXGraphicsPath KVCreateRoundDiamondPathF(const TCXRectF& ARect, TCXSizeF ACorner) {
  CXGraphicsPath path = New<TCXGraphicsPath>(FillModeAlternate);
  path->StartFigure();
  // For a sharp corner the four vertices are enough, and arcs without a size are avoided.
  if (PlainCorner(ACorner)) {
    const std::array<TPointF, 4> points = DiamondPoints(ARect);
    path->AddLines(points);
    path->CloseFigure();
    return path;
  }
  const float X = ARect.X, Y = ARect.Y, W = ARect.Width, H = ARect.Height, cw = ACorner.Width, ch = ACorner.Height;
  // The corners turn through A at the left and right and Bs at the top and bottom, together 360
  // degrees. With W = 100, H = 50 and a corner of 10 x 10, phi is atan2(90, 40), about 66 degrees,
  // so A is 132 and Bs 48; a square diamond gives 90 for each.
  const float phi = Degrees(std::atan2(W - cw, H - ch));
  const float A = 2 * phi, Bs = 180 - A;
  // Clockwise from the left corner: each arc ends where the next side begins, and the path adds
  // the slanted sides as connecting lines. Another order would draw lines across the shape.
  path->AddArc(X, Y + (H - ch) / 2, cw, ch, 180 - phi, A);
  path->AddArc(X + (W - cw) / 2, Y, cw, ch, phi + 180, Bs);
  path->AddArc(X + W - cw, Y + (H - ch) / 2, cw, ch, 360 - phi, A);
  path->AddArc(X + (W - cw) / 2, Y + H - ch, cw, ch, phi + 360, Bs);
  path->CloseFigure();
  return path;
}

void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const TCXRectF& ARect, TCXSizeF ACorner) {
  if (PlainCorner(ACorner)) AGraphics->DrawPolygon(*APen, DiamondPoints(ARect));
  else AGraphics->DrawPath(*APen, *KVCreateRoundDiamondPathF(ARect, ACorner));
}

void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const CXBrush& ABrush, const TCXRectF& ARect,
                         TCXSizeF ACorner) {
  // Filled first, so that the inner half of the outline is not covered by the brush.
  KVFillRoundDiamondF(AGraphics, ABrush, ARect, ACorner);
  KVDrawRoundDiamondF(AGraphics, APen, ARect, ACorner);
}

void KVFillRoundDiamondF(const CXGraphics& AGraphics, const CXBrush& ABrush, const TCXRectF& ARect, TCXSizeF ACorner) {
  // Makes the same choice between polygon and path as the drawing function, so fill and outline
  // follow the same shape for any corner size.
  if (PlainCorner(ACorner)) AGraphics->FillPolygon(*ABrush, DiamondPoints(ARect));
  else AGraphics->FillPath(*ABrush, *KVCreateRoundDiamondPathF(ARect, ACorner));
}

// The list objects' members (KVGDIPlusValues.h).
void TKVGPPoints::Add(float AX, float AY) { AddItem(TPointF{AX, AY}); }
void TKVGPPoints::SetItem(int32_t AIndex, TPointF AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
// The string names the list in stored data, so changing it, here or in the lists below, would
// leave existing data unread.
void TKVGPPoints::DefineProperties(TFiler* AFiler) { DefineList(AFiler, "Points"); }
void TKVGPColors::Add(TAlphaColor AColor) { AddItem(AColor); }
void TKVGPColors::SetItem(int32_t AIndex, TAlphaColor AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
void TKVGPColors::DefineProperties(TFiler* AFiler) { DefineList(AFiler, "Colors"); }
void TKVGPBlends::Add(const TKVGPBlendEntry& ABlend) { AddItem(ABlend); }
void TKVGPBlends::Add(float APosition, float AValue) { AddItem(TKVGPBlendEntry{APosition, AValue}); }
void TKVGPBlends::SetItem(int32_t AIndex, const TKVGPBlendEntry& AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
void TKVGPBlends::DefineProperties(TFiler* AFiler) { DefineList(AFiler, "Blends"); }
void TKVGPInterpolationColors::Add(TAlphaColor AColor, float APosition) {
  AddItem(TCXInterpolationColor{AColor, APosition});
}
void TKVGPInterpolationColors::SetItem(int32_t AIndex, const TCXInterpolationColor& AValue) {
  FItems[static_cast<size_t>(AIndex)] = AValue;
}
// Shares the name "Colors" with TKVGPColors, but the entries differ: here a position follows each
// colour, so data stored by one cannot be read by the other.
void TKVGPInterpolationColors::DefineProperties(TFiler* AFiler) { DefineList(AFiler, "Colors"); }
void TKVGPSingleArray::DefineProperties(TFiler* AFiler) { DefineList(AFiler, "Values"); }

} // namespace Korvane
