/*
 * Lists font families for a drop-down, draws each entry in its own font, and lets the platform's
 * font dialog edit whole font objects. GetStringListValues asks the replaceable family source,
 * tidies the names and keeps the entries in a process-wide cache; ListGetSize reads sizes from
 * that cache, so a listing has to come first, while ListDrawValue works without it. Execute is
 * independent of both: it loads the dialog from the first selected font, writes the choice back
 * and copies it to the others.
 */
#include "WYFontPropertyEditors.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Canvexa.Colors.h"
#include "KVGDIPlusBrushes.h"
#include "KVGDIPlusFonts.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.h"
#include "RZPropertyChangeScope.h"
#include "System.PackageInfo.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TCachedFontInfo)
KV_CLASS_IMPL(TWYFontNameProperty)
KV_CLASS_IMPL(TWYFontPropertyEditor)

namespace {

std::vector<String> PlatformFamilies() {
  std::vector<String> names;
  for (const QString& f : QFontDatabase::families())
    if (QFontDatabase::isScalable(f)) names.push_back(f.toStdString());
  return names;
}

TWYFontFamilySource& FamilySource() {
  static TWYFontFamilySource source = PlatformFamilies;
  return source;
}

// Emptied at unit finalisation (package unload) with the static's destruction.
std::optional<std::vector<Ref<ICachedFontInfo>>>& Cache() {
  // The optional tells "never listed" from "listed and found nothing"; an empty vector alone could
  // not.
  static std::optional<std::vector<Ref<ICachedFontInfo>>> cache;
  return cache;
}

// Only A to Z are folded, without a locale, so "ARIAL" equals "Arial" while accented letters must
// match exactly.
bool SameIgnoringAsciiCase(const String& A, const String& B) {
  auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [&](char X, char Y) {
           return lower(X) == lower(Y);
         });
}

// The first AMax characters of a UTF-8 text (never part of one).
String FirstCharacters(const String& AText, size_t AMax) {
  // Only bytes that start a character are counted, and the cut falls where character AMax + 1
  // starts. With AMax 2, "aéb" (four bytes) is cut at byte 3, which keeps both bytes of the é.
  size_t count = 0;
  for (size_t i = 0; i < AText.size(); ++i)
    if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80 && count++ == AMax) return AText.substr(0, i);
  return AText;
}

CXFont SampleFontOf(const String& AFamily) { return CXFont(TCXFont::Create(AFamily, 8.0f, FontStyleRegular)); }

} // namespace

TWYFontFamilySource SetWYFontFamilySource(TWYFontFamilySource ASource) {
  // Moving may leave the stored source empty, so the next line has to fill it; an empty argument
  // puts the platform's list back. The cache stays until the next listing compares names.
  TWYFontFamilySource old = std::move(FamilySource());
  FamilySource() = ASource ? std::move(ASource) : TWYFontFamilySource(PlatformFamilies);
  return old;
}

std::vector<Ref<ICachedFontInfo>> WYCachedFonts() { return Cache() ? *Cache() : std::vector<Ref<ICachedFontInfo>>{}; }

TCXSize TCachedFontInfo::GetEntrySize(TCXGraphics& AGraphics, const TCXFont& AListFont) {
  if (!FSizeCached) {
    // Widths are added before rounding: 30.4 and 50.3 make 81, not 80.
    const TCXSizeF sample = AGraphics.MeasureString("(ABC)", *GetSampleFont());
    const TCXSizeF name = AGraphics.MeasureString(" - " + FFontName, AListFont);
    FSize = TCXSize{int32_t(std::lround(sample.Width + name.Width)),
                    int32_t(std::lround(std::max(sample.Height, name.Height)))};
    FSizeCached = true;
  }
  return FSize;
}

CXFont TCachedFontInfo::GetSampleFont() {
  if (!FFont) FFont = SampleFontOf(FFontName);
  return FFont;
}

std::vector<String> TWYFontNameProperty::GetStringListValues() {
  std::vector<Ref<ICachedFontInfo>> fresh;
  for (String name : FamilySource()()) {
    // The cut comes before the "@" goes, so a vertical name keeps at most 31 characters. Only the
    // previous entry is compared: "Arial", "@Arial", "ARIAL" become one entry with the first
    // spelling.
    name = FirstCharacters(name, 32);
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    if (!fresh.empty() && SameIgnoringAsciiCase(fresh.back()->GetFontName(), name)) continue;
    fresh.push_back(Ref<ICachedFontInfo>(TCachedFontInfo::Create(name)));
  }
  auto sameNames = [&] {
    const std::vector<Ref<ICachedFontInfo>>& old = *Cache();
    return old.size() == fresh.size() &&
           std::equal(old.begin(), old.end(), fresh.begin(),
                      [](const auto& A, const auto& B) { return A->GetFontName() == B->GetFontName(); });
  };
  // sameNames dereferences the cache, so the emptiness test must stand first. An unchanged list
  // drops the fresh entries, which keeps measured sizes and sample fonts; after the move the names
  // have to be read from the cache.
  if (!Cache() || !sameNames()) Cache() = std::move(fresh);
  std::vector<String> names;
  for (const Ref<ICachedFontInfo>& f : *Cache()) names.push_back(f->GetFontName());
  // Only the returned copy is sorted. The cache stays in the source's order, which sameNames
  // compares position by position.
  std::sort(names.begin(), names.end());
  return names;
}

void TWYFontNameProperty::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                      const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                      TCXSize& ASize) {
  if (!Cache()) return;
  const String name = AValue.AsString();
  for (const Ref<ICachedFontInfo>& f : *Cache())
    if (f->GetFontName() == name) {
      ASize = f->GetEntrySize(AGraphics, *APaintObjects->GetFont());
      return;
    }
}

void TWYFontNameProperty::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                        const Ref<IPaintObjects>& APaintObjects,
                                        const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String name = AValue.AsString();
  FillBackground(AGraphics, APaintSet, ARect);
  const CXFont sample = SampleFontOf(name);
  const Ref<TCXStringFormat> format = APaintObjects->GetStringFormat();
  const float w = AGraphics.MeasureString("(ABC)", *sample).Width;
  const TCXRectF r{float(ARect.X), float(ARect.Y), float(ARect.Width), float(ARect.Height)};
  AGraphics.DrawString("(ABC)", *sample, r, format.Get(), *APaintSet->GetFontBrush());
  // A sample 30.4 wide moves the name right by 30 and takes 30 off its width, so its right edge
  // stays put.
  const float shift = float(std::lround(w));
  AGraphics.DrawString(name, *APaintObjects->GetFont(), TCXRectF{r.X + shift, r.Y, r.Width - shift, r.Height},
                       format.Get(), *APaintSet->GetFontBrush());
}

void TWYFontPropertyEditor::Execute(const Ref<IInterface>&) {
  std::vector<TKVGPSimpleFont*> fonts;
  for (const TValue& v : GetInstanceValues())
    if (auto* f = dynamic_cast<TKVGPSimpleFont*>(v.IsEmpty() ? nullptr : v.AsObject())) fonts.push_back(f);
  if (fonts.empty()) return;
  TKVGPSimpleFont* font = fonts.front();
  auto* sized = dynamic_cast<TKVGPFont*>(font);
  TFontDialog* dialog = TFontDialog::Create(Application);
  try {
    dialog->Font()->SetName(font->Name());
    TFontDialogOptions options = dialog->Options();
    if (sized) dialog->Font()->SetSize(sized->Size());
    else options.Include(fdNoSizeSel);
    dialog->Font()->SetStyle(font->Style());
    dialog->Font()->SetColor(TColor(ARGBToColorRef(font->Brush()->Color())));
    options.Include(fdTrueTypeOnly);
    options.Include(fdForceFontExist);
    dialog->SetOptions(options);
    if (dialog->Execute()) {
      // One edit to the property-change observers (one diagram undo step)
      // for every member of every selected font the choice writes.
      const TPropertyChangeScope edit;
      font->SetName(dialog->Font()->Name());
      if (sized) sized->SetSize(dialog->Font()->Size());
      font->SetStyle(dialog->Font()->Style());
      // System colours are resolved to plain RGB first, then the brush's old alpha is put back:
      // brush 80FF0000 with blue chosen becomes 800000FF.
      const TAlphaColor chosen = ColorToAlphaColor(ColorToRGB(dialog->Font()->Color()));
      font->Brush()->SetColor(MakeARGBColor(KVGetAlpha(font->Brush()->Color()), chosen));
      // Starts at 1 because fonts[0] is the source of the copy. Modified runs while the change
      // scope is still open.
      for (size_t i = 1; i < fonts.size(); ++i) fonts[i]->Assign(font);
      Modified();
    }
  } catch (...) {
    FreeObject(dialog);
    throw;
  }
  FreeObject(dialog);
}

KV_REGISTER(WYFontPropertyEditors::Register)
void WYFontPropertyEditors::Register() {
  RegisterPropertyEditor(TypeInfo<String>(), TKVGPBasicFont::ClassInfo(), "Name", TWYFontNameProperty::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TKVGPSimpleFont*>(), TWYFontPropertyEditor::ClassInfo());
}

} // namespace Korvane
