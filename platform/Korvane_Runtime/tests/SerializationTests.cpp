#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Korvane.Containers.List.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.SafeFile.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

#include "JsonTestSupport.h"

using namespace Korvane;

namespace {

String Dump(IJsonElement* AElement) {
  String text = AElement->ToJson(true);
  ExpectJqAccepts(text);
  return text;
}

template <class E> String MessageOf(const std::function<void()>& AProc) {
  try {
    AProc();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

enum TSerMode : uint8_t { smIdle, smRunning, smStopped };
enum TSerFlag : uint8_t { sfLoop, sfMute, sfFast };
using TSerFlags = TSet<TSerFlag, 8>;
KV_PUBLISHED_TYPE(TSerMode) { Published.Names({"smIdle", "smRunning", "smStopped"}); }
KV_PUBLISHED_TYPE(TSerFlag) { Published.Names({"sfLoop", "sfMute", "sfFast"}); }

int gAlive = 0; // test components alive

class TSerPen : public TPersistent {
  KV_CLASS(TSerPen, TPersistent)
public:
  void Assign(TPersistent* Source) override {
    if (auto* p = dynamic_cast<TSerPen*>(Source)) {
      FWidth = p->FWidth;
      FColor = p->FColor;
    } else {
      inherited::Assign(Source);
    }
  }
  int32_t FWidth = 1;
  String FColor = "black";
};
KV_CLASS_IMPL(TSerPen)
KV_PUBLISHED(TSerPen) {
  Published.Property("Width", &TSerPen::FWidth).Default(1).Property("Color", &TSerPen::FColor);
}

class TSerItem : public TCollectionItem {
  KV_CLASS(TSerItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  double FGain = 1.0;
  String FLabel;
};
KV_CLASS_IMPL(TSerItem)
KV_PUBLISHED(TSerItem) { Published.Property("Gain", &TSerItem::FGain).Default(1.0).Property("Label", &TSerItem::FLabel); }

class TSerItemLoud : public TSerItem {
  KV_CLASS(TSerItemLoud, TSerItem)
public:
  using TSerItem::TSerItem;
  int32_t FBoost = 0;
};
KV_CLASS_IMPL(TSerItemLoud)
KV_PUBLISHED(TSerItemLoud) { Published.Property("Boost", &TSerItemLoud::FBoost).Default(0); }

// An object that writes itself: two lists of names, each as its own "*".
class TSerBoxes : public TPersistent, public ISerializable {
  KV_CLASS(TSerBoxes, TPersistent, ISerializable)
public:
  void SerializationRead(IReader* AReader) override {
    for (auto& list : FLists) {
      list.clear();
      AReader->ReadArray({"*"}, [&](IArrayReader* A) {
        while (A->HasMore()) list.push_back(A->ReadString());
      });
    }
  }
  void SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList* ASelected) override {
    FSelectedSeen = ASelected;
    for (auto& list : FLists)
      AWriter->WriteArray("*", [&](IArrayWriter* A) {
        for (const String& s : list) A->AddString(s);
      });
  }
  std::vector<String> FLists[2];
  IObjectArrayList* FSelectedSeen = nullptr; // what the last write was given
};
KV_CLASS_IMPL(TSerBoxes)

// A component with every kind of property, a group, a collection, a
// reference and two defined properties.
class TSerComp : public TComponent {
  KV_CLASS(TSerComp, TComponent)
public:
  explicit TSerComp(TComponent* AOwner) : TComponent(AOwner) {
    ++gAlive;
    FPen = TSerPen::Create();
    FItems = TOwnedCollection::Create(this, ClassOf<TSerItem>());
    FBoxes = TSerBoxes::Create();
  }
  ~TSerComp() override {
    --gAlive;
    FreeAndNil(FItems);
    FreeAndNil(FPen);
    FreeAndNil(FBoxes);
  }
  TSerBoxes* GetBoxes() const { return FBoxes; }
  void Loaded() override {
    inherited::Loaded();
    ++FLoadedCalls;
    gLoadedOrder.push_back(this);
    if (FCount == -1) throw EInvalidOperation("Loaded refused");
  }
  static inline std::vector<TSerComp*> gLoadedOrder;
  TSerPen* GetPen() const { return FPen; }
  void SetPen(TSerPen* AValue) { FPen->Assign(AValue); }
  TOwnedCollection* GetItems() const { return FItems; }
  void SetItems(TOwnedCollection* AValue) { FItems->Assign(AValue); }
  TSerComp* GetBuddy() const { return FBuddy; }
  void SetBuddy(TSerComp* AValue) { FBuddy = AValue; }

  void DefineProperties(TFiler* Filer) override {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        "Points",
        [this](TReader* R) {
          FPoints.clear();
          R->ReadListBegin();
          while (!R->EndOfList()) {
            double x = R->ReadFloat();
            FPoints.push_back(x);
          }
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (double x : FPoints) W->WriteFloat(x);
          W->WriteListEnd();
        },
        !FPoints.empty());
    Filer->DefineBinaryProperty(
        "Data", [this](TStream* S) { FData = S->ReadBytes(S->Size()); },
        [this](TStream* S) { S->WriteBuffer(FData.data(), static_cast<int64_t>(FData.size())); }, !FData.empty());
  }

  int32_t FCount = 5;
  int64_t FTotal = -1;
  uint8_t FSmall = 7;
  double FRate = 44100.0;
  float FGain = 0.5f;
  bool FActive = true;
  TSerMode FMode = smIdle;
  TSerFlags FFlags{sfLoop};
  String FCaption;
  int32_t FOrder = 4;
  TSerPen* FPen = nullptr;
  TOwnedCollection* FItems = nullptr;
  TSerComp* FBuddy = nullptr;
  TSerBoxes* FBoxes = nullptr;
  std::vector<double> FPoints;
  TBytes FData;
  int32_t FLoadedCalls = 0;
};
KV_CLASS_IMPL(TSerComp)
KV_PUBLISHED(TSerComp) {
  Published.Property("Count", &TSerComp::FCount)
      .Default(5)
      .Property("Total", &TSerComp::FTotal)
      .Default(int64_t(-1))
      .Property("Small", &TSerComp::FSmall)
      .Default(uint8_t(7))
      .Property("Rate", &TSerComp::FRate)
      .Default(44100.0)
      .Property("Gain", &TSerComp::FGain)
      .Default(0.5f)
      .Property("Active", &TSerComp::FActive)
      .Default(true)
      .Property("Mode", &TSerComp::FMode)
      .Default(smIdle)
      .Property("Flags", &TSerComp::FFlags)
      .Default(TSerFlags{sfLoop})
      .Property("Caption", &TSerComp::FCaption)
      .Property("Order", &TSerComp::FOrder)
      .Default(4)
      .Attr<OldNameAttribute>("NumTaps")
      .Property("Pen", &TSerComp::GetPen, &TSerComp::SetPen)
      .Property("Items", &TSerComp::GetItems, &TSerComp::SetItems)
      .Property("Buddy", &TSerComp::GetBuddy, &TSerComp::SetBuddy)
      .Property("Boxes", &TSerComp::GetBoxes);
}

// Registered, but no component: documents may not make it a child.
class TSerStranger : public TPersistent {
  KV_CLASS(TSerStranger, TPersistent)
public:
  TSerStranger() { ++gAlive; }
  ~TSerStranger() override { --gAlive; }
};
KV_CLASS_IMPL(TSerStranger)

// Made with other values than its properties declare: its Count and its
// pen's Width.
class TSerMade : public TSerComp {
  KV_CLASS(TSerMade, TSerComp)
public:
  explicit TSerMade(TComponent* AOwner) : TSerComp(AOwner) {
    FCount = 9;
    FPen->FWidth = 3;
  }
};
KV_CLASS_IMPL(TSerMade)

struct TRegisterOnce {
  TRegisterOnce() {
    RegisterClasses({ClassOf<TSerComp>(), ClassOf<TSerItem>(), ClassOf<TSerItemLoud>(), ClassOf<TSerStranger>(),
                     ClassOf<TSerMade>()});
  }
} gRegisterOnce;

// A root with two children, every property away from its default.
TSerComp* MakeTree() {
  TSerComp* root = TSerComp::Create(nullptr);
  root->SetName("Root");
  root->FCount = -123456;
  root->FTotal = int64_t(1) << 40;
  root->FSmall = 255;
  root->FRate = 0.1;
  root->FGain = 0.25f;
  root->FActive = false;
  root->FMode = smStopped;
  root->FFlags = TSerFlags{sfMute, sfFast};
  root->FCaption = "Caf\xC3\xA9 \"quoted\"\n\\";
  root->FOrder = 12;
  root->FPen->FWidth = 3;
  root->FPen->FColor = "red";
  auto* item = static_cast<TSerItem*>(root->FItems->Add());
  item->FGain = 2.5;
  item->FLabel = "first";
  auto* loud = TSerItemLoud::Create(root->FItems);
  loud->FBoost = 9;
  root->FPoints = {1.5, -0.0, 1e-310, HUGE_VAL};
  root->FData = {0, 1, 2, 255, 254};
  root->FBoxes->FLists[0] = {"a", "b"};
  root->FBoxes->FLists[1] = {"c"};
  TSerComp* a = TSerComp::Create(root);
  a->SetName("A");
  a->FCount = 1;
  TSerComp* b = TSerComp::Create(root);
  b->SetName("B");
  b->FBuddy = a;
  root->FBuddy = b;
  return root;
}

constexpr TSerializeOptions TreeOptions{Children};

TEST(Json, MembersKeepTheirOrderAndRepeatedNamesSurvive) {
  const String text = R"({"Type":"Component","*":[{"Name":"a"}],"X":1,"*":[{"Name":"b"}],"*":[]})";
  Ref<IJsonElement> doc = TJson::Parse(text);
  String indented = Dump(doc.Get());
  EXPECT_EQ(indented.substr(0, 24), "{\n  \"Type\": \"Component\",");
  EXPECT_EQ(doc->ToJson(false), text);
  Ref<IJsonElement> again = TJson::Parse(indented);
  EXPECT_TRUE(again->Equals(doc.Get()));
  ASSERT_EQ(again->Count(), 5);
  EXPECT_EQ(again->MemberName(3), "*");

  // A reader takes each "*" in turn.
  Ref<IReader> reader = TJson::CreateReader(doc.Get());
  std::vector<String> seen;
  auto takeNames = [&](IArrayReader* A) {
    seen.push_back("[");
    while (A->HasMore())
      A->ReadObject([&](IReader* R) {
        String n;
        R->ReadString("Name", n);
        seen.push_back(n);
      });
  };
  while (reader->ReadArray({"Items", "*"}, takeNames)) {
  }
  EXPECT_EQ(seen, (std::vector<String>{"[", "a", "[", "b", "["}));

  // Order is part of equality; so is every member.
  EXPECT_FALSE(TJson::Parse(R"({"a":1,"b":2})")->Equals(TJson::Parse(R"({"b":2,"a":1})").Get()));
  EXPECT_FALSE(TJson::Parse(R"({"a":1})")->Equals(TJson::Parse(R"({"a":1.5})").Get()));
  EXPECT_TRUE(TJson::Parse(R"({"a":[1,"x",null,true]})")->Equals(TJson::Parse(R"({ "a" : [1, "x", null, true] })").Get()));
}

TEST(Json, MalformedTextIsRefusedNamingWhere) {
  struct Case {
    const char* Text;
    const char* Where;
  } cases[] = {
      {"{\"a\": 1,\n \"b\": }", "line 2, column 7"},
      {"{\"a\": 1} x", "line 1, column 10"},
      {"", "line 1, column 1"},
      {"{\"a\": \"unclosed}", "line 1"},
      {"[1, 2,]", "line 1"},
  };
  for (const Case& c : cases) {
    String message = MessageOf<EJsonParseError>([&] { TJson::Parse(c.Text); });
    EXPECT_NE(message.find(c.Where), String::npos) << c.Text << " -> " << message;
  }
  // Nesting deep enough to exhaust a recursive walk is refused before parsing.
  String deep(100000, '[');
  EXPECT_THROW(TJson::Parse(deep), EJsonParseError);
  // A byte-order mark is dropped.
  EXPECT_EQ(TJson::Parse("\xEF\xBB\xBF{\"a\":1}")->Count(), 1);
}

// A "\u" escape of a surrogate that forms no pair is no character: a lone low
// one reads as U+FFFD (as the text conversions make any lone surrogate), in a
// value and in a member name, so what is read writes back as UTF-8; a lone
// high one stays refused; a pair is the character it encodes.
TEST(Json, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
  struct Case {
    const char* Text;
    const char* Value; // nullptr: refused
  } cases[] = {
      {R"({"a":"\uDFFF"})", "\xEF\xBF\xBD"},
      {R"({"a":"x\uDC00y\uDC01"})", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
      {R"({"a":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80"},
      {R"({"a":"\uDE00\uD83D"})", nullptr},
      {R"({"a":"\uD800"})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    if (!c.Value) {
      EXPECT_THROW(TJson::Parse(c.Text), EJsonParseError);
      continue;
    }
    Ref<IJsonElement> doc = TJson::Parse(c.Text);
    EXPECT_EQ(doc->Find("a")->AsString(), c.Value);
    EXPECT_EQ(doc->ToJson(false), String("{\"a\":\"") + c.Value + "\"}");
  }
  Ref<IJsonElement> named = TJson::Parse(R"({"k\uDC00":1})");
  EXPECT_EQ(named->MemberName(0), "k\xEF\xBF\xBD");
}

TEST(Json, WritersAndReadersOfEveryKind) {
  Ref<IWriter> w = TJson::CreateWriter();
  w->WriteString("S", "text");
  w->WriteInteger("I", -9007199254740993LL);
  w->WriteNumber("F", 0.1);
  w->WriteNumber("N", std::nan(""));
  w->WriteNumber("Inf", -HUGE_VAL);
  w->WriteBoolean("B", true);
  w->WriteBinary("Bin", TBytes{1, 2, 3, 4});
  w->WriteNull("Nil");
  w->WriteObject("O", [](IWriter* O) { O->WriteInteger("Inner", 1); });
  w->WriteArray("A", [](IArrayWriter* A) {
    A->AddString("x");
    A->AddNumber(2);
    A->AddObject([](IWriter* O) { O->WriteBoolean("In", false); });
  });
  String text = Dump(w->Element().Get());
  Ref<IReader> r = TJson::CreateReader(TJson::Parse(text).Get());
  String s;
  int64_t i = 0;
  double f = 0, n = 0, inf = 0;
  bool b = false;
  TBytes bin;
  ASSERT_TRUE(r->ReadString("S", s) && r->ReadInteger("I", i) && r->ReadNumber("F", f) && r->ReadNumber("N", n) &&
              r->ReadNumber("Inf", inf) && r->ReadBoolean("B", b) && r->ReadBinary("Bin", bin));
  EXPECT_EQ(s, "text");
  EXPECT_EQ(i, -9007199254740993LL);
  EXPECT_EQ(f, 0.1);
  EXPECT_TRUE(std::isnan(n));
  EXPECT_EQ(inf, -HUGE_VAL);
  EXPECT_TRUE(b);
  EXPECT_EQ(bin, (TBytes{1, 2, 3, 4}));
  EXPECT_FALSE(r->ReadString("S", s)); // taken already
  EXPECT_FALSE(r->ReadString("Missing", s));
  int64_t inner = 0;
  EXPECT_TRUE(r->ReadObject("O", [&](IReader* O) { O->ReadInteger("Inner", inner); }));
  EXPECT_EQ(inner, 1);

  // Wrong member types name the member's place.
  Ref<IReader> bad = TJson::CreateReader(TJson::Parse(R"({"O":{"A":[1,{"x":"y"}]}})").Get());
  String message = MessageOf<EReadError>([&] {
    bad->ReadObject("O", [](IReader* O) {
      O->ReadArray({"A"}, [](IArrayReader* A) { A->ReadObject([](IReader*) {}); });
    });
  });
  EXPECT_EQ(message, "JSON member $.O.A[0] is a number, an object was expected");
  Ref<IReader> bad2 = TJson::CreateReader(TJson::Parse(R"({"I":1.5,"S":3,"Bin":"@@@@"})").Get());
  EXPECT_THROW(bad2->ReadInteger("I", i), EReadError);
  EXPECT_THROW(bad2->ReadString("S", s), EReadError);
  EXPECT_THROW(bad2->ReadBinary("Bin", bin), EReadError);
}

// What every kind of writer call writes, members A to I: the procedure the
// comparing and reusing writers are given in the cases below.
void WriteKinds(IWriter* W, double AF, const char* AS, int32_t AElements = 3) {
  W->WriteString("S", AS);
  W->WriteInteger("I", -7);
  W->WriteNumber("F", AF);
  W->WriteNumber("N", std::nan(""));
  W->WriteBoolean("B", true);
  W->WriteBinary("Bin", TBytes{1, 2, 3});
  W->WriteNull("Nil");
  W->WriteObject("O", [](IWriter* O) { O->WriteInteger("Inner", 1); });
  W->WriteArray("A", [&](IArrayWriter* A) {
    A->AddString("x");
    if (AElements > 1) A->AddNumber(2);
    if (AElements > 2) A->AddObject([&](IWriter* O) { O->WriteString("In", AS); });
  });
}

TEST(Json, ComparingAWriteAnswersAsEqualityOfTheWrittenDocument) {
  Ref<IWriter> w = TJson::CreateWriter();
  WriteKinds(w.Get(), 0.5, "s");
  Ref<IJsonElement> expected = w->Element();
  struct TCase {
    const char* Name;
    TProc<IWriter*> Write;
  };
  const TCase cases[] = {
      {"the same", [](IWriter* W) { WriteKinds(W, 0.5, "s"); }},
      {"another number", [](IWriter* W) { WriteKinds(W, 0.25, "s"); }},
      {"another string deep inside", [](IWriter* W) { WriteKinds(W, 0.5, "t"); }},
      {"a member more", [](IWriter* W) {
         WriteKinds(W, 0.5, "s");
         W->WriteNull("More");
       }},
      {"a member less", [](IWriter* W) { W->WriteString("S", "s"); }},
      {"another name", [](IWriter* W) { W->WriteString("T", "s"); }},
      {"another kind", [](IWriter* W) { W->WriteInteger("S", 1); }},
      {"asks for the document", [](IWriter* W) {
         WriteKinds(W, 0.5, "s");
         W->Element();
       }},
      {"an element less", [](IWriter* W) { WriteKinds(W, 0.5, "s", 2); }},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    Ref<IWriter> written = TJson::CreateWriter();
    k.Write(written.Get());
    const bool equal = expected->Equals(written->Element().Get());
    EXPECT_EQ(equal, String(k.Name) == "the same" || String(k.Name) == "asks for the document");
    EXPECT_EQ(TJson::WritesSame(expected.Get(), k.Write), equal);
  }
  // Numbers compare as equality does: an integer read from text and the same value written as a double are equal.
  Ref<IJsonElement> read = TJson::Parse(R"({"F":1})");
  EXPECT_TRUE(TJson::WritesSame(read.Get(), [](IWriter* W) { W->WriteNumber("F", 1.0); }));
  EXPECT_THROW(TJson::WritesSame(TJson::NewNull().Get(), [](IWriter*) {}), EReadError);
}

TEST(Json, AReusingWriterCopiesOnlyWhatWouldBeWrittenTheSameAndWritesTheSameDocument) {
  // Four items; beside a previous document of the first three, the third changed.
  auto items = [](IWriter* W, int32_t ACount, int32_t AChanged, double AForm) {
    W->WriteString("Type", "Doc");
    W->WriteArray("*", [&](IArrayWriter* A) {
      for (int32_t i = 0; i < ACount; ++i)
        TJson::AddObjectReusing(A, [&](IWriter* O) {
          O->WriteInteger("I", i);
          O->WriteNumber("F", i == AChanged ? AForm : 1.0);
          O->WriteObject("In", [&](IWriter* N) { N->WriteString("S", i == AChanged ? "changed" : "same"); });
        });
    });
  };
  Ref<IWriter> first = TJson::CreateWriter();
  items(first.Get(), 3, -1, 1.0);
  Ref<IJsonElement> previous = first->Element();
  struct TCase {
    const char* Name;
    Ref<IJsonElement> Previous;
    int32_t Count, Changed;
  };
  const TCase cases[] = {{"beside the previous", previous, 4, 2},
                         {"beside integers where doubles are written",
                          TJson::Parse(R"({"Type":"Doc","*":[{"I":0,"F":1,"In":{"S":"same"}}]})"), 2, -1},
                         {"beside the previous as read back from its text", TJson::Parse(previous->ToJson(false)), 4, 2},
                         {"beside none", nullptr, 4, 2},
                         {"fewer items", previous, 2, -1}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    Ref<IWriter> plain = TJson::CreateWriter();
    items(plain.Get(), k.Count, k.Changed, 1.0);
    Ref<IWriter> reusing = TJson::CreateReusingWriter(k.Previous.Get());
    items(reusing.Get(), k.Count, k.Changed, 1.0);
    // The text too: a copied number keeps its form only when the writer would have written that form.
    EXPECT_EQ(reusing->Element()->ToJson(false), plain->Element()->ToJson(false));
    EXPECT_TRUE(reusing->Element()->Equals(plain->Element().Get()));
  }
  // The previous document may go while the new one is written.
  Ref<IWriter> reusing = TJson::CreateReusingWriter(TJson::Parse(previous->ToJson(false)).Get());
  items(reusing.Get(), 3, 0, 2.0);
  Ref<IWriter> plain = TJson::CreateWriter();
  items(plain.Get(), 3, 0, 2.0);
  EXPECT_EQ(reusing->Element()->ToJson(false), plain->Element()->ToJson(false));
  // On any other array writer it adds the object as AddObject does.
  Ref<IWriter> text = TJson::CreateWriter();
  text->WriteArray("A", [](IArrayWriter* A) { TJson::AddObjectReusing(A, [](IWriter* O) { O->WriteInteger("X", 1); }); });
  EXPECT_EQ(text->Element()->ToJson(false), R"({"A":[{"X":1}]})");
}

TEST(Json, AnElementTakenAsUnchangedIsThePreviousOneInAReusingWriterAndMetInAComparison) {
  const Ref<IJsonElement> previous = TJson::Parse(R"({"*":[{"I":0},{"I":1},7]})");
  // Element 0 written, element 1 taken as unchanged, element 2 (no object there) and 3 (none) refused.
  auto items = [](IWriter* W, std::vector<bool>& ATaken) {
    W->WriteArray("*", [&](IArrayWriter* A) {
      A->AddObject([](IWriter* O) { O->WriteInteger("I", 0); });
      for (int32_t i = 0; i < 3; ++i) ATaken.push_back(TJson::AddPreviousUnchanged(A));
    });
  };
  std::vector<bool> taken;
  Ref<IWriter> reusing = TJson::CreateReusingWriter(previous.Get());
  items(reusing.Get(), taken);
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(reusing->Element()->ToJson(false), R"({"*":[{"I":0},{"I":1}]})");
  // Comparing: the element taken as unchanged counts as met, whatever it holds.
  taken.clear();
  EXPECT_TRUE(TJson::WritesSame(TJson::Parse(R"({"*":[{"I":0},{"Other":true}]})").Get(), [&](IWriter* W) {
    W->WriteArray("*", [&](IArrayWriter* A) {
      A->AddObject([](IWriter* O) { O->WriteInteger("I", 0); });
      taken.push_back(TJson::AddPreviousUnchanged(A));
    });
  }));
  EXPECT_EQ(taken, (std::vector<bool>{true}));
  taken.clear();
  EXPECT_FALSE(TJson::WritesSame(previous.Get(), [&](IWriter* W) { items(W, taken); }));
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false}));
  // Any other writer refuses and adds nothing.
  taken.clear();
  Ref<IWriter> plain = TJson::CreateWriter();
  items(plain.Get(), taken);
  EXPECT_EQ(taken, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(plain->Element()->ToJson(false), R"({"*":[{"I":0}]})");
}

TEST(Base64, AgainstKnownTexts) {
  struct Case {
    const char* Plain;
    const char* Encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    TBytes plain(c.Plain, c.Plain + std::strlen(c.Plain));
    EXPECT_EQ(EncodeBase64(plain), c.Encoded);
    EXPECT_EQ(DecodeBase64(c.Encoded), plain);
  }
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9*", "=Zm9"}) EXPECT_THROW(DecodeBase64(bad), EConvertError) << bad;
}

TEST(Serialize, ATreeRoundTripsThroughJson) {
  TSerComp* root = MakeTree();
  Ref<IJsonElement> doc = TJsonSerialize::ToJson(root, TreeOptions);
  String text = Dump(doc.Get());
  // Written straight to text, without the document: the same text.
  EXPECT_EQ(TJsonSerialize::ToJsonText(root, TreeOptions), doc->ToJson(true));
  root->Free();
  ASSERT_EQ(gAlive, 0);

  Ref<IJsonElement> parsed = TJson::Parse(text);
  auto* copy = static_cast<TSerComp*>(TSerialize::Deserialize(TJson::CreateReader(parsed.Get()).Get(), ClassOf<TSerComp>()));
  EXPECT_EQ(copy->Name(), ""); // the root's name travels only with ComponentName
  EXPECT_EQ(copy->FCount, -123456);
  EXPECT_EQ(copy->FTotal, int64_t(1) << 40);
  EXPECT_EQ(copy->FSmall, 255);
  EXPECT_EQ(copy->FRate, 0.1);
  EXPECT_EQ(copy->FGain, 0.25f);
  EXPECT_FALSE(copy->FActive);
  EXPECT_EQ(copy->FMode, smStopped);
  EXPECT_EQ(copy->FFlags, (TSerFlags{sfMute, sfFast}));
  EXPECT_EQ(copy->FCaption, "Caf\xC3\xA9 \"quoted\"\n\\");
  EXPECT_EQ(copy->FPen->FWidth, 3);
  EXPECT_EQ(copy->FPen->FColor, "red");
  ASSERT_EQ(copy->FItems->Count(), 2);
  EXPECT_EQ(static_cast<TSerItem*>(copy->FItems->Items(0))->FGain, 2.5);
  EXPECT_EQ(copy->FItems->Items(1)->ClassType(), ClassOf<TSerItemLoud>());
  EXPECT_EQ(static_cast<TSerItemLoud*>(copy->FItems->Items(1))->FBoost, 9);
  ASSERT_EQ(copy->FPoints.size(), 4u);
  EXPECT_EQ(copy->FPoints[2], 1e-310);
  EXPECT_TRUE(std::signbit(copy->FPoints[1]));
  EXPECT_EQ(copy->FPoints[3], HUGE_VAL);
  EXPECT_EQ(copy->FData, (TBytes{0, 1, 2, 255, 254}));
  EXPECT_EQ(copy->FBoxes->FLists[0], (std::vector<String>{"a", "b"})); // both "*" members survive
  EXPECT_EQ(copy->FBoxes->FLists[1], (std::vector<String>{"c"}));
  ASSERT_EQ(copy->ComponentCount(), 2);
  auto* a = static_cast<TSerComp*>(copy->FindComponent("A"));
  auto* b = static_cast<TSerComp*>(copy->FindComponent("B"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->FCount, 1);
  EXPECT_EQ(b->FBuddy, a);   // a reference to an earlier sibling
  EXPECT_EQ(copy->FBuddy, b); // and one to a component read after the property
  EXPECT_EQ(copy->FLoadedCalls, 1);
  EXPECT_EQ(a->FLoadedCalls, 1);
  EXPECT_FALSE(copy->ComponentState().Contains(csLoading));

  // Writing the copy gives the same document: the round trip is exact.
  EXPECT_TRUE(TJsonSerialize::ToJson(copy, TreeOptions)->Equals(doc.Get()));
  // Reading into the existing object gives it again.
  TJsonSerialize::FromJson(TJson::Parse(R"({"TSerComp":{"Count":77}})").Get(), copy);
  EXPECT_EQ(copy->FCount, 77);
  copy->Free();
  EXPECT_EQ(gAlive, 0);
}

TEST(Serialize, DefaultsAreWrittenOnlyWhenAsked) {
  TSerComp* c = TSerComp::Create(nullptr);
  String plain = Dump(TJsonSerialize::ToJson(c).Get());
  // Caption has no declared default, so it is always written; the group and
  // its Color too. Nothing else is away from its default.
  EXPECT_EQ(TJson::Parse(plain)->ToJson(false),
            R"({"TSerComp":{"Caption":"","Pen":{"Color":"black"},"Boxes":{"*":[],"*":[]}}})");
  Ref<IJsonElement> all = TJsonSerialize::ToJson(c, {Defaults, ComponentName});
  Dump(all.Get());
  Ref<IJsonElement> body = all->Find("TSerComp");
  std::vector<String> names;
  for (int32_t i = 0; i < body->Count(); ++i) names.push_back(body->MemberName(i));
  EXPECT_EQ(names, (std::vector<String>{"Name", "Tag", "Count", "Total", "Small", "Rate", "Gain", "Active", "Mode",
                                        "Flags", "Caption", "Order", "Pen", "Items", "Buddy", "Boxes"}));
  EXPECT_EQ(body->Find("Flags")->AsString(), "[sfLoop]");
  EXPECT_EQ(body->Find("Mode")->AsString(), "smIdle");
  EXPECT_EQ(body->Find("Buddy")->Kind(), jkNull);
  c->Free();
}

// A property set back to its declared default where the class is made with
// another value is written, in both stored forms, as a read starts from the
// made value; made values are written as any other, and the declared
// defaults the class is made with stay out.
TEST(Serialize, ADeclaredDefaultWhereTheClassIsMadeOtherwiseIsWrittenAndReadsBack) {
  TSerMade* made = TSerMade::Create(nullptr);
  EXPECT_EQ(TJsonSerialize::ToJson(made)->ToJson(false),
            R"({"TSerMade":{"Count":9,"Caption":"","Pen":{"Width":3,"Color":"black"},"Boxes":{"*":[],"*":[]}}})");
  made->FCount = 5;
  made->FPen->FWidth = 1;
  const String json = TJsonSerialize::ToJson(made)->ToJson(false);
  EXPECT_EQ(json, R"({"TSerMade":{"Count":5,"Caption":"","Pen":{"Width":1,"Color":"black"},"Boxes":{"*":[],"*":[]}}})");
  auto* back = TSerialize::Deserialize<TSerMade>(TJson::CreateReader(TJson::Parse(json).Get()).Get());
  EXPECT_EQ(back->FCount, 5);
  EXPECT_EQ(back->FPen->FWidth, 1);
  back->Free();

  made->SetName("Made");
  TBytesStream* s = TBytesStream::Create();
  TWriter* w = TWriter::Create(s);
  w->WriteRootComponent(made);
  w->Free();
  s->SetPosition(0);
  TReader* r = TReader::Create(s);
  auto* copy = static_cast<TSerMade*>(r->ReadRootComponent(nullptr));
  r->Free();
  s->Free();
  EXPECT_EQ(copy->FCount, 5);
  EXPECT_EQ(copy->FPen->FWidth, 1);
  copy->Free();
  made->Free();
  EXPECT_EQ(gAlive, 0);
}

TEST(Serialize, OlderStoredNamesAreRead) {
  auto* c = TSerialize::Deserialize<TSerComp>(
      TJson::CreateReader(TJson::Parse(R"({"TSerComp":{"NumTaps":31,"Unknown":1}})").Get()).Get());
  EXPECT_EQ(c->FOrder, 31);
  c->Free();
}

TEST(Serialize, UnknownOrUnfitClassesAreRefusedBeforeAnythingIsMade) {
  TSerComp* owner = TSerComp::Create(nullptr);
  int alive = gAlive;
  struct Case {
    const char* Json;
    const char* Message;
  } cases[] = {
      {R"({"TNoSuchClass":{}})", "Class TNoSuchClass not found ($)"},
      {R"({"TSerStranger":{}})", "Class TSerStranger at $ is not a TSerComp"},
      {R"({"TSerComp":{"Children":[{"TSerComp":{"Name":"Ok"}},{"TMissing":{}}]}})",
       "Class TMissing not found ($.TSerComp.Children[1])"},
      {R"({"TSerComp":{"Children":[{"TSerStranger":{}}]}})", "Class TSerStranger at $.TSerComp.Children[0] is not a TComponent"},
  };
  for (const Case& c : cases) {
    String message = MessageOf<EStreamError>([&] {
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(c.Json).Get()).Get(), ClassOf<TSerComp>(), nullptr, owner);
    });
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(gAlive, alive) << c.Json; // nothing was constructed
    EXPECT_EQ(owner->ComponentCount(), 0);
  }
  owner->Free();
}

TEST(Serialize, BadValuesLeaveNothingHalfBuilt) {
  struct Case {
    const char* Json;
    const char* Message;
  } cases[] = {
      {R"({"TSerComp":{"Count":"many"}})", "JSON member $.TSerComp.Count is a string, an integer was expected"},
      {R"({"TSerComp":{"Count":4294967296}})", "JSON member $.TSerComp.Count: 4294967296 is out of the range of Integer"},
      {R"({"TSerComp":{"Small":-1}})", "JSON member $.TSerComp.Small: -1 is out of the range of Byte"},
      {R"({"TSerComp":{"Mode":"smFlying"}})", "JSON member $.TSerComp.Mode: 'smFlying' is not a member of TSerMode"},
      {R"({"TSerComp":{"Active":1}})", "JSON member $.TSerComp.Active is a number, a Boolean was expected"},
      {R"({"TSerComp":{"Pen":{"Width":"x"}}})", "JSON member $.TSerComp.Pen.Width is a string, an integer was expected"},
      {R"({"TSerComp":{"Items":[{"TSerComp":{}}]}})", "Class TSerComp at $.TSerComp.Items[0] is not a TSerItem"},
      {R"({"TSerComp":{"Items":{}}})", "JSON member $.TSerComp.Items is an object, an array was expected"},
      {R"({"TSerComp":{"Data":"AQI"}})", "JSON member $.TSerComp.Data: Invalid base64 length"},
      {R"({"TSerComp":{"Points":"AgU="}})", "JSON member $.TSerComp.Points: Invalid property value: kind 2 where 1"},
      {R"({"TSerComp":{"Points":"AQ8="}})", "JSON member $.TSerComp.Points: Stream read error: the data ends early"},
      {R"({"TSerComp":{"Children":[{"TSerComp":{"Name":"9bad"}}]}})",
       "JSON member $.TSerComp.Children[0].TSerComp.Name: '9bad' is not a valid component name"},
  };
  for (const Case& c : cases) {
    String message = MessageOf<EStreamError>([&] {
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(c.Json).Get()).Get(), ClassOf<TSerComp>());
    });
    EXPECT_EQ(message.substr(0, std::strlen(c.Message)), c.Message) << c.Json;
    EXPECT_EQ(gAlive, 0) << c.Json;
  }
  // Into an existing object, values are checked before any is assigned.
  TSerComp* c = TSerComp::Create(nullptr);
  EXPECT_THROW(TJsonSerialize::FromJson(TJson::Parse(R"({"TSerComp":{"Count":1,"Mode":"smNone"}})").Get(), c),
               EReadError);
  EXPECT_EQ(c->FCount, 5);
  EXPECT_THROW(TJsonSerialize::FromJson(TJson::Parse(R"({"TSerPen":{}})").Get(), c), EReadError);
  c->Free();
}

TEST(Filer, ExtendedFloatsNarrowAndWidenExactly) {
  // Known 80-bit patterns: 1.0 is 3FFF 8000000000000000.
  uint8_t one[10];
  DoubleToExtended(1.0, one);
  EXPECT_EQ(one[7], 0x80);
  EXPECT_EQ(one[8], 0xFF);
  EXPECT_EQ(one[9], 0x3F);
  for (double v : {0.0, -0.0, 1.0, -2.5, 0.1, 1e308, -1e-308, 4.9e-324, 2.2250738585072014e-308, HUGE_VAL, -HUGE_VAL}) {
    uint8_t ext[10];
    DoubleToExtended(v, ext);
    double back = ExtendedToDouble(ext);
    EXPECT_EQ(back, v);
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  uint8_t nan[10];
  DoubleToExtended(std::nan(""), nan);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
  // A value beyond double's range becomes infinity.
  uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  EXPECT_EQ(ExtendedToDouble(huge), HUGE_VAL);
}

TEST(Filer, TagsAreTheSmallestThatHold) {
  TBytesStream* s = TBytesStream::Create();
  TWriter* w = TWriter::Create(s);
  w->WriteInteger(-128);
  w->WriteInteger(128);
  w->WriteInteger(70000);
  w->WriteInteger(int64_t(1) << 33);
  w->WriteIdent("True");
  w->WriteIdent("nil");
  w->WriteIdent("Null");
  w->WriteIdent("abc");
  w->WriteString("hi");
  w->Free();
  TBytes expect{0x02, 0x80, 0x03, 0x80, 0x00, 0x04, 0x70, 0x11, 0x01, 0x00, 0x13, 0, 0, 0, 0, 2, 0, 0, 0,
                0x09, 0x0D, 0x00, 0x07, 3,    'a',  'b',  'c',  0x06, 2,    'h',  'i'};
  EXPECT_EQ(s->Bytes(), expect);
  s->SetPosition(0);
  TReader* r = TReader::Create(s);
  EXPECT_EQ(r->ReadInteger(), -128);
  EXPECT_EQ(r->ReadInteger(), 128);
  EXPECT_EQ(r->ReadInteger(), 70000);
  EXPECT_THROW(r->ReadInteger(), EReadError); // beyond 32 bits
  s->SetPosition(10);
  EXPECT_EQ(r->ReadInt64(), int64_t(1) << 33);
  EXPECT_EQ(r->ReadIdent(), "True");
  EXPECT_EQ(r->ReadIdent(), "nil");
  EXPECT_EQ(r->NextValue(), vaNull);
  EXPECT_EQ(r->ReadIdent(), "Null");
  EXPECT_EQ(r->ReadIdent(), "abc");
  EXPECT_THROW(r->ReadInteger(), EReadError); // a string is no integer
  EXPECT_EQ(r->ReadString(), "hi");
  EXPECT_THROW(r->ReadValue(), EReadError); // the end
  r->Free();
  s->Free();
}

// An enumeration without registered names (a protocol's framing, a neuron's
// activation) and one with them; a set of each, and a number after them.
enum TSerPlain : uint8_t { spFirst, spSecond, spThird };
using TSerPlainSet = TSet<TSerPlain, 8>;
class TSerKinds : public TPersistent {
  KV_CLASS(TSerKinds, TPersistent)
public:
  TSerPlain FPlain = spFirst;
  TSerMode FMode = smIdle;
  TSerPlainSet FPlainSet{};
  TSerFlags FFlags{};
  int32_t FAfter = 0;
};
KV_CLASS_IMPL(TSerKinds)
KV_PUBLISHED(TSerKinds) {
  Published.Property("Plain", &TSerKinds::FPlain)
      .Default(spFirst)
      .Property("Mode", &TSerKinds::FMode)
      .Default(smIdle)
      .Property("PlainSet", &TSerKinds::FPlainSet)
      .Default(TSerPlainSet{})
      .Property("Flags", &TSerKinds::FFlags)
      .Default(TSerFlags{})
      .Property("After", &TSerKinds::FAfter)
      .Default(0);
}

// A value without a name is stored as its number, as documents store it, and
// reads back; it used to be written as an empty identifier that no read took.
TEST(Filer, EnumerationsWithoutNamesAreStoredAsNumbers) {
  for (TSerPlain plain : {spSecond, spThird}) {
    TOwnedObject<TSerKinds> source(TSerKinds::Create());
    source->FPlain = plain;
    source->FMode = smStopped;
    TBytesStream written;
    TWriter(&written).WriteProperties(source.get());
    TWriter(&written).WriteListEnd();
    // "Plain", an 8-bit integer; "Mode", its name.
    const TBytes expect{5, 'P', 'l', 'a', 'i', 'n', vaInt8, uint8_t(plain), 4, 'M', 'o', 'd', 'e', vaIdent, 9,
                        's', 'm', 'S', 't', 'o', 'p', 'p', 'e', 'd', vaNull};
    EXPECT_EQ(written.Bytes(), expect);
    TOwnedObject<TSerKinds> copy(TSerKinds::Create());
    TBytesStream in(written.Bytes());
    TReader reader(&in);
    ASSERT_NO_THROW(reader.ReadProperties(copy.get()));
    EXPECT_EQ(copy->FPlain, plain);
    EXPECT_EQ(copy->FMode, smStopped);
  }
}

// A set member without a name is stored as its number, as documents store
// it; it used to be written as an empty name, which ended the set there and,
// read back, the object's properties too: what followed was lost.
TEST(Filer, SetMembersWithoutNamesAreStoredAsNumbers) {
  struct Case {
    TSerPlainSet Plain;
    TSerFlags Flags;
  } cases[] = {
      {TSerPlainSet{spSecond}, TSerFlags{}},
      {TSerPlainSet{spFirst, spThird}, TSerFlags{sfMute}},
      {TSerPlainSet{spFirst, spSecond, spThird}, TSerFlags{sfLoop, sfFast}},
  };
  for (const Case& c : cases) {
    TOwnedObject<TSerKinds> source(TSerKinds::Create());
    source->FPlainSet = c.Plain;
    source->FFlags = c.Flags;
    source->FAfter = 77;
    TBytesStream written;
    TWriter(&written).WriteProperties(source.get());
    TWriter(&written).WriteListEnd();
    TOwnedObject<TSerKinds> copy(TSerKinds::Create());
    TBytesStream in(written.Bytes());
    TReader reader(&in);
    ASSERT_NO_THROW(reader.ReadProperties(copy.get())) << c.Plain.ToInt();
    EXPECT_NO_THROW(reader.ReadListEnd());
    EXPECT_EQ(in.Position(), in.Size()) << "the whole stream is read";
    EXPECT_EQ(copy->FPlainSet.ToInt(), c.Plain.ToInt());
    EXPECT_EQ(copy->FFlags.ToInt(), c.Flags.ToInt());
    EXPECT_EQ(copy->FAfter, 77);
  }
  // The members of the first case, as they are stored: "1", then the end.
  TOwnedObject<TSerKinds> one(TSerKinds::Create());
  one->FPlainSet = TSerPlainSet{spSecond};
  TBytesStream written;
  TWriter(&written).WriteProperties(one.get());
  const TBytes expect{8, 'P', 'l', 'a', 'i', 'n', 'S', 'e', 't', vaSet, 1, '1', 0};
  EXPECT_EQ(written.Bytes(), expect);
}

// A stored set member that names no member the set holds is refused naming
// it: a number past the set's width, or two names joined by a comma inside one
// member. The first was dropped without a word (the set of an enumeration
// without names read without it) and the second read as two members.
TEST(Filer, SetMembersTheSetCannotHoldAreRefused) {
  auto read = [](const String& AName, std::vector<String> AMembers) {
    TBytes stream{static_cast<uint8_t>(AName.size())};
    stream.insert(stream.end(), AName.begin(), AName.end());
    stream.push_back(vaSet);
    for (const String& member : AMembers) {
      stream.push_back(static_cast<uint8_t>(member.size()));
      stream.insert(stream.end(), member.begin(), member.end());
    }
    stream.insert(stream.end(), {0, 5, 'A', 'f', 't', 'e', 'r', vaInt8, 77, vaNull});
    TOwnedObject<TSerKinds> copy(TSerKinds::Create());
    TBytesStream in(stream);
    TReader reader(&in);
    reader.ReadProperties(copy.get());
    EXPECT_EQ(copy->FAfter, 77);
    return copy->FFlags.ToInt() | copy->FPlainSet.ToInt();
  };
  struct Case {
    const char* Name;
    std::vector<String> Members;
    const char* Error; // the message, when refused
    uint64_t Read;
  } cases[] = {
      {"Flags", {"sfMute", "2"}, nullptr, 0b110},
      {"Flags", {"sfFast", "sfFast"}, nullptr, 0b100},
      {"Flags", {"7"}, "'7' is no member of Flags at offset 9", 0}, // past the names
      {"Flags", {"sfLoop", "8"}, "'8' is no member of Flags at offset 16", 0},
      {"Flags", {"64"}, "'64' is no member of Flags at offset 10", 0},
      {"Flags", {"sfLoop,sfFast"}, "'sfLoop,sfFast' is no member of Flags at offset 21", 0},
      {"Flags", {"sfSlow"}, "'sfSlow' is no member of Flags at offset 14", 0},
      // Members without names: by number, up to the set's width.
      {"PlainSet", {"0", "7"}, nullptr, 0b10000001},
      {"PlainSet", {"1", "8"}, "'8' is no member of PlainSet at offset 14", 0},
      {"PlainSet", {"63"}, "'63' is no member of PlainSet at offset 13", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Members.back());
    if (!c.Error) {
      EXPECT_EQ(read(c.Name, c.Members), c.Read);
      continue;
    }
    EXPECT_EQ(MessageOf<EReadError>([&] { read(c.Name, c.Members); }), c.Error);
  }
}

TEST(Filer, AComponentStreamRoundTrips) {
  TSerComp* root = MakeTree();
  // An object that writes itself to JSON stores nothing in the classic stream.
  for (auto& list : root->FBoxes->FLists) list.clear();
  TBytesStream* s = TBytesStream::Create();
  TWriter* w = TWriter::Create(s);
  w->WriteRootComponent(root);
  w->Free();
  Ref<IJsonElement> expected = TJsonSerialize::ToJson(root, {Children, ComponentName});
  root->Free();
  TBytes stream = s->Bytes();
  s->SetPosition(0);
  TReader* r = TReader::Create(s);
  auto* copy = static_cast<TSerComp*>(r->ReadRootComponent(nullptr));
  r->Free();
  s->Free();
  EXPECT_EQ(Dump(TJsonSerialize::ToJson(copy, {Children, ComponentName}).Get()), expected->ToJson());
  EXPECT_EQ(copy->FItems->Count(), 2);
  copy->Free();

  // Every shorter stream is refused, and nothing it made is left.
  for (size_t n = 0; n < stream.size(); ++n) {
    TBytesStream* part = TBytesStream::Create(TBytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(n)));
    TReader* pr = TReader::Create(part);
    EXPECT_THROW(pr->ReadRootComponent(nullptr), EReadError) << n;
    pr->Free();
    part->Free();
    ASSERT_EQ(gAlive, 0) << n;
  }
  // A length larger than the rest of the data.
  TBytesStream* bad = TBytesStream::Create(TBytes{0x0A, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
  TReader* br = TReader::Create(bad);
  EXPECT_EQ(MessageOf<EReadError>([&] { br->ReadBinary(); }),
            "Length 2147483647 is larger than the rest of the data at offset 5");
  br->Free();
  bad->Free();
  TBytesStream* sig = TBytesStream::Create(TBytes{'T', 'P', 'F', '1'});
  TReader* sr = TReader::Create(sig);
  EXPECT_THROW(sr->ReadRootComponent(nullptr), EReadError);
  sr->Free();
  sig->Free();
  // Flags a reader cannot follow: on the root, or flags it does not know.
  auto component = [](TBytes& AOut, uint8_t AFlags, const char* AName) {
    if (AFlags) AOut.push_back(AFlags);
    for (const char* text : {"TSerComp", AName}) {
      AOut.push_back(uint8_t(std::strlen(text)));
      AOut.insert(AOut.end(), text, text + std::strlen(text));
    }
    AOut.push_back(vaNull);
  };
  for (auto [rootFlags, childFlags] : {std::pair{0xF8, 0}, {0xFC, 0}, {0, 0xF2}, {0, 0xF4}, {0, 0xFC}, {0, 0xFF}}) {
    TBytes data{'T', 'P', 'F', '0'};
    component(data, uint8_t(rootFlags), "Root");
    component(data, uint8_t(childFlags), "Child");
    data.insert(data.end(), {vaNull, vaNull, vaNull});
    TBytesStream* flagged = TBytesStream::Create(data);
    TReader* fr = TReader::Create(flagged);
    EXPECT_NE(MessageOf<EReadError>([&] { fr->ReadRootComponent(nullptr); }).find("cannot be read here"), String::npos)
        << rootFlags << " " << childFlags;
    fr->Free();
    flagged->Free();
    ASSERT_EQ(gAlive, 0);
  }
}

TEST(Json, SavedFilesAreReplacedWhole) {
  auto file = std::filesystem::temp_directory_path() / ("kv-save-" + std::to_string(::getpid()) + ".json");
  TJson::SaveToFile(file.string(), "{\"a\": 1}");
  detail::SetAtomicWriteFault([] { throw EWriteError("crash"); });
  EXPECT_THROW(TJson::SaveToFile(file.string(), "{\"a\": 2, \"b\": \"longer\"}"), EWriteError);
  detail::SetAtomicWriteFault(nullptr);
  std::ifstream in(file);
  String text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"a\": 1}");
  std::filesystem::remove(file);
}

// A save onto a name that is a symbolic link (a file kept elsewhere and
// linked in; a chain of links; one whose file is not there yet) writes the
// file the links lead to, beside it, and the links stay: the save put a plain
// file in the link's place, and the file the link named kept the old text.
// A loop of links is refused. The file is checked with jq.
TEST(Json, ASaveThroughASymbolicLinkWritesItsFileAndKeepsTheLink) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kv-link-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "kept");
  fs::create_directories(dir / "work");
  const fs::path target = dir / "kept" / "model.json";
  struct TCase {
    const char* What;
    std::vector<std::pair<fs::path, fs::path>> Links; // link, what it names
    bool TargetThere;
  };
  const std::vector<TCase> cases = {
      {"relative", {{dir / "work" / "a.json", "../kept/model.json"}}, true},
      {"absolute", {{dir / "work" / "a.json", target}}, true},
      {"chain", {{dir / "work" / "a.json", "b.json"}, {dir / "work" / "b.json", target}}, true},
      {"dangling", {{dir / "work" / "a.json", "../kept/model.json"}}, false},
  };
  auto jq = [](const fs::path& AFile, const char* AFilter) {
    return std::system(("jq -e '" + String(AFilter) + "' '" + AFile.string() + "' > /dev/null").c_str());
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    for (const auto& [link, to] : c.Links) fs::remove(link);
    fs::remove(target);
    if (c.TargetThere) TJson::SaveToFile(target.string(), "{\"a\": 1}");
    for (const auto& [link, to] : c.Links) fs::create_symlink(to, link);
    TJson::SaveToFile((dir / "work" / "a.json").string(), "{\"a\": 2}");
    for (const auto& [link, to] : c.Links) {
      ASSERT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link), to);
    }
    EXPECT_EQ(jq(target, ".a == 2"), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), fs::directory_iterator()), 1);
  }
  fs::remove(dir / "work" / "b.json");
  fs::create_symlink("a.json", dir / "work" / "b.json");
  fs::remove(dir / "work" / "a.json");
  fs::create_symlink("b.json", dir / "work" / "a.json");
  EXPECT_THROW(TJson::SaveToFile((dir / "work" / "a.json").string(), "{}"), EWriteError);
  EXPECT_TRUE(fs::is_symlink(dir / "work" / "a.json"));
  fs::remove_all(dir);
}

// A save past the process's file-size limit (a full disk's stand-in) fails
// with EWriteError and leaves the old file whole and no temporary file; the
// program goes on (SIGXFSZ, whose default ends it, never reaches it).
TEST(Json, ASaveOverTheFileSizeLimitFailsAndTheProgramGoesOn) {
  const auto folder = std::filesystem::temp_directory_path() / ("kv-fsize-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const String file = (folder / "d.json").string();
  TJson::SaveToFile(file, "{\"a\": 1}");
  struct TLimit {
    rlimit Old{};
    void (*OldHandler)(int) = std::signal(SIGXFSZ, SIG_DFL);
    TLimit() {
      ::getrlimit(RLIMIT_FSIZE, &Old);
      rlimit small = Old;
      small.rlim_cur = 64;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TLimit() {
      ::setrlimit(RLIMIT_FSIZE, &Old);
      std::signal(SIGXFSZ, OldHandler);
    }
  };
  for (size_t size : {size_t(65), size_t(100000)}) {
    SCOPED_TRACE(size);
    {
      TLimit limit;
      EXPECT_THROW(TJson::SaveToFile(file, "{\"a\": \"" + String(size, 'x') + "\"}"), EWriteError);
    }
    std::ifstream in(file);
    EXPECT_EQ(String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"a\": 1}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  }
  // Within the limit the file is written.
  {
    TLimit limit;
    TJson::SaveToFile(file, "{\"a\": 2}");
  }
  std::ifstream in(file);
  EXPECT_EQ(String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"a\": 2}");
  std::filesystem::remove_all(folder);
}

// A file whose name is as long as the folder allows (ASCII, and non-ASCII
// where the temporary name's cut would fall inside a character) is written
// and replaced whole, and no temporary file is left beside it.
TEST(Json, FilesOfTheLongestNameAllowedAreSaved) {
  const auto folder = std::filesystem::temp_directory_path() / ("kv-long-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Where the temporary name is cut: its suffix is ".tmp<pid>".
  const size_t cut = 255 - (".tmp" + std::to_string(::getpid())).size();
  for (const String& name : {String(250, 'a') + ".json",
                             String(cut - 1, 'b') + "\xC3\xA9" + String(255 - cut - 6, 'c') + ".json"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(name.size(), 255u);
    const String file = (folder / name).string();
    TJson::SaveToFile(file, "{\"a\": 1}");
    TJson::SaveToFile(file, "{\"a\": 2}");
    std::ifstream in(file);
    EXPECT_EQ(String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"a\": 2}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove(file);
  }
  std::filesystem::remove_all(folder);
}

// A save keeps the permissions of the file it replaces; a new file gets the
// mode asked for less the umask.
TEST(Json, SavedFilesKeepTheirPermissions) {
  struct TMask {
    mode_t Old = ::umask(022);
    ~TMask() { ::umask(Old); }
  } mask;
  auto file = std::filesystem::temp_directory_path() / ("kv-mode-" + std::to_string(::getpid()) + ".json");
  auto modeOf = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  for (mode_t mode : {0644, 0640, 0600, 0664}) {
    SCOPED_TRACE(mode);
    WriteFileAtomically(file.string(), "{}");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    TJson::SaveToFile(file.string(), "{\"a\": 1}");
    EXPECT_EQ(modeOf(), mode);
    std::filesystem::remove(file);
  }
  struct TNew {
    mode_t Asked, Made;
  };
  for (const TNew& c : {TNew{0666, 0644}, TNew{0600, 0600}}) {
    SCOPED_TRACE(c.Asked);
    WriteFileAtomically(file.string(), "{}", c.Asked);
    EXPECT_EQ(modeOf(), c.Made);
    std::filesystem::remove(file);
  }
}

// A name that is no regular file (a pipe, a socket; a device alike) stays
// what it is: the save fails and leaves no temporary file.
TEST(Json, ASaveOverAPipeOrASocketFailsAndLeavesIt) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv-special-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto socketName = dir / "socket.json";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketName.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::filesystem::path& target : {fifo, socketName}) {
    SCOPED_TRACE(target.string());
    const auto before = std::filesystem::status(target).type();
    EXPECT_THROW(TJson::SaveToFile(target.string(), "{\"a\": 1}"), EWriteError);
    EXPECT_EQ(std::filesystem::status(target).type(), before);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp" + std::to_string(::getpid())));
  }
  ::close(sock);
  std::filesystem::remove_all(dir);
}

// A write never shares its temporary file: not with a second write of the
// same file begun while the first is half done (the first then wrote its rest
// into the file the second had put in place), nor with one a crash left
// behind (a new file then took that file's mode, not the one asked for).
TEST(Json, AWriteNeverSharesItsTemporaryFile) {
  struct TMask {
    mode_t Old = ::umask(022);
    ~TMask() { ::umask(Old); }
  } mask;
  const auto dir = std::filesystem::temp_directory_path() / ("kv-temp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const String file = (dir / "doc.json").string();
  const String leftover = file + ".tmp" + std::to_string(::getpid());
  auto contentOf = [](const String& AName) {
    std::ifstream in(AName);
    return String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  {
    std::ofstream junk(leftover);
    junk << "{\"half";
  }
  ASSERT_EQ(::chmod(leftover.c_str(), 0644), 0);
  WriteFileAtomically(file, "{\"a\": 1}", 0600);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(contentOf(file), "{\"a\": 1}");
  std::filesystem::remove(leftover);

  // The second write starts while the first is half written.
  const String first = "{\"first\": \"" + String(64, 'x') + "\"}";
  const String second = "{\"second\": \"" + String(64, 'y') + "\"}";
  detail::SetAtomicWriteFault([&] {
    detail::SetAtomicWriteFault(nullptr);
    WriteFileAtomically(file, second);
  });
  WriteFileAtomically(file, first);
  detail::SetAtomicWriteFault(nullptr);
  EXPECT_EQ(contentOf(file), first);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

} // namespace

namespace {

TEST(Filer, TheTextFormReadsAsTheStream) {
  const String text =
      "object Root: TSerComp\r\n"
      "  Count = -42\r\n"
      "  Total = 1099511627776\n"
      "  Rate = 2.5E3\n"
      "  Active = False\n"
      "  Mode = smRunning\n"
      "  Flags = [sfMute, sfFast]\n"
      "  Caption = 'It''s'#13#10'caf'#233 +\n"
      "    ' more'\n"
      "  NumTaps = 9\n"
      "  Pen.Width = 4\n"
      "  Items = <\n"
      "    item\n"
      "      Gain = 0.5\n"
      "    end\n"
      "    item\n"
      "      Label = 'two'\n"
      "    end>\n"
      "  Buddy = Kid\n"
      "  Data = {00FF10}\n"
      "  object Kid: TSerComp\n"
      "    Count = 1\n"
      "  end\n"
      "end\n";
  TBytesStream* s = TBytesStream::Create();
  ObjectTextToBinary(text, s);
  s->SetPosition(0);
  TReader* r = TReader::Create(s);
  auto* root = static_cast<TSerComp*>(r->ReadRootComponent(nullptr));
  r->Free();
  s->Free();
  EXPECT_EQ(root->Name(), "Root");
  EXPECT_EQ(root->FCount, -42);
  EXPECT_EQ(root->FTotal, int64_t(1) << 40);
  EXPECT_EQ(root->FRate, 2500.0);
  EXPECT_FALSE(root->FActive);
  EXPECT_EQ(root->FMode, smRunning);
  EXPECT_EQ(root->FFlags, (TSerFlags{sfMute, sfFast}));
  EXPECT_EQ(root->FCaption, "It's\r\ncaf\xC3\xA9 more");
  EXPECT_EQ(root->FOrder, 9);
  EXPECT_EQ(root->FPen->FWidth, 4);
  ASSERT_EQ(root->FItems->Count(), 2);
  EXPECT_EQ(static_cast<TSerItem*>(root->FItems->Items(0))->FGain, 0.5);
  EXPECT_EQ(static_cast<TSerItem*>(root->FItems->Items(1))->FLabel, "two");
  ASSERT_EQ(root->ComponentCount(), 1);
  EXPECT_EQ(root->FBuddy, root->Components(0));
  EXPECT_EQ(root->FData, (TBytes{0x00, 0xFF, 0x10}));
  root->Free();

  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"object A: TSerComp\n  Count = =\nend", "Identifier expected on line 2"},
      {"object A: TSerComp\n  Caption = 'open\nend", "Unterminated string on line 2"},
      {"object A: TSerComp\n  Data = {0F1}\nend", "Invalid binary value on line 2"},
      {"object A: TSerComp\nend\nextra", "End of text expected on line 3"},
      {"object A: TSerComp\n  Count = 5", "'end' expected on line 2"},
  };
  for (const Case& c : cases) {
    TBytesStream* out = TBytesStream::Create();
    EXPECT_EQ(MessageOf<EParserError>([&] { ObjectTextToBinary(c.Text, out); }), c.Message) << c.Text;
    out->Free();
  }
}

} // namespace

namespace {

int gRefAlive = 0; // TSerRefComp instances alive

class TSerRefComp;

// An item that refers to a component: its reference waits for the end of the read.
class TSerLinkItem : public TCollectionItem {
  KV_CLASS(TSerLinkItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  TComponent* FPeer = nullptr;
};
KV_CLASS_IMPL(TSerLinkItem)
KV_PUBLISHED(TSerLinkItem) { Published.Property("Peer", &TSerLinkItem::FPeer); }

// Items with references, a read-only reference and one whose setter raises.
class TSerRefComp : public TComponent {
  KV_CLASS(TSerRefComp, TComponent)
public:
  explicit TSerRefComp(TComponent* AOwner) : TComponent(AOwner) {
    ++gRefAlive;
    FItems = TOwnedCollection::Create(this, ClassOf<TSerLinkItem>());
  }
  ~TSerRefComp() override {
    --gRefAlive;
    FreeAndNil(FItems);
  }
  TOwnedCollection* GetItems() const { return FItems; }
  void SetItems(TOwnedCollection* AValue) { FItems->Assign(AValue); }
  TComponent* GetFixed() const { return nullptr; }
  TComponent* GetPicky() const { return nullptr; }
  void SetPicky(TComponent*) { throw EInvalidOperation("refused"); }
  TOwnedCollection* FItems = nullptr;
};
KV_CLASS_IMPL(TSerRefComp)
KV_PUBLISHED(TSerRefComp) {
  Published.Property("Items", &TSerRefComp::GetItems, &TSerRefComp::SetItems)
      .Property("Fixed", &TSerRefComp::GetFixed)
      .Property("Picky", &TSerRefComp::GetPicky, &TSerRefComp::SetPicky);
}

struct TRegisterRefsOnce {
  TRegisterRefsOnce() { RegisterClasses({ClassOf<TSerRefComp>(), ClassOf<TSerLinkItem>()}); }
} gRegisterRefsOnce;

TBytes TextToStream(const String& AText) {
  TBytesStream* s = TBytesStream::Create();
  try {
    ObjectTextToBinary(AText, s);
  } catch (...) {
    s->Free();
    throw;
  }
  TBytes bytes = s->Bytes();
  s->Free();
  return bytes;
}

TComponent* ReadStream(const TBytes& ABytes) {
  TBytesStream* s = TBytesStream::Create(ABytes);
  TReader* r = TReader::Create(s);
  TComponent* root = nullptr;
  try {
    root = r->ReadRootComponent(nullptr);
  } catch (...) {
    r->Free();
    s->Free();
    throw;
  }
  r->Free();
  s->Free();
  return root;
}

TComponent* ReadJson(const String& AText) {
  return TSerialize::Deserialize<TComponent>(TJson::CreateReader(TJson::Parse(AText).Get()).Get());
}

// A Single takes a stored value that fits it, infinities included (as the
// writer stores them); a finite value beyond its range is refused naming the
// property, as documents refuse it. It used to become an infinity (through a
// conversion with no defined result).
TEST(Filer, SinglesOutOfTheirRangeAreRefused) {
  struct Case {
    const char* Text;
    float Gain;         // what the property holds, when read
    const char* Error;  // the start of the message, when refused
  } cases[] = {
      {"3.4E38", 3.4e38f, nullptr},
      {"-3.4E38", -3.4e38f, nullptr},
      {"1E-50", 0.0f, nullptr},
      {"1E300", 0, "Value 1E300 of Gain is out of the range of Single at offset "},
      {"-3.5E38", 0, "Value -3.5E38 of Gain is out of the range of Single at offset "},
  };
  for (const Case& c : cases) {
    const TBytes stream = TextToStream(String("object R: TSerComp\n  Gain = ") + c.Text + "\nend");
    if (c.Error) {
      EXPECT_EQ(MessageOf<EReadError>([&] { ReadStream(stream); }).substr(0, std::strlen(c.Error)), c.Error);
      EXPECT_EQ(gAlive, 0) << c.Text;
      continue;
    }
    TComponent* read = ReadStream(stream);
    EXPECT_EQ(static_cast<TSerComp*>(read)->FGain, c.Gain) << c.Text;
    read->Free();
  }
  // Infinities as the writer stores them, and ReadSingle of a defined property.
  TBytesStream values;
  TWriter writer(&values);
  writer.WriteSingle(-HUGE_VALF);
  writer.WriteDouble(HUGE_VAL);
  writer.WriteDouble(1e39);
  values.SetPosition(0);
  TReader reader(&values);
  EXPECT_EQ(reader.ReadSingle(), -HUGE_VALF);
  EXPECT_EQ(reader.ReadSingle(), HUGE_VALF);
  EXPECT_EQ(MessageOf<EReadError>([&] { reader.ReadSingle(); }), "Value 1E39 at offset 14 is out of the range of Single");
}

// A collection stored twice would free, on the second copy, items whose
// references are still waiting: such a document is refused whole, in every form.
TEST(StoredForms, AMemberStoredTwiceIsRefused) {
  const String text = "object R: TSerRefComp\n"
                      "  Items = <\n"
                      "    item\n"
                      "      Peer = R\n"
                      "    end>\n"
                      "  Items = <>\n"
                      "end\n";
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadStream(TextToStream(text)); }),
            "Property Items is stored twice at offset 42");
  EXPECT_EQ(gRefAlive, 0);
  struct Case {
    const char* Json;
    const char* Message;
  } cases[] = {
      {R"({"TSerRefComp":{"Name":"R","Items":[{"TSerLinkItem":{"Peer":"R"}}],"Items":[]}})",
       "JSON member $.TSerRefComp.Items is stored twice"},
      {R"({"TSerComp":{"Order":1,"NumTaps":2}})", "JSON member $.TSerComp.NumTaps is stored twice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadJson(c.Json); }), c.Message);
    EXPECT_EQ(gRefAlive, 0);
    EXPECT_EQ(gAlive, 0);
  }
  // Stored once, the item's reference is resolved.
  auto* once = static_cast<TSerRefComp*>(
      ReadJson(R"({"TSerRefComp":{"Name":"R","Items":[{"TSerLinkItem":{"Peer":"R"}}]}})"));
  EXPECT_EQ(static_cast<TSerLinkItem*>(once->FItems->Items(0))->FPeer, once);
  once->Free();
}

// A reference that cannot be set: a read-only one is skipped, one whose setter
// raises fails the read with the property named, and nothing is left or freed twice.
TEST(StoredForms, AReferenceThatCannotBeSetLeavesNothing) {
  const char* readOnlyJson = R"({"TSerRefComp":{"Name":"R","Fixed":"R","Children":[{"TSerRefComp":{"Name":"K"}}]}})";
  TComponent* root = ReadJson(readOnlyJson);
  EXPECT_EQ(root->ComponentCount(), 1);
  root->Free();
  root = ReadStream(TextToStream("object R: TSerRefComp\n  Fixed = R\nend"));
  EXPECT_EQ(root->Name(), "R");
  root->Free();
  EXPECT_EQ(gRefAlive, 0);

  EXPECT_EQ(MessageOf<EReadError>([] {
              ReadJson(R"({"TSerRefComp":{"Name":"R","Picky":"K","Children":[{"TSerRefComp":{"Name":"K"}}]}})");
            }),
            "JSON member $.TSerRefComp.Picky: the reference to 'K' cannot be set: refused");
  EXPECT_EQ(gRefAlive, 0);
  EXPECT_EQ(MessageOf<EReadError>([] {
              ReadStream(TextToStream("object R: TSerRefComp\n  Picky = K\n  object K: TSerRefComp\n  end\nend"));
            }),
            "Property Picky: the reference to 'K' cannot be set: refused");
  EXPECT_EQ(gRefAlive, 0);
  // Read into a given root, the root stays its caller's.
  TSerRefComp* given = TSerRefComp::Create(nullptr);
  TBytesStream* s = TBytesStream::Create(TextToStream("object R: TSerRefComp\n  Picky = R\nend"));
  TReader* r = TReader::Create(s);
  EXPECT_THROW(r->ReadRootComponent(given), EReadError);
  r->Free();
  s->Free();
  EXPECT_EQ(gRefAlive, 1);
  given->Free();
}

// A read into a given root that fails keeps the root and what it owned, and
// takes back every component the read added: to the root, or to the root's
// owner for a component the root holds. Such components used to stay, and the
// root stayed in the loading state; one made loading (as the editor makes the
// component it reads a stored text into) stays so.
TEST(StoredForms, AFailedReadIntoAGivenRootTakesBackWhatItAdded) {
  const String badChild = "object R: TSerRefComp\n  object K: TSerRefComp\n  end\n"
                          "  object L: TSerRefComp\n    Tag = 'x'\n  end\nend";
  TBytes held = TextToStream(badChild);
  held.insert(held.begin() + 19, 0xFC); // K: held by R, owned by R's owner
  struct Case {
    const char* Name;
    TBytes Stream;
  } cases[] = {
      {"a child's bad value", TextToStream(badChild)},
      {"a name taken", TextToStream("object R: TSerRefComp\n  object K: TSerRefComp\n  end\n"
                                    "  object Old: TSerRefComp\n  end\nend")},
      {"a reference that cannot be set", TextToStream("object R: TSerRefComp\n  Picky = K\n"
                                                      "  object K: TSerRefComp\n  end\nend")},
      {"a held child's owner", held},
  };
  for (const Case& c : cases) {
    for (const bool loading : {false, true}) {
      SCOPED_TRACE(loading ? "made loading" : "made");
      TSerRefComp* top = TSerRefComp::Create(nullptr);
      TSerRefComp* given = TSerRefComp::Create(top);
      if (loading) given->IncludeState(csLoading);
      given->SetName("R");
      TSerRefComp::Create(given)->SetName("Old");
      const int alive = gRefAlive;
      TBytesStream* s = TBytesStream::Create(c.Stream);
      TReader* r = TReader::Create(s);
      EXPECT_THROW(r->ReadRootComponent(given), Exception) << c.Name;
      r->Free();
      s->Free();
      EXPECT_EQ(gRefAlive, alive) << c.Name;
      ASSERT_EQ(given->ComponentCount(), 1) << c.Name;
      EXPECT_EQ(given->Components(0)->Name(), "Old") << c.Name;
      EXPECT_EQ(top->ComponentCount(), 1) << c.Name;
      EXPECT_EQ(given->ComponentState().Contains(csLoading), loading) << c.Name;
      EXPECT_FALSE(given->ComponentState().Contains(csReading)) << c.Name;
      top->Free();
    }
  }
  EXPECT_EQ(gRefAlive, 0);
}

// Components, lists and collections nest at most MaxStreamNesting deep in the
// classic stream and its text form, as objects and arrays do in JSON; deeper
// ones are refused with an error instead of overflowing the stack.
TEST(StoredForms, NestingIsBounded) {
  auto repeated = [](const String& AText, int32_t ATimes) {
    String text;
    for (int32_t i = 0; i < ATimes; ++i) text += AText;
    return text;
  };
  auto nestedText = [](int32_t ALevels) {
    String text;
    for (int32_t i = 0; i < ALevels; ++i) text += "object TSerRefComp\n";
    for (int32_t i = 0; i < ALevels; ++i) text += "end\n";
    return text;
  };
  TComponent* deepest = ReadStream(TextToStream(nestedText(MaxStreamNesting)));
  deepest->Free();
  EXPECT_EQ(gRefAlive, 0);
  const String deeper = "Nested deeper than 512 levels";
  struct Case {
    const char* Name;
    String Text;
    const char* Line;
  } cases[] = {
      {"objects", nestedText(MaxStreamNesting + 1), " on line 513"},
      {"objects, many", nestedText(100000), " on line 513"},
      {"lists", "object A: TSerRefComp\n  Tag = " + String(100000, '('), " on line 2"},
      {"collections", "object A: TSerRefComp\n  Items = " + repeated("<item Items = ", 100000), " on line 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<EParserError>([&] { TextToStream(c.Text); }), deeper + c.Line) << c.Name;
  }

  // The stream itself: components nested past the bound, and lists skipped.
  TBytes components{'T', 'P', 'F', '0'};
  for (int32_t i = 0; i < 100000; ++i) {
    const String cls = "TSerRefComp";
    components.push_back(static_cast<uint8_t>(cls.size()));
    components.insert(components.end(), cls.begin(), cls.end());
    components.push_back(0);     // no name
    components.push_back(vaNull); // no properties
  }
  EXPECT_EQ(MessageOf<EReadError>([&] { ReadStream(components); }).substr(0, deeper.size()), deeper);
  EXPECT_EQ(gRefAlive, 0);
  TBytesStream* lists = TBytesStream::Create(TBytes(100000, vaList));
  TReader* r = TReader::Create(lists);
  EXPECT_EQ(MessageOf<EReadError>([&] { r->SkipValue(); }), deeper + " at offset 512");
  r->Free();
  lists->Free();
  EXPECT_EQ(MessageOf<EJsonParseError>([] { TJson::Parse(String(100000, '[')); }),
            "Invalid JSON at line 1: nested deeper than 512 levels");
  // Documents: MaxStreamNesting levels read, the bracket one level deeper is
  // named by its line; brackets inside strings do not count.
  auto nestedJson = [](int32_t ALevels) {
    String text;
    for (int32_t i = 0; i < ALevels; ++i) text += i % 2 ? "[\n" : "{\"a\":\n";
    for (int32_t i = ALevels - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
    return text;
  };
  EXPECT_EQ(TJson::Parse(nestedJson(MaxStreamNesting))->Kind(), jkObject);
  EXPECT_EQ(MessageOf<EJsonParseError>([&] { TJson::Parse(nestedJson(MaxStreamNesting + 1)); }),
            "Invalid JSON at line 513: nested deeper than 512 levels");
  EXPECT_EQ(TJson::Parse("[\"" + String(100000, '[') + "\"]")->Count(), 1);
}

// Whitespace between tokens is skipped whatever its length, its mix of the
// four kinds and where its run ends (page boundaries included: the text is
// long enough to cross several); other control characters are refused, and a
// null character ends the text.
TEST(StoredForms, WhitespaceOfAnyRunAndKindIsSkipped) {
  const char kinds[] = {' ', '\n', '\r', '\t'};
  String text = "[";
  constexpr int32_t Count = 6000;
  for (int32_t i = 0; i < Count; ++i) {
    if (i > 0) text += ",";
    for (int32_t k = 0; k < i % 41; ++k) text += kinds[(i + k * (i % 3 + 1)) % 4];
    text += IntToStr(i);
  }
  text += "   \n]\t \n";
  ASSERT_GT(text.size(), 16u * 4096u);
  Ref<IJsonElement> doc = TJson::Parse(text);
  ASSERT_EQ(doc->Count(), Count);
  for (int32_t i : {0, 1, 40, 41, 1234, Count - 1}) EXPECT_EQ(doc->Item(i)->AsNumber(), i) << i;
  for (const char* bad : {"[1,\v2]", "[1,\f2]", "[1,\x01 2]"})
    EXPECT_EQ(MessageOf<EJsonParseError>([&] { TJson::Parse(bad); }).substr(0, 28), "Invalid JSON at line 1, colu")
        << bad;
  EXPECT_EQ(TJson::Parse(String("[1]  \0 [2]", 11))->Count(), 1);
}

// Zeros written with a fraction or an exponent read as zeros, the sign kept
// (found by fuzzing: the full-precision conversion underneath is undefined for them).
TEST(StoredForms, ZerosWithExponentsReadAsZeros) {
  Ref<IJsonElement> doc = TJson::Parse(R"([0e90, -0.0000000000000000000000000, 0E-400, -0e+1, 0.5e1, 10e-1, "0e90"])");
  ASSERT_EQ(doc->Count(), 7);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(doc->Item(i)->AsNumber(), 0.0) << i;
    EXPECT_EQ(std::signbit(doc->Item(i)->AsNumber()), i % 2 == 1) << i;
  }
  EXPECT_EQ(doc->Item(4)->AsNumber(), 5.0);
  EXPECT_EQ(doc->Item(5)->AsNumber(), 1.0);
  EXPECT_EQ(doc->Item(6)->AsString(), "0e90");
  // Long fractions read as their correctly rounded value (found by fuzzing: the
  // full-precision conversion underneath read the first one as -5.8e-157).
  Ref<IJsonElement> longer = TJson::Parse(
      "[0.00000184467440737095516157, -123456789012345678901234.5e-30, 1.00000000000000000000000001e2]");
  EXPECT_EQ(longer->Item(0)->AsNumber(), 1.8446744073709552e-06);
  EXPECT_EQ(longer->Item(1)->AsNumber(), -1.2345678901234568e-07);
  EXPECT_EQ(longer->Item(2)->AsNumber(), 100.0);
  // Nor does what follows a zero join it.
  for (const char* bad : {"[0e]", "0e0e55", "[-0.0e1e99]", "[0.000000000000000000000000.5]"})
    EXPECT_EQ(MessageOf<EJsonParseError>([&] { TJson::Parse(bad); }).substr(0, 28), "Invalid JSON at line 1, colu")
        << bad;
}

// Numbers of any length and exponent read safely and correctly rounded (found by
// fuzzing: a long number with a large exponent made the full-precision
// conversion underneath read outside its table of powers of ten, and an integer
// just past 64 bits passed zero to a bit count); integers keep
// the kinds that write them back unchanged.
TEST(StoredForms, NumbersOfAnyLengthReadCorrectlyRoundedOrFailClearly) {
  const String zeros(180, '0');
  struct TCase {
    String Text;
    double Value;
    bool Negative;
  };
  for (const TCase& c : std::initializer_list<TCase>{
           {"-1e-400", 0.0, true},
           {"1" + zeros + "e-600", 0.0, false},
           {"-0." + zeros + zeros + "1", 0.0, true},
           {"1" + zeros + "e-500", 1e-320, false},
           {"-0." + zeros + "1", -1e-181, true},
           {"1" + zeros + "e-100", 1e80, false},
           {"0.1000000000000000055511151231257827021181583404541015625", 0.1, false},
           {"2.2250738585072011e-308", 2.2250738585072011e-308, false},
           {"184467440737095516155", 184467440737095516155.0, false},
           {"1.7976931348623157e308", 1.7976931348623157e308, false},
       }) {
    Ref<IJsonElement> doc = TJson::Parse("[" + c.Text + "]");
    EXPECT_EQ(doc->Item(0)->AsNumber(), c.Value) << c.Text;
    EXPECT_EQ(std::signbit(doc->Item(0)->AsNumber()), c.Negative) << c.Text;
  }
  for (const String& big : {"1" + zeros + "e270", String("1e400"), String("-1.8e308"), "-1" + zeros + zeros}) {
    EXPECT_EQ(MessageOf<EJsonParseError>([&] { TJson::Parse("[0, " + big + "]"); }),
              "Invalid JSON at line 1, column 5: Number too big to be stored in double.")
        << big;
  }
  const String integers = "[0,-0,4294967295,4294967296,-2147483648,-2147483649,18446744073709551615,"
                          "-9223372036854775808,9007199254740993]";
  EXPECT_EQ(TJson::Parse(integers)->ToJson(false), "[0,0,4294967295,4294967296,-2147483648,-2147483649,"
                                                   "18446744073709551615,-9223372036854775808,9007199254740993]");
  EXPECT_EQ(TJson::Parse("[18446744073709551616]")->Item(0)->AsNumber(), 18446744073709551616.0);
}

} // namespace

namespace {

TSerComp* ReadJson(const char* AText) {
  return static_cast<TSerComp*>(
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(AText).Get()).Get(), ClassOf<TSerComp>()));
}

TSerComp* ReadClassic(int32_t ACount) {
  TSerComp* source = TSerComp::Create(nullptr);
  source->FCount = ACount;
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteRootComponent(source);
  writer->Free();
  source->Free();
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  auto* read = static_cast<TSerComp*>(reader->ReadRootComponent(nullptr));
  reader->Free();
  stream->Free();
  return read;
}

} // namespace

// Inside the global loading state both readers leave Loaded to its end, which
// tells every component still alive, in the order read; nested entries wait
// for the outermost one.
TEST(GlobalLoading, ComponentsReadInsideItAreLoadedWhenItIsLeft) {
  TSerComp::gLoadedOrder.clear();
  EXPECT_FALSE(InGlobalLoading());
  TSerComp *first = nullptr, *second = nullptr, *third = nullptr;
  {
    TGlobalLoadingScope scope;
    EXPECT_TRUE(InGlobalLoading());
    {
      TGlobalLoadingScope inner;
      first = ReadJson(R"({"TSerComp":{"Count":1}})");
    }
    EXPECT_TRUE(InGlobalLoading());
    TSerComp* gone = ReadJson(R"({"TSerComp":{"Count":2}})");
    second = ReadClassic(3);
    gone->Free(); // forgotten, never told
    third = ReadJson(R"({"TSerComp":{"Count":4}})");
    for (TSerComp* c : {first, second, third}) {
      EXPECT_EQ(c->FLoadedCalls, 0);
      EXPECT_TRUE(c->ComponentState().Contains(csLoading));
    }
  }
  EXPECT_FALSE(InGlobalLoading());
  EXPECT_EQ(TSerComp::gLoadedOrder, (std::vector<TSerComp*>{first, second, third}));
  for (TSerComp* c : {first, second, third}) {
    EXPECT_EQ(c->FLoadedCalls, 1);
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
  }
  // Outside the state a read component is told at once.
  TSerComp* alone = ReadJson(R"({"TSerComp":{"Count":5}})");
  EXPECT_EQ(alone->FLoadedCalls, 1);
  EXPECT_FALSE(AddGlobalLoaded(alone));
  for (TSerComp* c : {first, second, third, alone}) c->Free();
}

// Left because of a failure, the state still tells what was read; a Loaded
// that raises does not keep the others from theirs, and leaving raises it.
TEST(GlobalLoading, LeavingOnFailureStillLoadsWhatWasRead) {
  TSerComp* read = nullptr;
  EXPECT_THROW(
      {
        TGlobalLoadingScope scope;
        read = ReadJson(R"({"TSerComp":{"Count":1}})");
        ReadJson(R"({"TSerComp":{"Count":"many"}})");
      },
      EReadError);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FLoadedCalls, 1);
  EXPECT_FALSE(InGlobalLoading());
  read->Free();

  TSerComp::gLoadedOrder.clear();
  TSerComp *refusing = nullptr, *after = nullptr;
  BeginGlobalLoading();
  refusing = ReadJson(R"({"TSerComp":{"Count":-1}})");
  after = ReadClassic(6);
  EXPECT_THROW(EndGlobalLoading(), EInvalidOperation);
  EXPECT_EQ(TSerComp::gLoadedOrder, (std::vector<TSerComp*>{refusing, after}));
  EXPECT_FALSE(InGlobalLoading());
  refusing->Free();
  after->Free();
  EXPECT_EQ(gAlive, 0);
}

namespace {

// Times of day and instants, stored in the UTC form or as they are.
class TSerClock : public TComponent {
  KV_CLASS(TSerClock, TComponent)
public:
  using TComponent::TComponent;
  TDateTime FInstant = 0;
  TTime FFixed = 0;
  TDateTime FPlain = 0;
};
KV_CLASS_IMPL(TSerClock)
KV_PUBLISHED(TSerClock) {
  Published.Property("Instant", &TSerClock::FInstant)
      .Default(0.0)
      .Attr<SerializeUTCTimeAttribute>()
      .Property("Fixed", &TSerClock::FFixed)
      .Default(0.0)
      .Attr<SerializeUTCTimeAttribute>(false)
      .Property("Plain", &TSerClock::FPlain)
      .Default(0.0);
}

// Sets the process's time zone for one scope.
class TTimeZoneScope {
public:
  explicit TTimeZoneScope(const char* AZone) {
    if (const char* old = std::getenv("TZ")) FOld = old, FHadOld = true;
    setenv("TZ", AZone, 1);
    tzset();
  }
  ~TTimeZoneScope() {
    if (FHadOld) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  String FOld;
  bool FHadOld = false;
};

} // namespace

// A date-time marked for the UTC form is stored converted from local time to
// UTC and read back to local time; one marked not to convert, and an
// unmarked one, are stored as they are.
TEST(Serialize, UTCTimesAreStoredInTheirUTCForm) {
  struct TCase {
    const char* Zone;
    TDateTime Local;
    TDateTime Stored;
  } cases[] = {
      {"UTC", EncodeDateTime(2026, 12, 18, 9, 30, 0, 0), EncodeDateTime(2026, 12, 18, 9, 30, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2026, 7, 1, 12, 0, 0, 0), EncodeDateTime(2026, 7, 1, 10, 0, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2026, 1, 15, 0, 30, 0, 0), EncodeDateTime(2026, 1, 14, 23, 30, 0, 0)},
      {"America/New_York", EncodeDateTime(2026, 3, 1, 20, 15, 0, 0), EncodeDateTime(2026, 3, 2, 1, 15, 0, 0)},
      {"Asia/Kolkata", EncodeDateTime(2026, 5, 5, 5, 0, 0, 0), EncodeDateTime(2026, 5, 4, 23, 30, 0, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Zone);
    TTimeZoneScope zone(c.Zone);
    TSerClock* clock = TSerClock::Create(nullptr);
    clock->FInstant = c.Local;
    clock->FFixed = c.Local;
    clock->FPlain = c.Local;
    Ref<IJsonElement> doc = TJsonSerialize::ToJson(clock, {});
    double instant = 0, fixed = 0, plain = 0;
    TJson::CreateReader(doc.Get())->ReadObject("TSerClock", [&](IReader* R) {
      R->ReadNumber("Instant", instant);
      R->ReadNumber("Fixed", fixed);
      R->ReadNumber("Plain", plain);
    });
    EXPECT_NEAR(instant, c.Stored, 1e-9);
    EXPECT_EQ(fixed, c.Local);
    EXPECT_EQ(plain, c.Local);
    TSerClock* copy = TSerClock::Create(nullptr);
    TJsonSerialize::FromJson(TJson::Parse(doc->ToJson()).Get(), copy);
    EXPECT_NEAR(copy->FInstant, c.Local, 1e-9);
    EXPECT_EQ(copy->FFixed, c.Local);
    EXPECT_EQ(copy->FPlain, c.Local);
    copy->Free();
    clock->Free();
  }
  // Opened in another zone, the document shows the same instant there.
  Ref<IJsonElement> doc;
  {
    TTimeZoneScope zone("Europe/Berlin");
    TSerClock* clock = TSerClock::Create(nullptr);
    clock->FInstant = EncodeDateTime(2026, 7, 1, 12, 0, 0, 0);
    doc = TJsonSerialize::ToJson(clock, {});
    clock->Free();
  }
  TTimeZoneScope zone("America/New_York");
  TSerClock* copy = TSerClock::Create(nullptr);
  TJsonSerialize::FromJson(doc.Get(), copy);
  EXPECT_NEAR(copy->FInstant, EncodeDateTime(2026, 7, 1, 6, 0, 0, 0), 1e-9);
  copy->Free();
}

namespace {

// A form with handlers, and parts whose events name them.
class TSerEventPart : public TComponent {
  KV_CLASS(TSerEventPart, TComponent)
public:
  using TComponent::TComponent;
  TNotifyEvent FOnClick;
  TNotifyEvent FOnChange;
  TMethodPointer<int32_t(int32_t)> FOnScale;
  std::vector<String> FLog;
  void PartChanged(TObject*) { FLog.push_back(Name() + " changed"); }
  void Unpublished(TObject*) {}
};
KV_CLASS_IMPL(TSerEventPart)
KV_PUBLISHED(TSerEventPart) {
  Published.Property("OnClick", &TSerEventPart::FOnClick)
      .Property("OnChange", &TSerEventPart::FOnChange)
      .Property("OnScale", &TSerEventPart::FOnScale)
      .Method("PartChanged", &TSerEventPart::PartChanged, {"Sender"});
}

class TSerEventForm : public TComponent {
  KV_CLASS(TSerEventForm, TComponent)
public:
  using TComponent::TComponent;
  std::vector<String> FLog;
  void ButtonClick(TObject* Sender) { FLog.push_back("click " + static_cast<TComponent*>(Sender)->Name()); }
  int32_t Twice(int32_t AValue) { return 2 * AValue; }
};
KV_CLASS_IMPL(TSerEventForm)
KV_PUBLISHED(TSerEventForm) {
  Published.Method("ButtonClick", &TSerEventForm::ButtonClick, {"Sender"}).Method("Twice", &TSerEventForm::Twice, {"AValue"});
}

const struct TRegisterEventClasses {
  TRegisterEventClasses() { RegisterClasses({ClassOf<TSerEventPart>(), ClassOf<TSerEventForm>()}); }
} gRegisterEventClasses;

} // namespace

// With the Events option an event is stored by its handler's name (a bare
// method name for the tree's topmost owner), and read back onto the copy's
// handlers; without it, or for a handler that is no published method, nothing.
TEST(Serialize, EventsAreStoredByTheirHandlersNames) {
  TSerEventForm* form = TSerEventForm::Create(nullptr);
  auto* a = TSerEventPart::Create(form);
  a->SetName("A");
  auto* b = TSerEventPart::Create(form);
  b->SetName("B");
  a->FOnClick = TNotifyEvent(form, &TSerEventForm::ButtonClick);
  a->FOnChange = TNotifyEvent(b, &TSerEventPart::PartChanged);
  a->FOnScale = TMethodPointer<int32_t(int32_t)>(form, &TSerEventForm::Twice);
  b->FOnClick = TNotifyEvent(b, &TSerEventPart::Unpublished); // not stored

  struct TCase {
    TSerializeOptions Options;
    const char* PartA;
  } cases[] = {
      {{}, R"({"TSerEventPart":{}})"},
      {{Events}, R"({"TSerEventPart":{"OnClick":"ButtonClick","OnChange":"B.PartChanged","OnScale":"Twice"}})"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TJsonSerialize::ToJson(a, c.Options)->ToJson(false), c.PartA);
  EXPECT_EQ(TJsonSerialize::ToJson(b, {Events})->ToJson(false), R"({"TSerEventPart":{}})");

  // The whole tree, read back: the copy's events call the copy's handlers.
  Ref<IJsonElement> doc = TJsonSerialize::ToJson(form, {Events, Children});
  EXPECT_EQ(TJsonSerialize::ToJsonText(form, {Events, Children}), doc->ToJson(true));
  auto* copy = static_cast<TSerEventForm*>(
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(doc->ToJson()).Get()).Get(), ClassOf<TSerEventForm>()));
  auto* ca = static_cast<TSerEventPart*>(copy->FindComponent("A"));
  auto* cb = static_cast<TSerEventPart*>(copy->FindComponent("B"));
  ASSERT_TRUE(ca && cb);
  ca->FOnClick(ca);
  ca->FOnChange(ca);
  EXPECT_EQ(copy->FLog, std::vector<String>{"click A"});
  EXPECT_EQ(cb->FLog, std::vector<String>{"B changed"});
  EXPECT_EQ(ca->FOnScale(21), 42);
  EXPECT_FALSE(cb->FOnClick.Assigned());
  EXPECT_TRUE(form->FLog.empty());
  EXPECT_TRUE(TJsonSerialize::ToJson(copy, {Events, Children})->Equals(doc.Get()));
  copy->Free();

  // Read into a part of an existing form: a bare name is the form's method;
  // unknown handlers, and handlers of another signature, leave the event.
  TSerEventForm* other = TSerEventForm::Create(nullptr);
  auto* part = TSerEventPart::Create(other);
  part->SetName("P");
  TJsonSerialize::FromJson(
      TJson::Parse(R"({"TSerEventPart":{"OnClick":"ButtonClick","OnChange":"Nobody.PartChanged","OnScale":"ButtonClick"}})").Get(),
      part);
  part->FOnClick(part);
  EXPECT_EQ(other->FLog, std::vector<String>{"click P"});
  EXPECT_FALSE(part->FOnChange.Assigned());
  EXPECT_FALSE(part->FOnScale.Assigned());
  other->Free();
  form->Free();
}

namespace {

// A part that also refers to another component.
class TSerPastedPart : public TSerEventPart {
  KV_CLASS(TSerPastedPart, TSerEventPart)
public:
  using TSerEventPart::TSerEventPart;
  TComponent* FPeer = nullptr;
};
KV_CLASS_IMPL(TSerPastedPart)
KV_PUBLISHED(TSerPastedPart) { Published.Property("Peer", &TSerPastedPart::FPeer); }

const struct TRegisterPastedPart {
  TRegisterPastedPart() { RegisterClasses({ClassOf<TSerPastedPart>()}); }
} gRegisterPastedPart;

} // namespace

// A paste of Gen1 and Gen2 beside an existing Gen1 renames them in turn:
// Gen1 -> Gen2 (free then), Gen2 -> Gen3. A reference or handler stored as
// "Gen1" means the pasted Gen1, now Gen2: each name takes the rename of the
// component it named, never also the rename of another component that was
// stored under its new name.
TEST(Serialize, ReferencesAndHandlersTakeTheRenameOfTheComponentTheyNamed) {
  TSerEventForm* form = TSerEventForm::Create(nullptr);
  for (const char* name : {"Gen1", "Gen2", "Gen3", "Other"}) TSerPastedPart::Create(form)->SetName(name);
  auto* target = static_cast<TSerPastedPart*>(form->FindComponent("Gen3"));
  struct TCase {
    const char* Stored;
    const char* Meant;
  } cases[] = {{"Gen1", "Gen2"}, {"gen1", "Gen2"}, {"Gen2", "Gen3"}, {"Other", "Other"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    const String stored = c.Stored;
    Ref<IReader> reader = TJson::CreateReader(
        TJson::Parse(R"({"TSerPastedPart":{"Peer":")" + stored + R"(","OnChange":")" + stored + R"(.PartChanged"}})").Get());
    reader->RenameMap() = TRenameMap{{"Gen1", "Gen2"}, {"Gen2", "Gen3"}};
    TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), target, form);
    ASSERT_TRUE(target->FPeer);
    EXPECT_EQ(target->FPeer->Name(), c.Meant);
    ASSERT_TRUE(target->FOnChange.Assigned());
    target->FOnChange(target);
    auto* meant = static_cast<TSerPastedPart*>(form->FindComponent(c.Meant));
    EXPECT_EQ(meant->FLog, std::vector<String>{String(c.Meant) + " changed"});
    meant->FLog.clear();
  }
  form->Free();
}

// A selection being copied: the list reaches the nested writes, and only the
// selected owned components are written as children, each with all it owns.
TEST(Serialize, ASelectionKeepsToTheSelectedChildren) {
  TSerComp* root = TSerComp::Create(nullptr);
  root->SetName("Root");
  auto child = [](TComponent* AOwner, const char* AName) {
    TSerComp* c = TSerComp::Create(AOwner);
    c->SetName(AName);
    return c;
  };
  TSerComp* a = child(root, "A");
  child(root, "B");
  TSerComp* c = child(root, "C");
  child(c, "C1");
  auto names = [](IJsonElement* ADoc) {
    std::vector<String> found;
    std::function<void(IReader*)> walk = [&](IReader* R) {
      R->ReadObject(R->ReadClassName(), [&](IReader* Body) {
        String name;
        if (Body->ReadString("Name", name)) found.push_back(name);
        Body->ReadArray({"Children"}, [&](IArrayReader* A) {
          while (A->HasMore()) A->ReadObject(walk);
        });
      });
    };
    walk(TJson::CreateReader(ADoc).Get());
    return found;
  };
  Ref<IObjectArrayList> selected(TObjectArrayList::Create());
  Ref<IObjectArrayList> empty(TObjectArrayList::Create());
  selected->Add(a);
  selected->Add(c);
  struct TCase {
    IObjectArrayList* Selected;
    std::vector<String> Names;
  } cases[] = {{nullptr, {"A", "B", "C", "C1"}}, {empty.Get(), {"A", "B", "C", "C1"}}, {selected.Get(), {"A", "C", "C1"}}};
  for (const TCase& t : cases) {
    Ref<IJsonElement> doc = TJsonSerialize::ToJson(root, {Children}, t.Selected);
    EXPECT_EQ(names(doc.Get()), t.Names);
    EXPECT_EQ(TJsonSerialize::ToJsonText(root, {Children}, t.Selected), doc->ToJson(true));
    EXPECT_EQ(root->FBoxes->FSelectedSeen, t.Selected); // the root's self-writing part got the list
  }
  root->Free();
}

namespace {

// Ordinals of every width side by side (a write of the wrong width shows in
// the neighbours), and setters that record the order they are called in.
class TSerWidths : public TComponent {
  KV_CLASS(TSerWidths, TComponent)
public:
  using TComponent::TComponent;
  void SetLevel(int16_t AValue) {
    FLevel = AValue;
    FOrder.push_back("Level");
  }
  void SetLabel(const String& AValue) {
    FLabel = AValue;
    FOrder.push_back("Label");
  }
  int8_t FTiny = 0;
  int16_t FLevel = 0;
  uint16_t FWide = 0;
  int64_t FBig = 0;
  TSerMode FMode = smIdle;
  float FGain = 0;
  double FRate = 0;
  bool FOn = false;
  String FLabel;
  uint8_t FGuard = 0xA5;
  std::vector<String> FOrder;
};
KV_CLASS_IMPL(TSerWidths)
KV_PUBLISHED(TSerWidths) {
  Published.Property("Tiny", &TSerWidths::FTiny)
      .Property("Level", &TSerWidths::FLevel, &TSerWidths::SetLevel)
      .Property("Wide", &TSerWidths::FWide)
      .Property("Big", &TSerWidths::FBig)
      .Property("Mode", &TSerWidths::FMode)
      .Property("Gain", &TSerWidths::FGain)
      .Property("Rate", &TSerWidths::FRate)
      .Property("On", &TSerWidths::FOn)
      .Property("Label", &TSerWidths::FLabel, &TSerWidths::SetLabel)
      .Property("Guard", &TSerWidths::FGuard);
}

} // namespace

// Each width written as its exact number at its extremes, read back the same
// (the writer takes common types through their typed getters).
TEST(Serialize, ValuesOfEveryWidthAreWrittenExactlyAtTheirExtremes) {
  RegisterClass(ClassOf<TSerWidths>());
  TSerWidths* w = TSerWidths::Create(nullptr);
  w->FTiny = -128, w->FLevel = -32768, w->FWide = 65535, w->FBig = std::numeric_limits<int64_t>::min();
  w->FMode = smRunning, w->FGain = 0.1f, w->FRate = -1.7976931348623157e308, w->FOn = false;
  w->FLabel = "tab\t \"quoted\" \xC3\xA9", w->FGuard = 255;
  const String text = TJsonSerialize::ToJsonText(w);
  EXPECT_NE(TJson::Parse(text)->ToJson(false).find(
                R"("Tiny":-128,"Level":-32768,"Wide":65535,"Big":-9223372036854775808,"Mode":"smRunning",)"
                R"("Gain":0.10000000149011612,"Rate":-1.7976931348623157e308,"On":false,)"
                R"("Label":"tab\t \"quoted\" )" "\xC3\xA9" R"(","Guard":255)"),
            String::npos)
      << text;
  TSerWidths* back = TSerialize::Deserialize<TSerWidths>(TJson::CreateReader(TJson::Parse(text).Get()).Get());
  EXPECT_EQ(back->FTiny, -128);
  EXPECT_EQ(back->FLevel, -32768);
  EXPECT_EQ(back->FWide, 65535);
  EXPECT_EQ(back->FBig, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(back->FMode, smRunning);
  EXPECT_EQ(back->FGain, 0.1f);
  EXPECT_EQ(back->FRate, -1.7976931348623157e308);
  EXPECT_FALSE(back->FOn);
  EXPECT_EQ(back->FLabel, w->FLabel);
  EXPECT_EQ(back->FGuard, 255);
  back->Free();
  w->Free();
}

// An Extended (long double) member is stored as the double it narrows to.
class TSerExtended : public TComponent {
  KV_CLASS(TSerExtended, TComponent)
public:
  using TComponent::TComponent;
  long double FPrecise = 0;
};
KV_CLASS_IMPL(TSerExtended)
KV_PUBLISHED(TSerExtended) { Published.Property("Precise", &TSerExtended::FPrecise); }

TEST(Serialize, AnExtendedIsWrittenAsItsDoubleAndReadBack) {
  RegisterClass(ClassOf<TSerExtended>());
  TSerExtended* e = TSerExtended::Create(nullptr);
  e->FPrecise = 0.1L;
  const String text = TJsonSerialize::ToJsonText(e);
  EXPECT_NE(TJson::Parse(text)->ToJson(false).find(R"("Precise":0.1)"), String::npos) << text;
  TSerExtended* back = TSerialize::Deserialize<TSerExtended>(TJson::CreateReader(TJson::Parse(text).Get()).Get());
  EXPECT_EQ(back->FPrecise, static_cast<long double>(0.1));
  back->Free();
  e->Free();
}

TEST(Serialize, ValuesOfEveryWidthAndFormReadExactlyAndInDocumentOrder) {
  RegisterClass(ClassOf<TSerWidths>());
  auto read = [](const char* AJson) {
    return TSerialize::Deserialize<TSerWidths>(TJson::CreateReader(TJson::Parse(AJson).Get()).Get());
  };
  // Numbers in their own kind, an enumeration by its ordinal, an integral
  // float into an integer, setters called in the order the members stand.
  TSerWidths* w = read(R"({"TSerWidths":{"Label":"a label longer than sixteen","Tiny":-128,"Wide":65535,)"
                       R"("Big":-9007199254740993,"Mode":2,"Gain":0.1,"Rate":1e-300,"On":true,"Level":3.0}})");
  EXPECT_EQ(w->FTiny, -128);
  EXPECT_EQ(w->FLevel, 3);
  EXPECT_EQ(w->FWide, 65535);
  EXPECT_EQ(w->FBig, -9007199254740993LL);
  EXPECT_EQ(w->FMode, smStopped);
  EXPECT_EQ(w->FGain, 0.1f);
  EXPECT_EQ(w->FRate, 1e-300);
  EXPECT_TRUE(w->FOn);
  EXPECT_EQ(w->FLabel, "a label longer than sixteen");
  EXPECT_EQ(w->FGuard, 0xA5);
  EXPECT_EQ(w->FOrder, (std::vector<String>{"Label", "Level"}));
  w->Free();
  // Outside a width's range, or of another kind: refused, naming the member, nothing assigned.
  const struct {
    const char* Json;
    const char* Message;
  } bad[] = {
      {R"({"TSerWidths":{"Label":"x","Tiny":128}})", "JSON member $.TSerWidths.Tiny: 128 is out of the range of ShortInt"},
      {R"({"TSerWidths":{"Label":"x","Wide":-1}})", "JSON member $.TSerWidths.Wide: -1 is out of the range of Word"},
      {R"({"TSerWidths":{"Label":"x","Mode":3}})", "JSON member $.TSerWidths.Mode: 3 is out of the range of TSerMode"},
      {R"({"TSerWidths":{"Label":"x","Level":1.5}})", "JSON member $.TSerWidths.Level is a number, an integer was expected"},
      {R"({"TSerWidths":{"Label":"x","On":"yes"}})", "JSON member $.TSerWidths.On is a string, a Boolean was expected"},
      {R"({"TSerWidths":{"Label":"x","Label":"y"}})", "JSON member $.TSerWidths.Label is stored twice"},
      {R"({"TSerWidths":{"Label":7}})", "JSON member $.TSerWidths.Label is a number, a string was expected"},
      // A finite number a Single cannot hold (it became an infinity).
      {R"({"TSerWidths":{"Label":"x","Gain":1e39}})", "JSON member $.TSerWidths.Gain: 1E39 is out of the range of Single"},
      {R"({"TSerWidths":{"Label":"x","Gain":-3.5e38}})",
       "JSON member $.TSerWidths.Gain: -3.5E38 is out of the range of Single"},
  };
  TSerWidths* existing = TSerWidths::Create(nullptr);
  for (const auto& c : bad) {
    EXPECT_EQ(MessageOf<EReadError>([&] { TJsonSerialize::FromJson(TJson::Parse(c.Json).Get(), existing); }),
              c.Message);
    EXPECT_TRUE(existing->FOrder.empty()) << c.Json;
    EXPECT_EQ(existing->FLabel, "") << c.Json;
  }
  // What rounds to a Single stays: the largest one's shortest text, and the infinities as written.
  for (const auto& [gain, expected] : std::initializer_list<std::pair<const char*, float>>{
           {"3.4028235e38", std::numeric_limits<float>::max()}, {"\"-INF\"", -HUGE_VALF}}) {
    TJsonSerialize::FromJson(TJson::Parse(String(R"({"TSerWidths":{"Gain":)") + gain + "}}").Get(), existing);
    EXPECT_EQ(existing->FGain, expected) << gain;
  }
  existing->Free();
}

// The document as Python's json module reads its bytes (as strict UTF-8),
// written back compact with ASCII escapes; empty when Python refuses them.
String PythonReads(const String& AText) {
  const auto file = std::filesystem::temp_directory_path() / ("kv-py-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << AText;
  const String command = "/usr/bin/python3 -c 'import json,sys; "
                         "print(json.dumps(json.loads(open(sys.argv[1],\"rb\").read()),separators=(\",\",\":\")))' '" +
                         file.string() + "' 2>/dev/null";
  String out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A text that is no UTF-8 (a name or caption taken from 8-bit bytes) is
// written with U+FFFD for each byte that begins no valid sequence, by every
// writer, so the file stays UTF-8 for the next open and for other tools. It
// was written byte for byte: Python refused the file, and the diagram loader
// took the whole file for Windows-1252, changing every other text in it.
TEST(Json, TextThatIsNoUTF8IsWrittenWithReplacementCharacters) {
  RegisterClass(ClassOf<TSerWidths>());
  const struct {
    const char* Text;
    const char* Written; // as Python's json.dumps escapes it
  } cases[] = {
      {"a\xFF" "b", R"(a\ufffdb)"},                        // a byte that no UTF-8 text holds
      {"caf\xE9", R"(caf\ufffd)"},                         // Windows-1252
      {"\xC3\xA9\xC3", R"(\u00e9\ufffd)"},                 // a sequence cut short
      {"\xC0\xAF", R"(\ufffd\ufffd)"},                     // an overlong form
      {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},           // a surrogate code point
      {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"}, // past U+10FFFF
      {"\xEF\xBF\xBD\xF0\x9F\x98\x80", R"(\ufffd\ud83d\ude00)"}, // UTF-8: kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const String quoted = String("\"") + c.Written + "\"";
    // A document filled by its writer, with the text as a value, a name and an array element.
    Ref<IWriter> w = TJson::CreateWriter();
    w->WriteString("v", c.Text);
    w->WriteString(c.Text, "n");
    w->WriteArray("a", [&](IArrayWriter* A) { A->AddString(c.Text); });
    Ref<IJsonElement> doc = w->Element();
    doc->AddMember(String("m") + c.Text, TJson::NewString(c.Text).Get());
    EXPECT_EQ(PythonReads(doc->ToJson(true)), "{\"v\":" + quoted + "," + quoted + ":\"n\",\"a\":[" + quoted + "],\"m" +
                                                  c.Written + "\":" + quoted + "}");
    // Comparing with the document answers as writing it again would.
    EXPECT_TRUE(TJson::WritesSame(doc.Get(), [&](IWriter* W) {
      W->WriteString("v", c.Text);
      W->WriteString(c.Text, "n");
      W->WriteArray("a", [&](IArrayWriter* A) { A->AddString(c.Text); });
      W->WriteString(String("m") + c.Text, c.Text);
    }));
    // A property written straight to text, and read back as it was written.
    TSerWidths* widths = TSerWidths::Create(nullptr);
    widths->FLabel = c.Text;
    const String text = TJsonSerialize::ToJsonText(widths);
    EXPECT_NE(PythonReads(text).find("\"Label\":" + quoted), String::npos) << text;
    TSerWidths* back = TSerialize::Deserialize<TSerWidths>(TJson::CreateReader(TJson::Parse(text).Get()).Get());
    EXPECT_EQ(back->FLabel, TJson::Parse(text)->Find("TSerWidths")->Find("Label")->AsString());
    back->Free();
    widths->Free();
  }
}

namespace {

// A string list that stores its lines itself, as a defined property.
class TSerOwnLines : public TStringList {
  KV_CLASS_INLINE(TSerOwnLines, TStringList)
public:
  void DefineProperties(TFiler* AFiler) override {
    AFiler->DefineProperty(
        "Strings",
        [this](TReader* R) {
          Clear();
          R->ReadListBegin();
          while (!R->EndOfList()) Add(R->ReadString());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (int32_t i = 0; i < Count(); ++i) W->WriteString(Strings(i));
          W->WriteListEnd();
        },
        Count() > 0);
  }
};

// A component that publishes a plain string list, as a memo its lines, and
// one that stores itself.
class TSerLines : public TComponent {
  KV_CLASS(TSerLines, TComponent)
public:
  explicit TSerLines(TComponent* AOwner)
      : TComponent(AOwner), FLines(TStringList::Create()), FOwn(TSerOwnLines::Create()) {
    FLines->SetOnChange(TNotifyEvent(this, &TSerLines::LinesChanged));
  }
  void LinesChanged(TObject*) { ++FChanges; }
  ~TSerLines() override {
    FLines->Free();
    FOwn->Free();
  }
  TStringList* Lines() const { return FLines; }
  void SetLines(TStringList* AValue) { FLines->Assign(AValue); }
  TStringList* Own() const { return FOwn; }
  void SetOwn(TStringList* AValue) { FOwn->Assign(AValue); }
  TStringList* FLines;
  TStringList* FOwn;
  int32_t FChanges = 0;
};
KV_CLASS_IMPL(TSerLines)
KV_PUBLISHED(TSerLines) {
  Published.Property("Lines", &TSerLines::Lines, &TSerLines::SetLines).Property("Own", &TSerLines::Own, &TSerLines::SetOwn);
}

struct TRegisterLines {
  TRegisterLines() { RegisterClasses({ClassOf<TSerLines>()}); }
} gRegisterLines;

std::vector<String> LinesOf(TStrings* AStrings) {
  std::vector<String> lines;
  for (int32_t i = 0; i < AStrings->Count(); ++i) lines.push_back(AStrings->Strings(i));
  return lines;
}

} // namespace

// A published string list is stored as its lines ("Strings", the array jq
// reads), reads back line for line and is stored again the same; a document
// of before, where the list was stored as {}, still reads (with no lines), and
// one without "Strings" gives no lines also to a list that had some.
TEST(Serialize, APublishedStringListIsStoredAsItsLines) {
  const std::vector<String> lines{"first", "", "  spaced  ", "with \"quotes\", commas", "name=value=more",
                                  "Caf\xC3\xA9", "tab\there"};
  TSerLines* c = TSerLines::Create(nullptr);
  for (const String& line : lines) c->FLines->Add(line);
  c->FOwn->Add("own");
  c->FOwn->Add("lines");
  const String text = Dump(TJsonSerialize::ToJson(c).Get());
  // Written straight to text, without the document: the same text.
  EXPECT_EQ(TJsonSerialize::ToJsonText(c), text);
  c->Free();
  EXPECT_EQ(Jq(text, ".TSerLines.Lines.Strings | length"), "7");
  EXPECT_EQ(Jq(text, ".TSerLines.Lines.Strings[3]"), R"("with \"quotes\", commas")");
  EXPECT_EQ(Jq(text, ".TSerLines.Lines.Strings[1]"), R"("")");

  // A list that defines its lines itself keeps its form: one text member.
  EXPECT_EQ(Jq(text, ".TSerLines.Own | keys"), R"(["Strings"])");
  EXPECT_EQ(Jq(text, ".TSerLines.Own.Strings | type"), R"("string")");

  auto* back = TSerialize::Deserialize<TSerLines>(TJson::CreateReader(TJson::Parse(text).Get()).Get());
  EXPECT_EQ(LinesOf(back->FLines), lines);
  EXPECT_EQ(LinesOf(back->FOwn), (std::vector<String>{"own", "lines"}));
  EXPECT_EQ(TJsonSerialize::ToJson(back)->ToJson(true), text);

  // Read into an existing list: its lines are replaced, in one change.
  back->FChanges = 0;
  TJsonSerialize::FromJson(TJson::Parse(R"({"TSerLines":{"Lines":{"Strings":["x","y"]}}})").Get(), back);
  EXPECT_EQ(LinesOf(back->FLines), (std::vector<String>{"x", "y"}));
  EXPECT_EQ(back->FChanges, 1);
  // No "Strings": no lines (what an empty list writes).
  TJsonSerialize::FromJson(TJson::Parse(R"({"TSerLines":{"Lines":{}}})").Get(), back);
  EXPECT_EQ(back->FLines->Count(), 0);
  EXPECT_EQ(TJsonSerialize::ToJson(back)->ToJson(false), R"({"TSerLines":{"Lines":{},"Own":{"Strings":"AQYDb3duBgVsaW5lcwA="}}})");
  // Lines that are no strings fail the read, naming the member; the list keeps what it had.
  back->FLines->Add("kept");
  EXPECT_THROW(TJsonSerialize::FromJson(TJson::Parse(R"({"TSerLines":{"Lines":{"Strings":["a",1]}}})").Get(), back),
               EReadError);
  EXPECT_EQ(LinesOf(back->FLines), (std::vector<String>{"kept"}));
  back->Free();

  // A file of before.
  auto* old = TSerialize::Deserialize<TSerLines>(
      TJson::CreateReader(TJson::Parse(R"({"TSerLines":{"Lines":{}}})").Get()).Get());
  EXPECT_EQ(old->FLines->Count(), 0);
  old->Free();
}
