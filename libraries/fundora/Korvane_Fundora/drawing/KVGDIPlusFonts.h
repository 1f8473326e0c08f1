// Fonts and the optional text. Part of KVGDIPlusProperties.h, whose opening
// comment holds the rules every property object keeps.
#pragma once

#include "KVGDIPlusPens.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Fonts

class TKVGPBasicFont : public TLockPersistent {
  KV_CLASS(TKVGPBasicFont, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  String Name() const { return FName; }
  void SetName(const String& AValue);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue);
  // The style (through the setter) and its default together.
  void SetStyleDefault(TFontStyles AValue);
  // The GDI+ style bits of Style.
  int32_t GPStyle() const { return static_cast<int32_t>(FStyle.ToInt()); }

private:
  bool IsStyleStored() const { return FStyle != FStyleDefault; }
  String FName = "Microsoft Sans Serif";
  TFontStyles FStyle;
  TFontStyles FStyleDefault;
};

class TKVGPSimpleBrushFont : public TKVGPBasicFont {
  KV_CLASS(TKVGPSimpleBrushFont, TKVGPBasicFont)
public:
  explicit TKVGPSimpleBrushFont(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }

protected:
  float FXScale, FYScale;

private:
  TOwnedMember<TKVGPBrush> FBrush;
};

class TKVGPSimpleFont : public TKVGPSimpleBrushFont {
  KV_CLASS(TKVGPSimpleFont, TKVGPSimpleBrushFont)
public:
  explicit TKVGPSimpleFont(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                           const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPOptionalMultiPen* Pen() const { return FPen; }
  void SetPen(TKVGPOptionalMultiPen* AValue) { FPen->Assign(AValue); }
  void NotifyProp() override;
  // Fills APath with the brush, then outlines it with the pen and each
  // additional pen when the pen is enabled.
  void DrawOnGraphics(TCXGraphics& AGraphics, const TCXGraphicsPath& APath, float AWidthFactor);

private:
  TOwnedMember<TKVGPOptionalMultiPen> FPen;
};

class TKVGPBrushFont : public TKVGPSimpleBrushFont {
  KV_CLASS(TKVGPBrushFont, TKVGPSimpleBrushFont)
public:
  using TKVGPSimpleBrushFont::TKVGPSimpleBrushFont;
  int32_t Size() const { return FSize; }
  void SetSize(int32_t AValue);
  // A new font of Name, Size points and Style on every call.
  CXFont GetGPFont();

private:
  int32_t FSize = 10;
};

class TKVGPFont : public TKVGPSimpleFont {
  KV_CLASS(TKVGPFont, TKVGPSimpleFont)
public:
  using TKVGPSimpleFont::TKVGPSimpleFont;
  int32_t Size() const { return FSize; }
  void SetSize(int32_t AValue);
  CXFont GetGPFont();

private:
  int32_t FSize = 10;
};

class TKVGPOptionalText : public TLockPersistent {
  KV_CLASS(TKVGPOptionalText, TLockPersistent)
public:
  explicit TKVGPOptionalText(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                             const TProc<>& AOnChange = nullptr);
  TKVGPFont* Font() const { return FFont; }
  void SetFont(TKVGPFont* AValue) { FFont->Assign(AValue); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);

private:
  TOwnedMember<TKVGPFont> FFont;
  bool FEnabled = true;
};

} // namespace Korvane
