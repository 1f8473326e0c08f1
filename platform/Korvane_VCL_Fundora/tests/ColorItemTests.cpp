// The instrument colour list: palette choice for new colours, change reports
// of every member, and the stored form (JSON, checked by jq, and the classic
// filer) of a group that publishes one; a caption's extra captions read back
// from the document form.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "JQBasicControls.h"
#include "JsonTestSupport.h"
#include "Korvane.Json.h"

namespace Korvane::Testing {
namespace {

// The entries are all different, so a colour alone tells which entry was picked. Their order
// matters too, since ties go to the earliest.
const std::vector<TAlphaColor> KPalette{0xFF0000FF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFFFF00FF};

// A group with a colour list, as a spectrum display's colour group has.
class TColorGroup : public TLockPersistent {
  KV_CLASS(TColorGroup, TLockPersistent)
public:
  // The list receives AOnChange directly, so its reports reach the test's counter without passing
  // through the group's NotifyProp. It shares FLock, because the lock handed to the base is null.
  explicit TColorGroup(const TProc<>& AOnChange = nullptr)
      : TLockPersistent(nullptr, nullptr, AOnChange), FColors{this, FLock, AOnChange, KPalette} {}
  TJQColorItems* Colors() const { return FColors; }
  // Copies the contents into the group's own list; the caller keeps AValue.
  void SetColors(TJQColorItems* AValue) { FColors->Assign(AValue); }

private:
  // Keeps an empty list out of the stored form.
  bool IsColorsStored() const { return FColors->Count() > 0; }
  TOwnedMember<TJQColorItems> FColors;
};
KV_CLASS_IMPL(TColorGroup)
KV_PUBLISHED(TColorGroup) {
  Published.Property("Colors", &TColorGroup::Colors, &TColorGroup::SetColors).Stored(&TColorGroup::IsColorsStored);
}

TJQColorItem* At(TJQColorItems* AItems, int32_t AIndex) { return static_cast<TJQColorItem*>(AItems->Items(AIndex)); }

TEST(ColorItems, NewColoursTakeTheLeastUsedPaletteColourAndEveryChangeIsReported) {
  int32_t changes = 0;
  TColorGroup* group = TColorGroup::Create([&] { ++changes; });
  TJQColorItems* colors = group->Colors();
  std::vector<TAlphaColor> chosen;
  // Seven additions to five entries: the first five use each entry once, then the tie sends the
  // sixth and seventh back to entries 0 and 1.
  for (int i = 0; i < 7; ++i) {
    const int32_t before = changes;
    chosen.push_back(static_cast<TJQColorItem*>(colors->Add())->Color());
    EXPECT_GT(changes, before) << "an added colour is reported";
  }
  EXPECT_EQ(chosen, (std::vector<TAlphaColor>{KPalette[0], KPalette[1], KPalette[2], KPalette[3], KPalette[4],
                                              KPalette[0], KPalette[1]}));
  // Two colours use the first and second entries: the third is the least used, earliest on ties.
  At(colors, 2)->SetColor(0xFF123456);
  // The uses now stand at 2, 2, 0, 1, 1, because the recoloured item no longer counts for entry 2.
  EXPECT_EQ(static_cast<TJQColorItem*>(colors->Add())->Color(), KPalette[2]);

  EXPECT_FALSE(At(colors, 0)->Discrete());
  EXPECT_EQ(At(colors, 0)->Range(), 1.0f);
  struct Step {
    const char* Name;
    std::function<void()> Do;
    int32_t Reports;
  };
  // The steps run in order on shared items: each "same" row repeats the value set just before it
  // and must report nothing.
  const Step steps[] = {
      {"colour", [&] { At(colors, 0)->SetColor(0xFF101010); }, 1},
      {"same colour", [&] { At(colors, 0)->SetColor(0xFF101010); }, 0},
      {"discrete", [&] { At(colors, 1)->SetDiscrete(true); }, 1},
      {"same discrete", [&] { At(colors, 1)->SetDiscrete(true); }, 0},
      {"range", [&] { At(colors, 1)->SetRange(2.5f); }, 1},
      {"negative range: 0", [&] { At(colors, 2)->SetRange(-1); }, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    const int32_t before = changes;
    s.Do();
    EXPECT_EQ(changes - before, s.Reports);
  }
  // The loop checks only the number of reports, so the clamped value is checked here.
  EXPECT_EQ(At(colors, 2)->Range(), 0.0f);
  group->Free();
}

TEST(ColorItems, AGroupsColoursRoundTripInBothStoredForms) {
  TColorGroup* group = TColorGroup::Create();
  EXPECT_EQ(TJsonSerialize::ToJson(group)->ToJson(false).find("Colors"), String::npos) << "empty: not stored";
  // The first item keeps Discrete and Range at their defaults and the second changes both, so the
  // stored forms hold omitted as well as written members.
  static_cast<TJQColorItem*>(group->Colors()->Add())->SetColor(0xFF00FF00);
  auto* second = static_cast<TJQColorItem*>(group->Colors()->Add());
  second->SetColor(0x80112233);
  second->SetDiscrete(true);
  second->SetRange(0.25f);

  const String json = TJsonSerialize::ToJson(group)->ToJson(false);
  ExpectJqAccepts(json);
  EXPECT_NE(json.find("\"Discrete\":true"), String::npos);
  EXPECT_EQ(json.find("\"Discrete\":false"), String::npos) << "defaults are not written";
  auto check = [](TColorGroup* AGroup) {
    TJQColorItems* c = AGroup->Colors();
    // A failed ASSERT leaves only this lambda, which is enough to keep the indexed reads below off
    // a short list.
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(At(c, 0)->Color(), 0xFF00FF00u);
    EXPECT_FALSE(At(c, 0)->Discrete());
    EXPECT_EQ(At(c, 0)->Range(), 1.0f);
    EXPECT_EQ(At(c, 1)->Color(), 0x80112233u);
    EXPECT_TRUE(At(c, 1)->Discrete());
    EXPECT_EQ(At(c, 1)->Range(), 0.25f);
  };
  {
    TColorGroup* copy = TColorGroup::Create();
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy);
    check(copy);
    // Writing the copy again and comparing the text also catches differences in members that the
    // check does not read.
    EXPECT_EQ(TJsonSerialize::ToJson(copy)->ToJson(false), json);
    copy->Free();
  }
  {
    TBytesStream* stream = TBytesStream::Create();
    TWriter* writer = TWriter::Create(stream);
    writer->WriteProperties(group);
    // WriteProperties leaves the property list open; this end mark is what ReadListEnd expects
    // later.
    writer->WriteListEnd();
    // The writer buffers its output and flushes when freed, so it must go before the bytes are
    // taken.
    writer->Free();
    const TBytes bytes = stream->Bytes();
    stream->Free();
    TColorGroup* copy = TColorGroup::Create();
    TBytesStream* in = TBytesStream::Create(bytes);
    TReader* reader = TReader::Create(in);
    reader->ReadProperties(copy);
    reader->ReadListEnd();
    reader->Free();
    in->Free();
    check(copy);
    copy->Free();
  }
  {
    TColorGroup* assigned = TColorGroup::Create();
    assigned->SetColors(group->Colors());
    check(assigned);
    assigned->Free();
  }
  group->Free();
}

// A band's Range that is no number, set or read from a document, is stored
// as 0, as one below 0 is: the instruments' bands never weigh NaN.
TEST(ColorItems, ARangeThatIsNoNumberIsStoredAs0) {
  TColorGroup* group = TColorGroup::Create();
  auto* item = static_cast<TJQColorItem*>(group->Colors()->Add());
  // NaN compares false with everything, so a test for values below 0 would not catch it.
  item->SetRange(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(item->Range(), 0.0f);
  // 0.25 is exact in binary, so its text is predictable and can be found and replaced below.
  item->SetRange(0.25f);
  String json = TJsonSerialize::ToJson(group)->ToJson(false);
  const size_t at = json.find("\"Range\":0.25");
  // Stops the test here when the text is missing, since replace would throw at npos.
  ASSERT_NE(at, String::npos) << json;
  // JSON has no number literal for NaN, so it goes in as a string.
  json.replace(at, std::strlen("\"Range\":0.25"), "\"Range\":\"NaN\"");
  TColorGroup* read = TColorGroup::Create();
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), read);
  ASSERT_EQ(read->Colors()->Count(), 1);
  // An untouched item has Range 1, so 0 shows that the member was read and normalised, not
  // skipped.
  EXPECT_EQ(At(read->Colors(), 0)->Range(), 0.0f);
  read->Free();
  group->Free();
}

// Stored caption items name their class, which reading finds by name.
TEST(CaptionItems, ExtraCaptionsReadBackFromTheDocumentForm) {
  TJQCaption* caption = TJQCaption::Create(nullptr, nullptr);
  TJQCaptionItem* extra = caption->Captions()->Add();
  extra->SetText("Extra");
  extra->SetAngle(30);
  const String json = TJsonSerialize::ToJson(caption)->ToJson(false);
  ExpectJqAccepts(json);
  TJQCaption* copy = TJQCaption::Create(nullptr, nullptr);
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy);
  // Guards the Items(0) access that follows.
  ASSERT_EQ(copy->Captions()->Count(), 1);
  auto* read = static_cast<TJQCaptionItem*>(copy->Captions()->Items(0));
  EXPECT_EQ(read->Text(), "Extra");
  EXPECT_EQ(read->Angle(), 30.0f);
  copy->Free();
  caption->Free();
}

} // namespace
} // namespace Korvane::Testing
