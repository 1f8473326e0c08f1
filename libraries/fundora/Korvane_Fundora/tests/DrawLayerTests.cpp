// Draw layers: attaching to a display's list (also when read back), drawing
// in list order through a canvas, the per-layer cache, layer links by
// position, and registration under group names.
#include <gtest/gtest.h>

#include <thread>

#include "KVDrawLayers.h"
#include "JsonTestSupport.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"

namespace Korvane::Testing {
namespace {

std::vector<String> GDrawLog;

// A canvas over a bitmap; only the GDI+ surface is used by the layers.
class TLayerTestCanvas : public TKVCanvas {
  KV_CLASS(TLayerTestCanvas, TKVCanvas)
public:
  // The one graphics object made here is what GetGraphics hands out on every call, so a transform
  // a layer failed to restore would still be there for the next layer and for the test's check.
  explicit TLayerTestCanvas(const CXBitmap& ABitmap) : FGraphics(TCXGraphics::Create(CXImage(ABitmap))) {}
  // Pen, brush and font are null and the sizes below are zero, so a layer used with this canvas
  // has to draw through GetGraphics alone.
  TKVCanvasPen* GetPen() override { return nullptr; }
  TKVCanvasBrush* GetBrush() override { return nullptr; }
  TKVCanvasFont* GetFont() override { return nullptr; }
  TPoint GetPenPos() override { return {}; }
  void SetPenPos(TPoint) override {}
  TKVStrokeDash GetStrokeDash() override { return sdDashSolid; }
  void SetStrokeDash(TKVStrokeDash) override {}
  TRect GetClipRect() override { return {}; }
  int32_t GetWidth() override { return 0; }
  int32_t GetHeight() override { return 0; }
  void Lock() override {}
  void Unlock() override {}
  void SetPixel(int32_t, int32_t, TColor) override {}
  void Ellipse(const TRect&) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void Rectangle(const TRect&) override {}
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void FillRect(const TRect&) override {}
  void DrawFocusRect(const TRect&) override {}
  void Polygon(std::span<const TPoint>) override {}
  void LineTo(int32_t, int32_t) override {}
  void MoveTo(int32_t, int32_t) override {}
  TSize TextExtent(const String&) override { return {}; }
  int32_t TextWidth(const String&) override { return 0; }
  int32_t TextHeight(const String&) override { return 0; }
  void TextOut(int32_t, int32_t, const String&) override {}
  void ExcludeClipRect(int32_t, int32_t, int32_t, int32_t) override {}
  void ResetClipRect() override {}
  void SelectClipRgn(uint32_t) override {}
  void SetFontAngle(int32_t) override {}
  void SetFromDisplayPen(TWYDisplayPen*) override {}
  void SetFromDisplayBrush(TWYDisplayBrush*) override {}
  void SetFromDisplayFont(TWYDisplayFont*) override {}
  CXGraphics GetGraphics() override { return FGraphics; }
  void ResetDash() override {}

private:
  CXGraphics FGraphics;
};
KV_CLASS_IMPL(TLayerTestCanvas)

class TLayerTestDisplay : public TLockComponent {
  KV_CLASS(TLayerTestDisplay, TLockComponent)
public:
  // The list is given the display's own FLock. That member belongs to the base class, so it
  // already exists when FLayers is initialised.
  explicit TLayerTestDisplay(TComponent* AOwner = nullptr)
      : TLockComponent(AOwner), FLayers(TKVDrawLayers::Create(this, FLock)) {}
  // The list goes in the destructor body, while the base part with the lock it was given is still
  // intact.
  ~TLayerTestDisplay() override { FreeObject(FLayers); }
  TKVDrawLayers* Layers() const { return FLayers; }
  // Streaming asks the display for its children, and the list answers, so the list decides what is
  // written and in which order.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override { FLayers->GetChildren(AProc, ARoot); }
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override { FLayers->SetChildOrder(AChild, AOrder); }
  // One drawing pass, the layers in list order.
  void Paint(TKVCanvas* ACanvas, float ACoef = 1) {
    // Begin runs for the whole list before the first draw, and end only after the last one. Hidden
    // layers are called too: skipping them is left to the layer, not to this loop.
    for (int32_t i = 0; i < FLayers->GetCount(); ++i) FLayers->GetItem(i)->DoLayerBegin(ACanvas, 20, 20, ACoef, ACoef);
    for (int32_t i = 0; i < FLayers->GetCount(); ++i)
      FLayers->GetItem(i)->DoLayerDraw(ACanvas, 20, 20, ACoef, ACoef, false);
    for (int32_t i = 0; i < FLayers->GetCount(); ++i) FLayers->GetItem(i)->DoLayerEnd(ACanvas, 20, 20, ACoef, ACoef);
  }

private:
  TKVDrawLayers* FLayers;
};
KV_CLASS_IMPL(TLayerTestDisplay)
KV_PUBLISHED(TLayerTestDisplay) { Published.Property("Layers", &TLayerTestDisplay::Layers); }

class TLayerTestLayer : public TKVDrawLayer {
  KV_CLASS(TLayerTestLayer, TKVDrawLayer)
public:
  explicit TLayerTestLayer(TComponent* AOwner = nullptr)
      : TKVDrawLayer(AOwner), FLinks(TKVLayerCollection::Create(this)) {}
  ~TLayerTestLayer() override { FreeObject(FLinks); }
  TKVLayerCollection* Links() const { return FLinks; }
  TAlphaColor Color() const { return FColor; }
  // The write goes through the lock's access instead of assigning FColor directly.
  // AnyChangeEmptiesTheCache counts on this setter to drop the layer's cached data.
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue); }

protected:
  void IntDraw(const CXGraphics& AGraphics, int32_t, int32_t) override {
    // Logged before painting, so the log shows the order of the calls even where the squares cover
    // each other.
    GDrawLog.push_back(Name());
    Ref<TCXSolidBrush> brush(TCXSolidBrush::Create(FColor));
    AGraphics->FillRectangle(*brush, 0, 0, 10, 10);
  }

private:
  TKVLayerCollection* FLinks;
  TAlphaColor FColor = 0xFF0000FF;
};
KV_CLASS_IMPL(TLayerTestLayer)
KV_PUBLISHED(TLayerTestLayer) {
  // The declared default repeats the initial value of FColor; change one and the other has to
  // follow.
  Published.Property("Links", &TLayerTestLayer::Links)
      .Property("Color", &TLayerTestLayer::Color, &TLayerTestLayer::SetColor).Default(TAlphaColor(0xFF0000FF));
}

// Cached data that reports its own end: the destructor logs the name, which lets a test see both
// that a layer freed an entry and when.
class TCacheEntry : public TObject {
  KV_CLASS(TCacheEntry, TObject)
public:
  explicit TCacheEntry(String AName) : FName(std::move(AName)) {}
  ~TCacheEntry() override { GDrawLog.push_back("free " + FName); }

private:
  String FName;
};
KV_CLASS_IMPL(TCacheEntry)

const struct TRegisterLayerClasses {
  // Runs while globals are initialised, before the tests start, so reading back by class name
  // works whichever test runs first or alone.
  TRegisterLayerClasses() {
    RegisterClasses({TLayerTestDisplay::ClassInfo(), TLayerTestLayer::ClassInfo()});
    KVDrawLayers::RegisterPkg();
  }
} GRegisterLayerClasses;

// Passing the display to Create only makes it the owner; SetParentComponent is what puts the layer
// into the list. Callers don't free the result, since it goes with the display.
TLayerTestLayer* NewLayer(TLayerTestDisplay* ADisplay, const String& AName) {
  TLayerTestLayer* layer = TLayerTestLayer::Create(ADisplay);
  layer->SetName(AName);
  layer->SetParentComponent(ADisplay);
  return layer;
}

// Joins the names without a separator, which stays unambiguous only while the names are single
// letters.
String LayerOrder(TKVDrawLayers* ALayers) {
  String text;
  for (int32_t i = 0; i < ALayers->GetCount(); ++i) text += ALayers->GetItem(i)->GetName();
  return text;
}

TEST(DrawLayers, LayersDrawInListOrderUnlessHidden) {
  TLayerTestDisplay* display = TLayerTestDisplay::Create();
  TLayerTestLayer* a = NewLayer(display, "a");
  NewLayer(display, "b");
  TLayerTestLayer* c = NewLayer(display, "c");
  EXPECT_EQ(LayerOrder(display->Layers()), "abc");
  // Index 2 and index 0 trade places, giving "cba"; moving c to the front and shifting the rest
  // would give "cab".
  c->SetIndex(0); // a swap
  EXPECT_EQ(LayerOrder(display->Layers()), "cba");
  a->SetIsEnabled(false);
  EXPECT_EQ(a->GetOperations(), TKVDrawLayerOperations{});
  EXPECT_EQ(c->GetOperations(), TKVDrawLayerOperations{dlmDraw});

  CXBitmap bitmap(TCXBitmap::Create(30, 30));
  TLayerTestCanvas* canvas = TLayerTestCanvas::Create(bitmap);
  canvas->GetGraphics()->Clear(0xFFFFFFFF);
  GDrawLog.clear();
  display->Paint(canvas, 2);
  EXPECT_EQ(GDrawLog, (std::vector<String>{"c", "b"}));
  // Drawn scaled by the coefficients, the transform given back.
  canvas->GetGraphics()->Flush();
  // The layer fills 10 x 10 units; with a coefficient of 2 that covers pixels 0 to 19. So 18 is
  // painted and 21 keeps the white background.
  EXPECT_EQ(bitmap->GetPixel(18, 18), 0xFF0000FFu);
  EXPECT_EQ(bitmap->GetPixel(21, 21), 0xFFFFFFFFu);
  EXPECT_TRUE(canvas->GetGraphics()->GetTransform().IsIdentity());

  // A layer whose lock no longer grants sections (being destroyed) draws nothing.
  std::thread([c] { c->Lock()->GetAccess()->Close(); }).join();
  // The thread has been joined by now, so the lock of c is closed before this pass begins. With a
  // hidden as well, only b is left to draw.
  GDrawLog.clear();
  display->Paint(canvas);
  EXPECT_EQ(GDrawLog, std::vector<String>{"b"});
  canvas->Free();
  display->Free();
}

TEST(DrawLayers, AnyChangeEmptiesTheCache) {
  TLayerTestDisplay* display = TLayerTestDisplay::Create();
  TLayerTestLayer* layer = NewLayer(display, "a");
  // Keys are ordinary objects told apart by identity; their names would show up in the log only if
  // something freed them.
  TObject* k1 = TCacheEntry::Create("key1");
  TObject* k2 = TCacheEntry::Create("key2");
  GDrawLog.clear();
  layer->SetCachedData(k1, TCacheEntry::Create("d1"));
  layer->SetCachedData(k2, nullptr); // absent key, no data: nothing
  EXPECT_EQ(layer->GetCachedData(k2), nullptr);
  layer->SetCachedData(k1, TCacheEntry::Create("d2")); // replaces, freeing the old
  EXPECT_EQ(GDrawLog, std::vector<String>{"free d1"});
  layer->SetCachedData(k2, TCacheEntry::Create("d3"));
  layer->SetCachedData(k1, nullptr); // removes
  EXPECT_EQ(GDrawLog, (std::vector<String>{"free d1", "free d2"}));
  EXPECT_EQ(layer->GetCachedData(k1), nullptr);
  EXPECT_NE(layer->GetCachedData(k2), nullptr);
  // No cache call is made here: changing a property is enough to free d3, the entry still held
  // under k2.
  layer->SetColor(0xFF00FF00);
  EXPECT_EQ(layer->GetCachedData(k2), nullptr);
  EXPECT_EQ(GDrawLog, (std::vector<String>{"free d1", "free d2", "free d3"}));
  layer->SetCachedData(k1, TCacheEntry::Create("d4"));
  layer->SetIsEnabled(false);
  EXPECT_EQ(layer->GetCachedData(k1), nullptr);
  display->Free();
  // The cache frees its data but not its keys, so the test frees both keys itself, after the layer
  // that held them is gone.
  k1->Free();
  k2->Free();
}

TEST(DrawLayers, NewLinksPickTheLeastLinkedOtherLayer) {
  TLayerTestDisplay* display = TLayerTestDisplay::Create();
  TLayerTestLayer* loose = TLayerTestLayer::Create(display);
  EXPECT_EQ(loose->Links()->Add(), nullptr); // in no list
  TLayerTestLayer* a = NewLayer(display, "a");
  TKVLayerCollectionItem* lonely = a->Links()->Add();
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(lonely->GetLayer(), nullptr); // no other layer
  TLayerTestLayer* b = NewLayer(display, "b");
  TLayerTestLayer* c = NewLayer(display, "c");
  std::vector<String> picked;
  // At first b and c have no links, and the tie goes to b, earlier in the list. Then c has fewer
  // (0 against 1), and at 1 each the tie goes to b again. The link without a layer counts for
  // neither.
  for (int i = 0; i < 3; ++i) picked.push_back(a->Links()->Add()->GetLayer()->Name());
  EXPECT_EQ(picked, (std::vector<String>{"b", "c", "b"}));
  EXPECT_EQ(a->Links()->GetCountOfLayers(b), 2);
  // Item 0 is the link made while a was alone, so item 1 is the first one that picked b.
  TKVLayerCollectionItem* link = a->Links()->GetItem(1);
  EXPECT_EQ(link->GetDisplayName(), "b");
  EXPECT_EQ(link->GetLayerIndex(), 1);
  b->SetIndex(2); // the index follows the layer
  EXPECT_EQ(link->GetLayerIndex(), 2);

  // Refused: its own layer, a layer of another list; a non-layer clears the link.
  TLayerTestDisplay* other = TLayerTestDisplay::Create();
  TLayerTestLayer* foreign = NewLayer(other, "f");
  link->SetLayer(a);
  link->SetLayer(foreign);
  link->SetLayer(loose);
  EXPECT_EQ(link->GetLayer(), b);
  link->SetLayer(c);
  EXPECT_EQ(link->GetLayer(), c);
  link->SetLayer(display);
  EXPECT_EQ(link->GetLayer(), nullptr);
  EXPECT_EQ(link->GetLayerIndex(), -1);
  // The list now reads a, c, b after the swap, so position 1 means c.
  link->SetLayerIndex(1);
  EXPECT_EQ(link->GetLayer(), c);

  // Destroying a layer frees the link items that point at it.
  const int32_t before = a->Links()->Count();
  // Four links exist: one empty, two to c (the one just set and the second one picked) and one to
  // b. Freeing c removes its two, leaving the empty one and b's.
  c->Free();
  EXPECT_EQ(a->Links()->Count(), before - 2);
  EXPECT_EQ(a->Links()->GetCountOfLayers(b), 1);
  other->Free();
  display->Free();
}

// Layers come back in their list ("_OwnerCollection") and in its order, links
// by position ("LayerIndex"), resolved once the layers are there; a list
// reordered by SetIndex keeps its order, so the links still name their layers.
TEST(DrawLayers, LayersAndLinksReadBack) {
  struct TCase {
    const char* Move; // layer moved before saving ("" for none)
    int32_t To;
    const char* Order;
  };
  // Each move is a swap, so "c" to 0 gives "cba" and "c" to 1 gives "acb".
  const TCase cases[] = {{"", 0, "abc"}, {"c", 0, "cba"}, {"b", 0, "bac"}, {"c", 1, "acb"}};
  for (const TCase& tc : cases) {
    SCOPED_TRACE(String(tc.Move) + "->" + std::to_string(tc.To));
    TLayerTestDisplay* display = TLayerTestDisplay::Create();
    display->SetName("Display");
    TLayerTestLayer* a = NewLayer(display, "a");
    NewLayer(display, "b");
    NewLayer(display, "c");
    // Positions are set while the order is still "abc", so the links mean c and then b. A later
    // move changes the positions to be stored, not the layers meant: in "cba" they become 0 and 1.
    a->Links()->Add()->SetLayerIndex(2);
    a->Links()->Add()->SetLayerIndex(1);
    // Owned by the display but never given a parent, so it is in no list; the copy must keep it
    // that way.
    TLayerTestLayer::Create(display)->SetName("loose");
    if (*tc.Move) static_cast<TKVDrawLayer*>(display->FindComponent(tc.Move))->SetIndex(tc.To);
    ASSERT_EQ(LayerOrder(display->Layers()), tc.Order);

    TBytesStream* stream = TBytesStream::Create();
    TWriter* writer = TWriter::Create(stream);
    writer->WriteRootComponent(display);
    writer->Free();
    // Writing left the position at the end, so the reader needs it moved back to the start.
    stream->SetPosition(0);
    TReader* reader = TReader::Create(stream);
    auto* copy = static_cast<TLayerTestDisplay*>(reader->ReadRootComponent(nullptr));
    reader->Free();
    stream->Free();

    auto* ca = static_cast<TLayerTestLayer*>(copy->FindComponent("a"));
    EXPECT_EQ(LayerOrder(copy->Layers()), tc.Order);
    // a, b, c and loose make four; a layer written both as a list member and as an owned component
    // would raise the count.
    EXPECT_EQ(copy->ComponentCount(), 4); // the loose layer is stored too, once
    EXPECT_EQ(static_cast<TKVDrawLayer*>(copy->FindComponent("loose"))->GetList(), nullptr);
    ASSERT_EQ(ca->Links()->Count(), 2);
    EXPECT_EQ(ca->Links()->GetItem(0)->GetLayer()->Name(), "c");
    EXPECT_EQ(ca->Links()->GetItem(1)->GetLayer()->Name(), "b");
    copy->Free();
    display->Free();
  }
}

// The diagram form: each link item names its class, so a display whose layers
// link to each other reads back, with its layer order, its links, a hidden
// layer's Visible (the only one stored) and the layers' own properties.
TEST(DrawLayers, LayersAndLinksReadBackFromADiagram) {
  TLayerTestDisplay* display = TLayerTestDisplay::Create();
  display->SetName("Display");
  TLayerTestLayer* a = NewLayer(display, "a");
  TLayerTestLayer* b = NewLayer(display, "b");
  NewLayer(display, "c");
  b->SetIsEnabled(false);
  b->SetColor(0xFF00FF00);
  a->Links()->Add()->SetLayerIndex(2);
  a->Links()->Add()->SetLayerIndex(1);
  TSerializeOptions options;
  options.Include(Children);
  const String text = TJsonSerialize::ToJson(display, options)->ToJson(false);
  // The source is gone before the text is read, so the copy can't share layers or links with it.
  display->Free();
  // A property that was not written comes out of the query as null, so this shows Visible is
  // stored for b alone.
  EXPECT_EQ(Jq(text, "[.TLayerTestDisplay.Children[].TLayerTestLayer | [.Name, .Visible]]"),
            R"([["a",null],["b",false],["c",null]])");
  EXPECT_EQ(Jq(text, "[.TLayerTestDisplay.Children[0].TLayerTestLayer.Links[] | keys[0]]"),
            R"(["TKVLayerCollectionItem","TKVLayerCollectionItem"])");

  // Declared outside the macro because the assignment happens inside it and the copy is used
  // afterwards.
  TLayerTestDisplay* copy = nullptr;
  ASSERT_NO_THROW(copy = static_cast<TLayerTestDisplay*>(TSerialize::Deserialize(
                      TJson::CreateReader(TJson::Parse(text).Get()).Get(), TLayerTestDisplay::ClassInfo())));
  EXPECT_EQ(LayerOrder(copy->Layers()), "abc");
  auto* ca = static_cast<TLayerTestLayer*>(copy->FindComponent("a"));
  auto* cb = static_cast<TLayerTestLayer*>(copy->FindComponent("b"));
  ASSERT_EQ(ca->Links()->Count(), 2);
  EXPECT_EQ(ca->Links()->GetItem(0)->GetLayer()->Name(), "c");
  EXPECT_EQ(ca->Links()->GetItem(1)->GetLayer()->Name(), "b");
  EXPECT_FALSE(cb->Visible());
  EXPECT_EQ(cb->Color(), 0xFF00FF00u);
  EXPECT_TRUE(static_cast<TKVDrawLayer*>(copy->FindComponent("c"))->Visible());
  // Serializing the copy must give the same text again, which also covers stored properties not
  // compared one by one above.
  EXPECT_EQ(TJsonSerialize::ToJson(copy, options)->ToJson(false), text);
  copy->Free();
}

TEST(DrawLayers, LayerClassesRegisterUnderGroupNames) {
  KVRegisterLayerComponent(TLayerTestLayer::ClassInfo(), "Objects");
  EXPECT_EQ(ClassGroupOf(TLayerTestLayer::ClassInfo()), TPersistent::ClassInfo());
  // Registration named only the layer class, yet the lookup goes by the list class that holds such
  // layers.
  const TClass layers = TKVDrawLayers::ClassInfo();
  // The count is for the whole test program, so a second layer class registered for this list
  // elsewhere would break it.
  ASSERT_EQ(WYGetRegisteredCollectionComponentCount(layers), 1);
  EXPECT_EQ(WYGetRegisteredCollectionComponent(layers, 0), TLayerTestLayer::ClassInfo());
  EXPECT_EQ(WYGetRegisteredCollectionComponentGroupName(layers, 0), "Objects");
  EXPECT_EQ(GetClass("TKVDrawLayers"), layers);
}

} // namespace
} // namespace Korvane::Testing
