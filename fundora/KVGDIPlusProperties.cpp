/*
 * Keeps drawing settings such as points, colour lists, images, brushes, pens and fonts as
 * persistent objects, and turns them into Canvexa objects on demand. Sub-objects share their
 * parent's lock and get a closure that runs the parent's NotifyProp, so an edit deep in the tree
 * climbs to the brush, pen or font above it. Brushes and pens hold what they built in FCache and
 * drop it in NotifyProp, so the next request builds from current settings. Drawing pulls in the
 * other direction: the font asks its brush and pens for objects fitted to the outline's bounds.
 */
#include "KVGDIPlusProperties.h"

#include "System.IOUtils.h"
#include "System.StrUtils.h"

namespace Korvane {

// In this and the following name lists no numeric values are given, so a name is tied to its enum
// value by position alone. Reordering a list or inserting in the middle would shift the meaning of
// the names after that point.
KV_PUBLISHED_TYPE(TFontStyle) { Published.Names({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}); }
// The first four modes follow the order of the GDI+ linear gradient modes, which TKVGPBrush::Build
// relies on when it casts the value. lmPoints has no GDI+ counterpart and must be handled before
// that cast.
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
  // The closure calls NotifyProp on the object itself rather than its outer change handler, so the
  // brush, pen and simple font overrides can drop their cached objects before the change travels
  // further up.
  return AObject->Lock()->GetAccess()->Setter(AField, AValue, [AObject] { AObject->NotifyProp(); });
}

// The change closure a sub-object gets: its owner's change notification.
TProc<> NotifyOf(TLockPersistent* AOwner) {
  // Captures the owner as a plain pointer, so the owner must outlive the sub-object holding the
  // closure. The constructors below pass it for their own members, which meets that rule.
  return [AOwner] { AOwner->NotifyProp(); };
}

template <class T, class... A> Ref<T> New(A&&... AArgs) { return Ref<T>(T::Create(std::forward<A>(AArgs)...)); }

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
  // The inherited X and Y count only while AutoCenter is false: TKVGPBrush::Build sets an explicit
  // centre point in that case alone and otherwise leaves the brush's own centre in place.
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
// Goes to the accessor directly instead of through SetProp because a lower bound of 0 has to be
// passed along with the value. The change closure is therefore handed over here as well.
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
  // Each point is wrapped in its own list, X before Y. ReadEntry must mirror both the markers and
  // the order, or the reader loses its place in the stream.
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
  // Zero extension keeps the stored number positive: opaque red 0xFFFF0000 is written as
  // 4294901760.
  AWriter->WriteInteger(static_cast<int64_t>(AValue));
}
void TKVGPColors::ReadEntry(TReader* AReader, TAlphaColor& AValue) {
  // Only the low 32 bits survive the cast, so 4294901760 and the sign-extended form -65536 both
  // come back as 0xFFFF0000.
  AValue = static_cast<TAlphaColor>(static_cast<uint64_t>(AReader->ReadInt64()));
}

void TKVGPBlends::WriteEntry(TWriter* AWriter, const TKVGPBlendEntry& AValue) {
  // Position is written first and Value second, the reverse of the order in which ToBlend fills
  // its arrays. Swapping the two here without changing ReadEntry would silently exchange them in
  // stored data.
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
// Splits the entries into two parallel arrays, where index i of Factors belongs to index i of
// Positions. The entries (Position 0, Value 1) and (Position 1, Value 0) give Factors {1, 0} and
// Positions {0, 1}.
TCXBlend TKVGPBlends::ToBlend() const {
  TCXBlend blend;
  for (const TKVGPBlendEntry& e : FItems) {
    blend.Factors.push_back(e.Value);
    blend.Positions.push_back(e.Position);
  }
  return blend;
}

void TKVGPInterpolationColors::WriteEntry(TWriter* AWriter, const TCXInterpolationColor& AValue) {
  // Unlike points and blends, these entries have no list markers around them: colour and position
  // follow each other directly. ReadEntry depends on finding exactly these two values per entry.
  AWriter->WriteInteger(static_cast<int64_t>(AValue.Color));
  AWriter->WriteSingle(AValue.Position);
}
void TKVGPInterpolationColors::ReadEntry(TReader* AReader, TCXInterpolationColor& AValue) {
  AValue.Color = static_cast<TAlphaColor>(static_cast<uint64_t>(AReader->ReadInt64()));
  AValue.Position = AReader->ReadSingle();
}
// Builds parallel colour and position arrays, since the brush takes them separately. It passes
// them on even when the list is empty, so callers test IsEmpty first, as TKVGPBrush::Build does.
void TKVGPInterpolationColors::ApplyTo(TCXGradientBrush& ABrush) const {
  std::vector<TAlphaColor> colors;
  std::vector<float> positions;
  for (const TCXInterpolationColor& c : FItems) {
    colors.push_back(c.Color);
    positions.push_back(c.Position);
  }
  ABrush.SetInterpolationColors(colors, positions);
}

// AIndex must name an existing entry. The value passes through Limit before it is stored, as in
// Add, and the notification runs even when the stored number stays the same.
void TKVGPSingleArray::SetItem(int32_t AIndex, float AValue) {
  FItems[static_cast<size_t>(AIndex)] = Limit(AValue);
  NotifyProp();
}
void TKVGPSingleArray::Add(float AValue) { AddItem(Limit(AValue)); }
void TKVGPSingleArray::WriteEntry(TWriter* AWriter, const float& AValue) { AWriter->WriteSingle(AValue); }
void TKVGPSingleArray::ReadEntry(TReader* AReader, float& AValue) { AValue = AReader->ReadSingle(); }

// ---------------------------------------------------------------------------
// Brush parts

KV_CLASS_IMPL(TKVGPHatch)
KV_PUBLISHED(TKVGPHatch) {
  // These three values go straight into the hatch brush constructor in TKVGPBrush::Build. With the
  // defaults that means opaque white horizontal lines on a fully transparent background.
  Published.Property("ForegroundColor", &TKVGPHatch::ForegroundColor, &TKVGPHatch::SetForegroundColor)
      .Default(TAlphaColor(0xFFFFFFFF))
      .Property("BackgroundColor", &TKVGPHatch::BackgroundColor, &TKVGPHatch::SetBackgroundColor)
      .Default(TAlphaColor(0))
      .Property("Style", &TKVGPHatch::Style, &TKVGPHatch::SetStyle).Default(HatchStyleHorizontal);
}
void TKVGPHatch::SetForegroundColor(TAlphaColor AValue) { SetProp(this, FForegroundColor, AValue); }
void TKVGPHatch::SetBackgroundColor(TAlphaColor AValue) { SetProp(this, FBackgroundColor, AValue); }
void TKVGPHatch::SetStyle(TCXHatchStyle AValue) { SetProp(this, FStyle, AValue); }

KV_CLASS_IMPL(TKVGPCenterColor)
KV_PUBLISHED(TKVGPCenterColor) {
  Published.Property("Color", &TKVGPCenterColor::Color, &TKVGPCenterColor::SetColor).Default(TAlphaColor(0xFFFFFFFF))
      .Property("Point", &TKVGPCenterColor::Point, &TKVGPCenterColor::SetPoint);
}
// The point is built after the base class, so FLock is already set and can be shared. A change of
// the point runs this object's NotifyProp, which carries it on to the gradient and from there to
// the brush.
TKVGPCenterColor::TKVGPCenterColor(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                   const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FPoint{this, FLock, NotifyOf(this)} {}
void TKVGPCenterColor::SetColor(TAlphaColor AValue) { SetProp(this, FColor, AValue); }

KV_CLASS_IMPL(TKVGPGradient)
KV_PUBLISHED(TKVGPGradient) {
  // Path and Colors are read differently by brush type. A path gradient takes all points and uses
  // the colours as surround colours, while a linear gradient reads at most the first two points,
  // and those only matter in lmPoints mode, and the first two colours.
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
  // Focus and Scale have an effect only with a shape other than bstNone. They are handed to the
  // brush's shape call as they are; a focus of 0.5 puts the peak halfway along the gradient.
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
// Called at the end of both gradient cases in TKVGPBrush::Build. While disabled it leaves the
// brush untouched, so stored blends and shape settings survive being switched off and on again.
void TKVGPBlend::ApplyTo(TCXGradientBrush& ABrush) const {
  if (!FEnabled) return;
  // Canvexa, like GDI+, refuses an empty blend; an empty list sets none.
  if (!FBlends->IsEmpty()) {
    TCXBlend blend = FBlends->ToBlend();
    ABrush.SetBlend(blend.Factors, blend.Positions);
  }
  // The shape is set after the blend list, so when both are configured the shape call is the last
  // one the brush sees.
  if (FShape->ShapeType() == bstTriangular) ABrush.SetBlendTriangularShape(FShape->Focus(), FShape->Scale());
  else if (FShape->ShapeType() == bstBell) ABrush.SetBlendBellShape(FShape->Focus(), FShape->Scale());
}

// ---------------------------------------------------------------------------
// Image

KV_CLASS_IMPL(TKVGPImage)

void TKVGPImage::SetGPImage(const CXImage& AValue) { SetProp(this, FImage, AValue); }

// The inner block ends the write section before NotifyProp runs, so handlers are not called while
// this method still holds its section. The same pattern is used in the load methods and in Assign.
// Notification happens even if there was no image to clear.
void TKVGPImage::Clear() {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FImage = nullptr;
  }
  NotifyProp();
}

void TKVGPImage::LoadFromFile(const String& AFileName) {
  // A missing file is reported before decoding starts, with the fully expanded path in the
  // message, so a relative name shows which folder was actually searched.
  if (!FileExists(AFileName))
    throw EFOpenError(Format("Cannot open file \"%s\".", {ExpandFileName(AFileName)}));
  // Decoding happens outside the lock and before FImage is touched. If the file cannot be decoded
  // and this throws, the previous image stays in place and nobody is notified.
  CXImage image = TCXImage::FromFile(AFileName);
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FImage = image;
  }
  NotifyProp();
}

void TKVGPImage::LoadFromStream(TStream* AStream) {
  // Decodes into a local first, for the same reason as in LoadFromFile: a failing stream leaves
  // the current image as it was, and the lock is held only for the assignment.
  CXImage image = TCXImage::FromStream(*AStream);
  {
    Ref<ILockSection> section = FLock->WriteLock();
    FImage = image;
  }
  NotifyProp();
}

void TKVGPImage::SaveToStream(TStream* AStream) { SaveToStream(AStream, "png"); }

void TKVGPImage::SaveToStream(TStream* AStream, const String& AFormat) {
  // The image is fetched once, so the null test and the save work on the same object. With no
  // image, nothing is written to the stream and no error is raised.
  CXImage image = GPImage();
  if (image) image->Save(*AStream, AFormat);
}

void TKVGPImage::SaveToFile(const String& AFileName, const String& AFormat) {
  CXImage image = GPImage();
  if (image) image->Save(AFileName, AFormat);
}

// Derives the format from the extension without its dot: "a.png" saves as "png", "a.jpg" as
// "jpeg", the name the encoder list uses, and a name without an extension as "bmp". Other
// extensions are passed on unchanged, so the encoder decides whether it knows them.
void TKVGPImage::SaveToFile(const String& AFileName) {
  String format = ExtractFileExt(AFileName);
  if (!format.empty() && format[0] == '.') format.erase(0, 1);
  if (format.empty()) format = "bmp";
  else if (format == "jpg") format = "jpeg";
  SaveToFile(AFileName, format);
}

// Returns the encoder names with the six characters of "image/" cut off, so "image/png" becomes
// "png". Encoders with another MIME prefix are left out. The list is created here and not kept, so
// the caller has to free it.
TStringList* TKVGPImage::GetFormats() {
  TStringList* list = TStringList::Create();
  for (const TCXImageCodecInfo& codec : TCXImage::GetImageEncoders())
    if (StartsStr("image/", codec.MimeType)) list->Add(codec.MimeType.substr(6));
  return list;
}

// Makes an independent copy by encoding the source as PNG and decoding the bytes again, so the two
// objects do not share one image. An empty source clears this one. Sources of another class go to
// the inherited method, and assigning an object to itself does nothing, not even notify.
void TKVGPImage::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TKVGPImage*>(Source);
  if (!other) {
    inherited::Assign(Source);
    return;
  }
  if (other == this) return;
  CXImage source = other->GPImage();
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!source) FImage = nullptr;
    else {
      // If encoding or decoding throws, FImage still holds the old image, because it is assigned
      // only after both have succeeded.
      std::vector<uint8_t> png = source->SaveToBytes("png");
      FImage = TCXImage::FromBytes(png);
    }
  }
  NotifyProp();
}

void TKVGPImage::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // The image is stored as a binary block named "Data", and the last argument leaves the block out
  // when there is no image. Renaming the block would make already stored images unreadable.
  AFiler->DefineBinaryProperty(
      "Data", [this](TStream* AStream) { ReadData(AStream); }, [this](TStream* AStream) { WriteData(AStream); },
      !IsEmpty());
}

// Reading goes through LoadFromStream, so loading stored data also notifies the owner and makes a
// brush drop a texture it had cached.
void TKVGPImage::ReadData(TStream* AStream) { LoadFromStream(AStream); }
// Data is written as PNG whatever format the image was loaded from, which keeps pixels and
// transparency without loss.
void TKVGPImage::WriteData(TStream* AStream) { SaveToStream(AStream, "png"); }

// ---------------------------------------------------------------------------
// Brush

KV_CLASS_IMPL(TKVGPBrush)
KV_PUBLISHED(TKVGPBrush) {
  // Color has a stored check instead of a fixed default because its default differs between
  // owners: SetColorDefault can change it per object, as TKVGPPen does with red.
  Published.Property("BrushType", &TKVGPBrush::BrushType, &TKVGPBrush::SetBrushType).Default(BrushTypeSolidColor)
      .Property("Color", &TKVGPBrush::Color, &TKVGPBrush::SetColor).Stored(&TKVGPBrush::IsColorStored)
      .Property("Texture", &TKVGPBrush::Texture, &TKVGPBrush::SetTexture)
      .Property("Gradient", &TKVGPBrush::Gradient, &TKVGPBrush::SetGradient)
      .Property("Hatch", &TKVGPBrush::Hatch, &TKVGPBrush::SetHatch)
      .Property("Blend", &TKVGPBrush::Blend, &TKVGPBrush::SetBlend)
      .Property("InterpolationColors", &TKVGPBrush::InterpolationColors, &TKVGPBrush::SetInterpolationColors)
      .Property("WrapMode", &TKVGPBrush::WrapMode, &TKVGPBrush::SetWrapMode).Default(WrapModeClamp)
      .Property("LinearGradientMode", &TKVGPBrush::LinearGradientMode, &TKVGPBrush::SetLinearGradientMode)
      .Default(lmHorizontal);
}

// All parts report to this brush, so a change to any of them, however deeply nested, ends in
// NotifyProp below and discards the built brush. The scales are fixed here and applied to path
// points while building; the stored points stay unscaled.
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

// Sets the colour and its default together, so that a colour nobody has changed is still
// recognised as the default. It does not notify the owner, which suits its use during
// construction, and must therefore drop FCache itself.
void TKVGPBrush::SetColorDefault(TAlphaColor AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = AValue;
  FColorDefault = AValue;
  FCache = nullptr;
}

void TKVGPBrush::NotifyProp() {
  // The cache has to go before the inherited call passes the change on, because a handler may
  // redraw at once and would otherwise get the old brush.
  FCache = nullptr;
  inherited::NotifyProp();
}

// Builds on first use and then returns the same brush until a change or ClearCache discards it.
// ARect is looked at only on the call that builds.
CXBrush TKVGPBrush::GetGPBrush(const TCXRectF& ARect) {
  if (!FCache) FCache = Build(ARect);
  return FCache;
}

CXBrush TKVGPBrush::Build(const TCXRectF& ARect) {
  TKVGPGradient* gradient = FGradient;
  // A case that cannot build its brush leaves the switch and ends at the solid brush in FColor, so
  // the caller gets a brush for any setting.
  switch (FBrushType) {
  case BrushTypeHatchFill:
    return New<TCXHatchBrush>(FHatch->Style(), FHatch->ForegroundColor(), FHatch->BackgroundColor());
  case BrushTypeTextureFill: {
    // Without an image there is nothing to tile, so the brush falls back to solid FColor.
    if (FTexture->IsEmpty()) break;
    Ref<TCXTextureBrush> brush = New<TCXTextureBrush>(FTexture->GPImage(), WrapModeTile);
    brush->SetWrapMode(FWrapMode);
    return brush;
  }
  case BrushTypePathGradient: {
    // This fallback uses the gradient's centre colour rather than FColor, so a path gradient
    // without points still shows a colour of the gradient.
    if (gradient->Path()->IsEmpty()) return New<TCXSolidBrush>(gradient->CenterColor()->Color());
    std::vector<TPointF> points = gradient->Path()->Items();
    // Works on a copy of the list, so scaling does not accumulate over repeated builds. With
    // scales 2 and 0.5 the point (10, 20) becomes (20, 10).
    for (TPointF& p : points) p = TPointF{p.X * FXScale, p.Y * FYScale};
    Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(points), WrapModeClamp);
    brush->SetCenterColor(gradient->CenterColor()->Color());
    brush->SetGammaCorrection(gradient->GammaCorrection());
    brush->SetWrapMode(FWrapMode);
    // An empty list is not passed on, which leaves the brush with its own surround colours.
    if (!gradient->Colors()->IsEmpty()) brush->SetSurroundColors(gradient->Colors()->Items());
    TKVGPCenterPoint* center = gradient->CenterColor()->Point();
    if (!center->AutoCenter()) brush->SetCenterPoint(center->Point());
    if (!FInterpolationColors->IsEmpty()) FInterpolationColors->ApplyTo(*brush);
    FBlend->ApplyTo(*brush);
    return brush;
  }
  case BrushTypeLinearGradient: {
    const std::vector<TPointF>& path = gradient->Path()->Items();
    TPointF p1, p2;
    if (path.size() >= 1) p1 = TPointF{path[0].X * FXScale, path[0].Y * FYScale};
    if (path.size() >= 2) p2 = TPointF{path[1].X * FXScale, path[1].Y * FYScale};
    const std::vector<TAlphaColor>& colors = gradient->Colors()->Items();
    // Missing colours are filled in with red for the start and yellow for the end. A list holding
    // only blue therefore gives a gradient from blue to yellow.
    const TAlphaColor c1 = colors.size() >= 1 ? colors[0] : 0xFFFF0000;
    const TAlphaColor c2 = colors.size() >= 2 ? colors[1] : 0xFFFFFF00;
    // GDI+ does not accept clamp for linear gradient brushes. As WrapModeClamp is the published
    // default here, it is replaced by tiling for this brush alone, and the property keeps its
    // value.
    const TCXWrapMode wrap = FWrapMode == WrapModeClamp ? WrapModeTile : FWrapMode;
    // lmPoints runs the gradient between the two scaled path points and ignores ARect; the other
    // modes span ARect in the direction named by the mode. Testing lmPoints first keeps it out of
    // the cast, where it would not be a valid mode.
    Ref<TCXLinearGradientBrush> brush =
        FLinearGradientMode == lmPoints
            ? New<TCXLinearGradientBrush>(p1, p2, c1, c2)
            : New<TCXLinearGradientBrush>(ARect, c1, c2, static_cast<TCXLinearGradientMode>(FLinearGradientMode));
    brush->SetGammaCorrection(gradient->GammaCorrection());
    brush->SetWrapMode(wrap);
    if (!FInterpolationColors->IsEmpty()) FInterpolationColors->ApplyTo(*brush);
    FBlend->ApplyTo(*brush);
    return brush;
  }
  default: break;
  }
  // Reached by BrushTypeSolidColor, by a texture brush without an image and by any value the
  // switch does not list.
  return New<TCXSolidBrush>(FColor);
}

// ---------------------------------------------------------------------------
// Pen

KV_CLASS_IMPL(TKVGPDashStyle)
KV_PUBLISHED(TKVGPDashStyle) {
  // CustomDash is used only when Style is DashStyleCustom. Its entries are kept while another
  // style is selected, so switching back restores the pattern.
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
  // Red becomes both the colour and the default of a pen's brush, so an untouched pen does not
  // count as having a changed colour. TKVGPPenCollection::Notify also relies on new pens starting
  // out red.
  FBrush->SetColorDefault(0xFFFF0000);
}

void TKVGPPen::SetWidth(float AValue) {
  // Bypasses SetProp because the accessor needs the limits 0 and 0.0001 along with the value. The
  // notification is the same as for the other setters.
  FLock->GetAccess()->SetterMinExlude(FWidth, AValue, 0.0f, 0.0001f, NotifyOf(this));
}
void TKVGPPen::SetAlignment(TCXPenAlignment AValue) { SetProp(this, FAlignment, AValue); }
void TKVGPPen::SetMiterLimit(float AValue) { SetProp(this, FMiterLimit, AValue); }
void TKVGPPen::SetLineJoin(TCXLineJoin AValue) { SetProp(this, FLineJoin, AValue); }

void TKVGPPen::NotifyProp() {
  // The pen was built around a brush object, so it must be rebuilt after brush changes too. Those
  // arrive here as well, because the brush was given this pen's NotifyProp as its change closure.
  FCache = nullptr;
  inherited::NotifyProp();
}

// Works like TKVGPBrush::GetGPBrush: ARect and AWidthFactor take effect on the call that builds
// the pen, and later calls return that pen until it is discarded.
CXPen TKVGPPen::GetGPPenInt(const TCXRectF& ARect, float AWidthFactor) {
  if (!FCache) FCache = Build(ARect, AWidthFactor);
  return FCache;
}

CXPen TKVGPPen::Build(const TCXRectF& ARect, float AWidthFactor) {
  CXPen pen = New<TCXPen>(FBrush->GetGPBrush(ARect), AWidthFactor * FWidth * FBrush->XScale());
  pen->SetAlignment(FAlignment);
  pen->SetMiterLimit(FMiterLimit);
  pen->SetDashOffset(FDashStyle->Offset());
  pen->SetLineJoin(FLineJoin);
  // A custom style is expressed by its pattern alone; DashStyleCustom is not handed to
  // SetDashStyle.
  if (FDashStyle->Style() == DashStyleCustom) {
    // Canvexa, like GDI+, refuses an empty pattern: the pen then stays solid.
    if (!FDashStyle->CustomDash()->IsEmpty()) pen->SetDashPattern(FDashStyle->CustomDash()->Items());
  } else {
    pen->SetDashStyle(FDashStyle->Style());
  }
  // With no compound entries the call is skipped and the pen draws one undivided line.
  if (!FCompound->IsEmpty()) pen->SetCompoundArray(FCompound->Items());
  return pen;
}

KV_CLASS_IMPL(TKVGPOptionalPen)
KV_PUBLISHED(TKVGPOptionalPen) {
  // The default of Enabled can differ per object through SetEnabledDefault, which is why a stored
  // check stands here instead of a constant.
  Published.Property("Enabled", &TKVGPOptionalPen::Enabled, &TKVGPOptionalPen::SetEnabled)
      .Stored(&TKVGPOptionalPen::IsEnabledStored);
}
void TKVGPOptionalPen::SetEnabled(bool AValue) { SetProp(this, FEnabled, AValue); }
void TKVGPOptionalPen::SetEnabledDefault(bool AValue) {
  // The default is updated first, so that handlers triggered by SetEnabled already see the new
  // one. Unlike TKVGPBrush::SetColorDefault, this notifies when the value changes.
  FEnabledDefault = AValue;
  SetEnabled(AValue);
}

// ---------------------------------------------------------------------------
// Pen collection

TAlphaColor KVChooseColor(std::span<const TAlphaColor> APalette, const std::vector<TAlphaColor>& AUsed) {
  // Picks the palette colour that occurs least often in AUsed; the strict comparison lets the
  // earlier entry win a tie. With palette red, green, blue and red and blue in use, the counts are
  // 1, 0, 1 and green is returned. Red is returned for an empty palette, or if no colour is used
  // fewer than 22000 times.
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

// In a pen collection the pen inherits its scales and reports changes directly to the collection's
// OnChange. In any other collection it is created with just the owner and the lock, so it gets
// neither.
TKVGPPenCollectionItem::TKVGPPenCollectionItem(TCollection* ACollection) : TLockCollectionItem(ACollection) {
  auto* pens = dynamic_cast<TKVGPPenCollection*>(ACollection);
  FPen = pens ? TKVGPPen::Create(this, FLock, pens->OnChange(), pens->XScale(), pens->YScale())
              : TKVGPPen::Create(this, FLock);
}

// The item owns its pen through a plain pointer, so it has to be freed here.
TKVGPPenCollectionItem::~TKVGPPenCollectionItem() { FreeObject(FPen); }

KV_CLASS_IMPL(TKVGPPenCollection)

TKVGPPenCollection::TKVGPPenCollection(TPersistent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                       const TProc<>& AOnChange, float AXScale, float AYScale)
    : TTypedCollection(AOwner, ALock), FOnChange(AOnChange), FXScale(AXScale), FYScale(AYScale) {}

const std::vector<TAlphaColor>& TKVGPPenCollection::PenPalette() {
  // The order is also the order of preference, since KVChooseColor settles ties in favour of the
  // earlier entry.
  static const std::vector<TAlphaColor> palette{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                                                0xFFFF7F50, 0xFF808000, 0xFFFFFFFF, 0xFF90EE90, 0xFF800080,
                                                0xFFFF00FF, 0xFF00FFFF, 0xFF008080, 0xFF000080};
  return palette;
}

void TKVGPPenCollection::Update(TCollectionItem* Item) {
  inherited::Update(Item);
  // Passes collection updates on to the owner, which may have given no handler, hence the test.
  if (FOnChange) FOnChange();
}

// The new item counts too: its brush still holds red at this point.
void TKVGPPenCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  inherited::Notify(Item, Action);
  // Only additions pick a colour; for other actions the inherited handling is enough.
  if (Action != cnAdded) return;
  std::vector<TAlphaColor> used;
  for (int32_t i = 0; i < Count(); ++i) used.push_back(GetNoLockItem(i)->Pen()->Brush()->Color());
  auto* item = static_cast<TKVGPPenCollectionItem*>(Item);
  // In an empty collection the new red pen is the only one counted, so red scores 1 and green,
  // next in the palette with 0, is chosen. The following pen then finds red and green in use and
  // becomes blue. Extra pens thus start out different from a main pen in its default red.
  item->Pen()->Brush()->SetColor(KVChooseColor(PenPalette(), used));
  if (FOnChange) FOnChange();
}

KV_CLASS_IMPL(TKVGPOptionalMultiPen)
KV_PUBLISHED(TKVGPOptionalMultiPen) {
  Published.Property("AdditionalPens", &TKVGPOptionalMultiPen::AdditionalPens,
                     &TKVGPOptionalMultiPen::SetAdditionalPens)
      .Stored(&TKVGPOptionalMultiPen::IsAdditionalPensStored);
}

// The additional pens report to this object, so editing one of them runs the main pen's NotifyProp
// and the change reaches the font that draws them all.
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
  // Set before SetStyle for the same reason as in SetEnabledDefault: a handler run by the change
  // can already compare with the new default.
  FStyleDefault = AValue;
  SetStyle(AValue);
}

KV_CLASS_IMPL(TKVGPSimpleBrushFont)
KV_PUBLISHED(TKVGPSimpleBrushFont) {
  Published.Property("Brush", &TKVGPSimpleBrushFont::Brush, &TKVGPSimpleBrushFont::SetBrush);
}
// The scales are kept here and also handed to the brush, which applies them to its gradient
// points.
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

// Any change of the font can alter the outline and so the bounds the pen's gradient was fitted to.
// Both caches must go: clearing only the pen would rebuild it around the pen brush's old object.
// ClearCache is used because calling the pen's NotifyProp would come back here through its change
// closure.
void TKVGPSimpleFont::NotifyProp() {
  FPen->ClearCache();
  FPen->Brush()->ClearCache();
  inherited::NotifyProp();
}

// Fills first and then strokes, so the outline lies on top of the fill, and the additional pens
// are drawn over the main pen in collection order. All brushes and pens are given the bounds of
// the bare path, without the line widths.
void TKVGPSimpleFont::DrawOnGraphics(TCXGraphics& AGraphics, const TCXGraphicsPath& APath, float AWidthFactor) {
  const TCXRectF bounds = APath.GetBounds();
  AGraphics.FillPath(*Brush()->GetGPBrush(bounds), APath);
  // Enabled governs the outline as a whole: when it is false the additional pens are not drawn
  // either.
  if (!FPen->Enabled()) return;
  AGraphics.DrawPath(*FPen->GetGPPenInt(bounds, AWidthFactor), APath);
  TKVGPPenCollection* pens = FPen->AdditionalPens();
  for (int32_t i = 0; i < pens->Count(); ++i)
    AGraphics.DrawPath(*pens->GetItem(i)->Pen()->GetGPPenInt(bounds, AWidthFactor), APath);
}

KV_CLASS_IMPL(TKVGPBrushFont)
KV_PUBLISHED(TKVGPBrushFont) { Published.Property("Size", &TKVGPBrushFont::Size, &TKVGPBrushFont::SetSize); }
void TKVGPBrushFont::SetSize(int32_t AValue) { SetProp(this, FSize, AValue); }
// Creates a new font object on each call, so unlike brushes and pens there is no cache to discard
// when the name, size or style changes.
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
// The font gets scales of 1, so its brush and pens use gradient points and line widths as they
// were entered.
TKVGPOptionalText::TKVGPOptionalText(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                     const TProc<>& AOnChange)
    : TLockPersistent(AOwnerProperty, ALock, AOnChange), FFont{this, FLock, NotifyOf(this), 1.0f, 1.0f} {}
void TKVGPOptionalText::SetEnabled(bool AValue) { SetProp(this, FEnabled, AValue); }

// ---------------------------------------------------------------------------
// Colour items

KV_CLASS_IMPL(TKVGPColorItem)
KV_PUBLISHED(TKVGPColorItem) { Published.Property("Color", &TKVGPColorItem::Color, &TKVGPColorItem::SetColor); }

void TKVGPColorItem::SetColor(TAlphaColor AValue) {
  // Setter reports whether the value really changed, so setting the same colour again stays
  // silent. The item has no closure of its own and looks for a handler on its collection; outside
  // a TKVGPColorItemsBase collection the change is stored without notice.
  if (!FLock->GetAccess()->Setter(FColor, AValue)) return;
  if (auto* items = dynamic_cast<TKVGPColorItemsBase*>(Collection()))
    if (items->OnChange()) items->OnChange()();
}

// Leaves the new item out of the count, unlike the pen collection, so the first item in an empty
// collection gets the first palette colour. Every item must be a TKVGPColorItem, since the casts
// are unchecked.
void TKVGPColorItemsBase::ChooseColor(TCollection* ACollection, TCollectionItem* AItem) {
  std::vector<TAlphaColor> used;
  for (int32_t i = 0; i < ACollection->Count(); ++i)
    if (ACollection->Items(i) != AItem) used.push_back(static_cast<TKVGPColorItem*>(ACollection->Items(i))->FColor);
  // Writes the field directly instead of calling SetColor, so choosing the initial colour does not
  // trigger the change handler.
  static_cast<TKVGPColorItem*>(AItem)->FColor = KVChooseColor(FPalette, used);
}

KV_CLASS_IMPL(TKVGPColorItems)

namespace {
// Stored collection items name their class: both item classes are found by name.
const struct TRegisterItemClasses {
  // Runs while static objects are being initialised, so the classes are registered without anyone
  // having to call a set-up routine. A new item class that is to be loaded by name has to be added
  // to this list.
  TRegisterItemClasses() { RegisterClasses({TKVGPPenCollectionItem::ClassInfo(), TKVGPColorItem::ClassInfo()}); }
} GRegisterItemClasses;
} // namespace

} // namespace Korvane
