// Copy, paste and cut through the application's clipboard, on Qt's offscreen
// platform (its clipboard lives in this process); DiagramClipboardInputTests.cpp
// checks what other X clients see.
#include "DiagramClipboardSupport.h"
#include "JsonTestSupport.h"

namespace Korvane {
namespace diagramtest {

// Takes diagrams through copy, paste and cut and checks what reaches the clipboard, the root, the
// undo requests and the error list. Designer->Strings picks what a copy takes; Copy and Cut fill
// the clipboard, while CopyText only returns the text. Paste and PasteAt read the clipboard,
// whereas PasteData and PasteText take their input directly, which lets malformed documents be
// tried without it. Most tests start with one timer under the root, so a component count still at
// 1 shows that nothing was pasted.
TEST_F(DiagramClipboard, ACopyPutsTheEnvelopedTextUnderThePrivateFormatWithOneNullUnitAndAsPlainText) {
  auto* a = Add<TClipTimer>("Timer");
  Add<TClipTimer>("Timer");
  Designer->Strings = {a->Name()};
  ASSERT_TRUE(TPinlaceClipboatd::Copy(Product, Graph->GetSelectionStorage()));
  ASSERT_TRUE(TPinlaceClipboatd::CanPaste());
  String text = Clipboard()->AsText();
  EXPECT_EQ(text, TPinlaceClipboatd::CopyText(Product, Graph->GetSelectionStorage().Get()));
  // The items come first in the document: the brace, the newline, two spaces, the quoted star, the
  // colon and a space make the nine characters.
  EXPECT_EQ(text.substr(0, 9), "{\n  \"*\": ");
  EXPECT_NE(text.find("\"Content\": \"Pinlace Diagram\",\n  \"Product\": \"" + String(Product) +
                      "\",\n  \"Version\": \"2\"\n}\n"),
            String::npos)
      << text;
  EXPECT_EQ(ClipboardFormatMimeType(TPinlaceClipboatd::ClipboardFormat()), "application/x-pinlace-ide-data-v2");
  TBytes bytes = Clipboard()->GetAsBytes(TPinlaceClipboatd::ClipboardFormat());
  // Equality of the whole block also fixes its length: n UTF-16 units give 2n + 2 bytes, with
  // nothing after the null unit.
  EXPECT_EQ(bytes, Utf16(text, true));
}

TEST_F(DiagramClipboard, APasteAppendsTheCopyUnderNewNamesBesideTheDrawingAndPushesAStep) {
  auto* a = Add<TClipTimer>("Timer");
  Box(a)->SetPosition({256, 256});
  Designer->Strings = {"Timer1"};
  ASSERT_TRUE(TPinlaceClipboatd::Copy(Product, Graph->GetSelectionStorage()));
  Graph->MouseLeave();
  ASSERT_TRUE(TPinlaceClipboatd::Paste(Graph.Get())) << AllErrors();
  // Timer1 is still there, so the copy cannot keep that name; the new one is built from the class
  // name without its T, not from the copied name.
  TComponent* b = Root->FindComponent("ClipTimer1");
  ASSERT_NE(b, nullptr);
  EXPECT_GT(Box(b)->GetPosition().X, Box(a)->GetPosition().X + Box(a)->GetOutsideWidth());
  ASSERT_EQ(Graph->Pushes.size(), 1u);
  EXPECT_EQ(Graph->Pushes[0].Kind, TRZEUndoKind::Paste);
  EXPECT_EQ(Graph->Pushes[0].Caption, "Paste");

  ASSERT_TRUE(TPinlaceClipboatd::PasteAt(Graph.Get(), {100, 200}));
  TComponent* c = Root->FindComponent("ClipTimer2");
  ASSERT_NE(c, nullptr);
  // Positions land on multiples of 16: 100 is 6.25 steps and goes down to 96, 200 is 12.5 steps
  // and goes up to 208.
  EXPECT_EQ(Box(c)->GetPosition(), (TPoint{96, 208}));
}

TEST_F(DiagramClipboard, WhatIsNotADiagramSelectionIsRefusedBeforeAnythingIsCreated) {
  Add<TClipTimer>("Timer");
  auto doc = [](const std::string& AItems, const std::string& AEnvelope) {
    return "{\"*\":[" + AItems + "]," + AEnvelope + "}";
  };
  const std::string envelope = "\"Content\":\"Pinlace Diagram\",\"Product\":\"P\",\"Version\":\"2\"";
  const std::string item =
      "{\"Type\":\"Component\",\"Name\":\"Timer1\",\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TClipTimer\":{}}}";
  // Holds 200000 empty items, about 600000 characters, whatever the name says. The envelope around
  // them is valid, so only the items can cause the refusal.
  std::string million;
  for (int i = 0; i < 200000; ++i) million += i ? ",{}" : "{}";
  struct TCase {
    const char* Name;
    TBytes Data;
  };
  TBytes odd = Utf16(doc(item, envelope), true);
  // One byte after the null unit makes the length odd. The document before it is complete, yet the
  // block is refused, unlike the even-sized trailing text further down.
  odd.push_back('x');
  const TCase cases[] = {
      {"plain text that is not JSON", Utf16("hello, world", true)},
      {"JSON that is not an object", Utf16("[1, 2]", true)},
      {"a brace and no more", Utf16("{", true)},
      {"no envelope", Utf16("{\"*\":[" + item + "]}", true)},
      {"another content", Utf16(doc(item, "\"Content\":\"Other\",\"Version\":\"2\""), true)},
      {"another version", Utf16(doc(item, "\"Content\":\"Pinlace Diagram\",\"Version\":\"3\""), true)},
      {"no items array", Utf16("{" + envelope + "}", true)},
      {"too many items", Utf16(doc(million, envelope), true)},
      {"an odd byte count", odd},
      {"no text before the null unit", Utf16("", true)},
      {"nothing at all", TBytes{}},
  };
  const String refused = "The clipboard's data was not pasted: ";
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    // Flag and messages are reset for each case. Pushes is not, as it has to stay empty through
    // the whole loop.
    Graph->ClearModified();
    Errors.clear();
    EXPECT_FALSE(TPinlaceClipboatd::PasteData(Graph.Get(), k.Data, nullptr));
    EXPECT_EQ(Root->ComponentCount(), 1);
    EXPECT_FALSE(Graph->IsModified());
    EXPECT_TRUE(Graph->Pushes.empty());
    // The refusal is said once, with its reason.
    ASSERT_EQ(Errors.size(), 1u) << AllErrors();
    EXPECT_EQ(Errors[0].substr(0, refused.size()), refused) << Errors[0];
    // More than four characters must follow the fixed prefix, so a refusal with an empty reason
    // fails here.
    EXPECT_GT(Errors[0].size(), refused.size() + 4) << Errors[0];
  }
  Errors.clear();
  // The text ends at the first null unit, so what follows it is never read.
  TBytes trailing = Utf16(doc(item, envelope), true);
  TBytes noise = Utf16("garbage {[", false);
  trailing.insert(trailing.end(), noise.begin(), noise.end());
  EXPECT_TRUE(TPinlaceClipboatd::PasteData(Graph.Get(), trailing, nullptr)) << AllErrors();
  // The first timer and one pasted item. The next paste uses the same document and adds a third
  // component, as the taken name does not stop it.
  EXPECT_EQ(Root->ComponentCount(), 2);
  // Without a null unit the bytes themselves end it.
  EXPECT_TRUE(TPinlaceClipboatd::PasteData(Graph.Get(), Utf16(doc(item, envelope), false), nullptr));
  EXPECT_EQ(Root->ComponentCount(), 3);
}

// Items without a name, or named as a component that is there, are pasted
// under new names, each its own: a pasted component without a name could be
// named by no wire or selection (a wire drawn to one was saved naming its pin
// alone, and two of them were one name), and the diagram saved held it so.
TEST_F(DiagramClipboard, PastedItemsWithoutANameOrWithATakenOneGetNamesOfTheirOwn) {
  Add<TClipTimer>("Timer");
  auto item = [](const std::string& AName) {
    return "{\"Type\":\"Component\",\"Name\":\"" + AName +
           "\",\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TClipTimer\":{}}}";
  };
  // The taken name stands between two empty ones. The envelope has no Product, which a paste
  // accepts.
  const std::string doc = "{\"*\":[" + item("") + "," + item("Timer1") + "," + item("") +
                          "],\"Content\":\"Pinlace Diagram\",\"Version\":\"2\"}";
  ASSERT_TRUE(TPinlaceClipboatd::PasteText(Graph.Get(), doc, nullptr)) << AllErrors();
  EXPECT_TRUE(Errors.empty()) << AllErrors();
  ASSERT_EQ(Root->ComponentCount(), 4);
  // Three items pasted together ask for one undo step, not three.
  ASSERT_EQ(Graph->Pushes.size(), 1u);
  const String saved = TPinlaceClipboatd::CopyText(Product, Graph->GetJsonStorage().Get());
  // The whole diagram keeps its items under the first of its Units, while the selection text below
  // has them at the top level.
  EXPECT_EQ(Jq(saved, "[.Units[0][\"*\"][].Name]"), R"(["Timer1","ClipTimer1","ClipTimer2","ClipTimer3"])") << saved;
  // Each is found by its name, so a selection of them copies all three.
  Designer->Strings = {"ClipTimer1", "ClipTimer2", "ClipTimer3"};
  EXPECT_EQ(Jq(TPinlaceClipboatd::CopyText(Product, Graph->GetSelectionStorage().Get()), "[.[\"*\"][].Name]"),
            R"(["ClipTimer1","ClipTimer2","ClipTimer3"])");
}

TEST_F(DiagramClipboard, PlainTextAloneIsNeverPastedAndAStrangePrivateBlockChangesNothing) {
  Add<TClipTimer>("Timer");
  Designer->Strings = {"Timer1"};
  String diagram = TPinlaceClipboatd::CopyText(Product, Graph->GetSelectionStorage().Get());
  // The text is a valid diagram document, so the refusal comes from the missing private format and
  // not from the content.
  Clipboard()->SetAsText(diagram);
  Graph->ClearModified();
  EXPECT_FALSE(TPinlaceClipboatd::CanPaste());
  EXPECT_FALSE(TPinlaceClipboatd::Paste(Graph.Get()));
  EXPECT_EQ(Root->ComponentCount(), 1);
  // Paste is not offered for plain text, so there is nothing to say.
  EXPECT_TRUE(Errors.empty()) << AllErrors();

  Clipboard()->Open();
  // Removes the plain text set above, leaving the private block as the only content.
  Clipboard()->Clear();
  Clipboard()->SetAsBytes(TPinlaceClipboatd::ClipboardFormat(), Utf16("not a diagram", true));
  Clipboard()->Close();
  // CanPaste goes by the format alone; the content is first judged by Paste, which then reports
  // the error.
  EXPECT_TRUE(TPinlaceClipboatd::CanPaste());
  EXPECT_FALSE(TPinlaceClipboatd::Paste(Graph.Get()));
  EXPECT_EQ(Root->ComponentCount(), 1);
  EXPECT_FALSE(Graph->IsModified());
  // Comparing the whole list also proves that the message came once.
  EXPECT_EQ(Errors, std::vector<String>{"The clipboard's data was not pasted: it is not a diagram document."});
}

TEST_F(DiagramClipboard, NothingIsPastedWhileTheDiagramRunsWithoutDebugging) {
  Add<TClipTimer>("Timer");
  Designer->Strings = {"Timer1"};
  ASSERT_TRUE(TPinlaceClipboatd::Copy(Product, Graph->GetSelectionStorage()));
  Graph->StartExecution(false);
  EXPECT_FALSE(TPinlaceClipboatd::Paste(Graph.Get()));
  EXPECT_FALSE(TPinlaceClipboatd::PasteAt(Graph.Get(), {0, 0}));
  EXPECT_EQ(Root->ComponentCount(), 1);
  // Paste is not offered while running: nothing to say either.
  EXPECT_TRUE(Errors.empty()) << AllErrors();
  Graph->StopExecution();
  // The clipboard still holds the copy made before the first run, so the changed argument is what
  // lets this paste through.
  Graph->StartExecution(true);
  EXPECT_TRUE(TPinlaceClipboatd::PasteAt(Graph.Get(), {0, 0}));
  Graph->StopExecution();
}

TEST_F(DiagramClipboard, AnEmptySelectionStillCopiesAndPastesNothing) {
  Add<TClipTimer>("Timer");
  ASSERT_TRUE(TPinlaceClipboatd::Copy(Product, Graph->GetSelectionStorage()));
  // Strings was left empty: the timer exists but is not selected, so the items array is empty
  // inside a full envelope.
  EXPECT_NE(Clipboard()->AsText().find("\"*\": []"), String::npos) << Clipboard()->AsText();
  EXPECT_NE(Clipboard()->AsText().find("\"Content\": \"Pinlace Diagram\""), String::npos);
  // True means the document was accepted, not that something was created.
  EXPECT_TRUE(TPinlaceClipboatd::Paste(Graph.Get()));
  EXPECT_EQ(Root->ComponentCount(), 1);
}

TEST_F(DiagramClipboard, ACutCopiesPushesOneStepAndDeletesTheSelection) {
  auto* a = Add<TClipTimer>("Timer");
  Add<TClipTimer>("Timer");
  Designer->Strings = {"Timer1"};
  Designer->SelectComponent(a);
  Graph->ClearModified();
  // Counted after the setup, so the difference below belongs to the cut alone.
  const int32_t steps = Graph->GetUndoList()->GetCount();
  ASSERT_TRUE(TPinlaceClipboatd::Cut(Product, Graph.Get(), Designer.Get()));
  EXPECT_EQ(Root->FindComponent("Timer1"), nullptr);
  EXPECT_NE(Root->FindComponent("Timer2"), nullptr);
  ASSERT_EQ(Graph->Pushes.size(), 1u);
  EXPECT_EQ(Graph->Pushes[0].Kind, TRZEUndoKind::Cut);
  EXPECT_EQ(Graph->Pushes[0].Caption, "Cut");
  ASSERT_EQ(Graph->GetUndoList()->GetCount(), steps + 1) << "the deletion pushes no step of its own";
  // Indexes start at 0, so the old count is the index of the step the cut added.
  EXPECT_EQ(Graph->GetUndoList()->GetItem(steps)->GetKind(), TRZEUndoKind::Cut);
  EXPECT_TRUE(Graph->IsModified());
  ASSERT_TRUE(TPinlaceClipboatd::PasteAt(Graph.Get(), {0, 0}));
  // The cut freed the name, so the pasted timer is Timer1 again and not ClipTimer1, as it would be
  // beside its original.
  EXPECT_NE(Root->FindComponent("Timer1"), nullptr);
}

} // namespace diagramtest
} // namespace Korvane
