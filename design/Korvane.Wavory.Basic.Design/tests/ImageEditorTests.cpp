// The image editors: row texts and clearing, the shared form in image and
// picture mode (either order), files of each format made by ImageMagick
// loaded and saved by extension (identify names what was written), metafiles
// refused, a picture too wide to draw refused, OK writing once and Cancel
// nothing, and the row previews' golden.
#include <QImage>

#include <filesystem>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusBrushes.h"
#include "ShownErrorsTestSupport.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Imaging.jpeg.h"
#include "WYGDImageEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TIEComp : public TComponent {
  KV_CLASS(TIEComp, TComponent)
public:
  explicit TIEComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FImage(TKVGPImage::Create()), FPicture(TPicture::Create()) {}
  ~TIEComp() override {
    FreeObject(FImage);
    FreeObject(FPicture);
  }
  TKVGPImage* FImage;
  TPicture* FPicture;
};

KV_CLASS_IMPL(TIEComp)
KV_PUBLISHED(TIEComp) {
  Published.Property("Image", &TIEComp::FImage).Property("Picture", &TIEComp::FPicture);
}

String Shell(const String& ACommand) {
  FILE* p = popen(ACommand.c_str(), "r");
  String out;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

class TImageEditors : public TTwoSelectedTest<TIEComp> {
protected:
  void SetUp() override {
    TTwoSelectedTest::SetUp();
    FDir = std::filesystem::temp_directory_path() / ("kv-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override {
    TTwoSelectedTest::TearDown();
    std::filesystem::remove_all(FDir);
  }
  // A 40 x 30 picture (red left half, blue right half) in the format of the extension.
  String Fixture(const String& AName) {
    const String path = (FDir / AName).string();
    const String command = "convert -size 20x30 xc:red -size 20x30 xc:blue +append '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  String FormatOf(const String& APath) { return Shell("identify -format '%m' '" + APath + "'"); }
  // Runs the row's dialog with AScript inside it, then the given result.
  void RunDialog(const String& AMember, std::function<void(TWYGDImageEditForm*)> AScript, TModalResult AResult) {
    TTwoSelectedTest::RunDialog<TWYGDImageEditForm>(AMember, AScript, AResult);
  }

  std::filesystem::path FDir;
  TShownErrors FErrors;
  std::vector<String>& FShown = FErrors.Shown;
};

TEST_F(TImageEditors, RowsShowNoneOrImageAndNoneClearsEverySelectedOne) {
  const String png = Fixture("a.png");
  for (const char* member : {"Image", "Picture"}) {
    SCOPED_TRACE(member);
    Ref<IPropertyEditor> row = Row(member);
    EXPECT_EQ(row->GetStringValues(), (std::vector<String>{"(none)", "(none)"}));
    EXPECT_EQ(row->GetIsDefaults(), (std::vector<bool>{true, true}));
    for (TIEComp* c : {FFirst, FSecond})
      if (String(member) == "Image") c->FImage->LoadFromFile(png);
      else c->FPicture->LoadFromFile(png);
    EXPECT_EQ(row->GetStringValues(), (std::vector<String>{"(image)", "(image)"}));
    EXPECT_EQ(row->GetIsDefaults(), (std::vector<bool>{false, false}));
    row->SetStringValue("(nothing)"); // any other text changes nothing
    EXPECT_EQ(row->GetStringValues(), (std::vector<String>{"(image)", "(image)"}));
    row->SetStringValue("(none)");
    EXPECT_EQ(row->GetStringValues(), (std::vector<String>{"(none)", "(none)"}));
  }
  // An empty text clears too, and only the row's own kind.
  FFirst->FImage->LoadFromFile(png);
  FSecond->FPicture->LoadFromFile(png);
  Row("Picture")->SetStringValue("");
  EXPECT_TRUE(FSecond->FPicture->Empty());
  EXPECT_FALSE(FFirst->FImage->IsEmpty());
}

TEST_F(TImageEditors, EachFormatLoadsAndSavesByExtensionInBothModes) {
  TScriptedDialogs script;
  struct TCase {
    const char* File;
    const char* Saved; // the name saved to
    const char* Format;
  };
  const TCase cases[] = {
      {"in.png", "out.png", "PNG"},   {"in.jpg", "out.jpg", "JPEG"},   {"in.bmp", "out.bmp", "BMP"},
      {"in.gif", "out.gif", "GIF"},   {"in.tiff", "out.tiff", "TIFF"}, {"in.png", "noext", "BMP"},
      {"in.tiff", "out.png", "PNG"},
      {"in.png", "out.jpeg", "JPEG"}, {"in.gif", "out.tif", "TIFF"},
  };
  for (const char* member : {"Image", "Picture"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(String(member) + " " + c.File + " -> " + c.Saved);
      if (String(member) == "Picture" && String(c.Saved) == "noext") continue; // the picture's own format
      const String in = Fixture(c.File), out = (FDir / (String(member) + c.Saved)).string();
      script.Answer(dkOpenPicture, TDialogAnswer::File(in));
      script.Answer(dkSavePicture, TDialogAnswer::File(out));
      int32_t width = 0;
      RunDialog(member, [&](TWYGDImageEditForm* AForm) {
        AForm->LoadButtonClick(nullptr);
        AForm->SaveButtonClick(nullptr);
        width = AForm->BitmapImage->Picture()->Width();
      }, mrOk);
      EXPECT_EQ(width, 40);
      EXPECT_EQ(FormatOf(out).substr(0, strlen(c.Format)), c.Format); // BMP: "BMP3", the header version
      EXPECT_EQ(Shell("identify -format '%wx%h' '" + out + "'"), "40x30");
      EXPECT_EQ(Row(member)->GetStringValues()[0], "(image)");
    }
  }
  EXPECT_TRUE(FShown.empty()) << FShown.front();
  // The dialogs' filters.
  const std::vector<TDialogRequest> requests = script.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].Filter,
            "Image Files|*.bmp;*.jpg;*.jpeg;*.gif;*.tiff;*.png;*.emf|Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;"
            "*.jpeg|Gif (*.gif)|*.gif|Tiff (*.tiff)|*.tiff|PNG (*.png)|*.png|Metafile (*.emf)|*.emf|All Files|*.*");
  EXPECT_EQ(requests[1].Filter,
            "Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Gif (*.gif)|*.gif|Tiff (*.tiff)|*.tiff|PNG (*.png)|*.png");
}

TEST_F(TImageEditors, OkWritesOnceCancelNothingAndBothEditorsTakeTurns) {
  TScriptedDialogs script;
  const String png = Fixture("a.png"), jpg = Fixture("b.jpg");
  // Cancel: nothing written, nothing modified.
  script.Answer(dkOpenPicture, TDialogAnswer::File(png));
  RunDialog("Image", [](TWYGDImageEditForm* AForm) { AForm->LoadButtonClick(nullptr); }, mrCancel);
  EXPECT_TRUE(FFirst->FImage->IsEmpty());
  EXPECT_EQ(FRecorder->Modified, 0);
  // OK: the first selected object only, one change notification, one Modified.
  int changes = 0;
  TKVGPImage* watched = TKVGPImage::Create(nullptr, nullptr, [&] { ++changes; });
  FreeObject(FFirst->FImage);
  FFirst->FImage = watched;
  script.Answer(dkOpenPicture, TDialogAnswer::File(png));
  String caption;
  RunDialog("Image", [&](TWYGDImageEditForm* AForm) {
    caption = AForm->Caption();
    AForm->LoadButtonClick(nullptr);
  }, mrOk);
  EXPECT_EQ(caption, "Edit GDI+ Image");
  EXPECT_EQ(FFirst->FImage->Width(), 40);
  EXPECT_TRUE(FSecond->FImage->IsEmpty());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(FRecorder->Modified, 1);
  // The picture editor next, then the image editor again: each shows its own.
  script.Answer(dkOpenPicture, TDialogAnswer::File(jpg));
  RunDialog("Picture", [&](TWYGDImageEditForm* AForm) {
    caption = AForm->Caption();
    EXPECT_EQ(AForm->Image, nullptr);
    EXPECT_TRUE(AForm->BitmapImage->Picture()->Empty());
    AForm->LoadButtonClick(nullptr);
  }, mrOk);
  EXPECT_EQ(caption, "Edit Image");
  ASSERT_TRUE(FFirst->FPicture->Graphic());
  EXPECT_EQ(FFirst->FPicture->Graphic()->ClassType(), TJPEGImage::ClassInfo());
  EXPECT_EQ(FRecorder->Modified, 2);
  RunDialog("Image", [&](TWYGDImageEditForm* AForm) {
    ASSERT_NE(AForm->Image, nullptr);
    EXPECT_EQ(AForm->Image->Width(), 40);
    EXPECT_EQ(AForm->BitmapImage->Picture()->Width(), 40);
    AForm->ClearButtonClick(nullptr); // Clear, then OK: "(none)"
    EXPECT_TRUE(AForm->BitmapImage->Picture()->Empty());
  }, mrOk);
  EXPECT_EQ(Row("Image")->GetStringValues()[0], "(none)");
  EXPECT_TRUE(FShown.empty());
}

TEST_F(TImageEditors, AMetafileIsRefusedWithTheLoadersMessageChangingNothing) {
  TScriptedDialogs script;
  const String png = Fixture("a.png"), emf = (FDir / "drawing.emf").string();
  // The first record of an enhanced metafile: no library here draws one.
  FILE* f = fopen(emf.c_str(), "wb");
  ASSERT_TRUE(f);
  const uint8_t header[] = {1, 0, 0, 0, 108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, ' ', 'E', 'M', 'F'};
  fwrite(header, 1, sizeof header, f);
  fclose(f);
  FFirst->FImage->LoadFromFile(png);
  FFirst->FPicture->LoadFromFile(png);
  for (const char* member : {"Image", "Picture"}) {
    SCOPED_TRACE(member);
    FShown.clear();
    script.Answer(dkOpenPicture, TDialogAnswer::File(emf));
    int32_t width = 0;
    RunDialog(member, [&](TWYGDImageEditForm* AForm) {
      AForm->LoadButtonClick(nullptr);
      width = AForm->BitmapImage->Picture()->Width();
    }, mrOk);
    ASSERT_EQ(FShown.size(), 1u);
    EXPECT_FALSE(FShown[0].empty());
    EXPECT_EQ(width, 40); // the image shown before stays
  }
  EXPECT_EQ(FFirst->FImage->Width(), 40);
  EXPECT_EQ(FFirst->FPicture->Width(), 40);
}

// A picture 32768 pixels wide loads, but the form cannot draw it for its
// display: the load is refused with that one error, the form shows the
// picture it had and OK writes that one, not the new one unseen (an image's
// form showed the old one; a picture's raised on every paint).
TEST_F(TImageEditors, APictureTheFormCannotDrawIsRefusedAndOkKeepsTheOneShown) {
  TScriptedDialogs script;
  const String png = Fixture("a.png"), wide = (FDir / "wide.png").string();
  // Written by Qt: ImageMagick's policy here refuses pictures this wide.
  QImage red(32768, 1, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(wide), "PNG"));
  ASSERT_NE(Shell("file -b '" + wide + "'").find("PNG image data, 32768 x 1"), std::string::npos);
  for (const char* member : {"Image", "Picture"})
    for (const bool empty : {false, true}) {
      SCOPED_TRACE(String(member) + (empty ? ", no picture before" : ", a picture before"));
      const bool image = String(member) == "Image";
      if (empty) {
        FFirst->FImage->Clear();
        FFirst->FPicture->SetGraphic(nullptr);
      } else {
        FFirst->FImage->LoadFromFile(png);
        FFirst->FPicture->LoadFromFile(png);
      }
      FShown.clear();
      script.Answer(dkOpenPicture, TDialogAnswer::File(wide));
      int32_t width = -1;
      RunDialog(member, [&](TWYGDImageEditForm* AForm) {
        EXPECT_NO_THROW(AForm->LoadButtonClick(nullptr));
        width = AForm->BitmapImage->Picture()->Width();
        AForm->BitmapImage->Repaint(); // the display paints without an error
        Application->ProcessMessages();
      }, mrOk);
      ASSERT_EQ(FShown.size(), 1u);
      EXPECT_FALSE(FShown[0].empty());
      EXPECT_EQ(width, empty ? 0 : 40); // the picture shown before stays
      EXPECT_EQ(image ? FFirst->FImage->Width() : FFirst->FPicture->Width(), empty ? 0 : 40);
    }
}

TEST_F(TImageEditors, GoldenRows) {
  TFixedMeasurer fixed;
  const String png = Fixture("a.png"), jpg = Fixture("b.jpg");
  TRowSheet rows(4, kRowHeight, 120);
  rows.Row(Row("Image"));
  rows.Row(Row("Picture"));
  for (TIEComp* c : {FFirst, FSecond}) {
    c->FImage->LoadFromFile(png);
    c->FPicture->LoadFromFile(jpg);
  }
  rows.Row(Row("Image"));
  rows.Row(Row("Picture"));
  EXPECT_EQ(FFirst->FPicture->Graphic()->ClassType(), TJPEGImage::ClassInfo()); // drawing keeps the graphic
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "image-editor-rows.png"));
}

} // namespace
