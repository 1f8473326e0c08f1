/*
 * Exercises memory, byte, string, file and handle streams through the operations they share:
 * positions, sizes, reads, writes and copies. Make builds each stream inside an owning pointer, so
 * leaving a scope frees it, and the file tests count on that to release a file before it is opened
 * again. Disk contents are prepared and checked with standard library streams, independently of
 * the classes under test. Read answers how many bytes it got, while ReadBuffer raises unless it
 * gets them all.
 */
#include <gtest/gtest.h>

#include "System.Classes.h"
#include "System.IOUtils.h"
#include "RtlTestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace Korvane;

namespace {

using Freer = TFreeObject;
template <class T> using Owned = std::unique_ptr<T, Freer>;
// A result that is not stored is freed at the end of its statement, so a file opened that way is
// closed again at once. An exception from the constructor passes straight through to the test.
template <class T, class... A> Owned<T> Make(A&&... AArgs) { return Owned<T>(Construct<T>(std::forward<A>(AArgs)...)); }

// Starts at 0 whatever the position was and leaves the position at the end. A test that goes on
// writing elsewhere must set the position again.
String ReadAll(TStream& AStream) {
  AStream.SetPosition(0);
  String s(static_cast<size_t>(AStream.Size()), '\0');
  AStream.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

void WriteText(TStream& AStream, const String& AText) {
  AStream.WriteBuffer(AText.data(), static_cast<int64_t>(AText.size()));
}

// A fresh folder per test (see TTempDirTest).
class StreamFileTest : public TTempDirTest {
protected:
  // The unnamed stream is closed at the end of the statement, so the data is in the file before
  // the next step. An earlier file of that name is replaced.
  void WriteRaw(const String& AName, const String& AData) const {
    std::ofstream(Path(AName), std::ios::binary) << AData;
  }
  String ReadRaw(const String& AName) const {
    std::ifstream in(Path(AName), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

// ---------------------------------------------------------------------------
// Memory streams

TEST(MemoryStream, ReadWriteSeekAndGaps) {
  auto ms = Make<TMemoryStream>();
  WriteText(*ms, "hello");
  EXPECT_EQ(ms->Position(), 5);
  EXPECT_EQ(ms->Size(), 5);

  // From the end, 5 - 2 = 3, which leaves two bytes for a request of sixteen. The read after that
  // answers 0 instead of raising.
  EXPECT_EQ(ms->Seek(-2, soEnd), 3);
  char buf[16] = {};
  EXPECT_EQ(ms->Read(buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "lo");
  EXPECT_EQ(ms->Read(buf, sizeof buf), 0);

  // Writing past the end fills the gap with zeros.
  ms->SetPosition(8);
  // Moving past the end does not change the size. Only the write at 8 does: 5 old bytes, 3 zeros
  // and the new byte make 9.
  EXPECT_EQ(ms->Size(), 5);
  WriteText(*ms, "X");
  // The explicit length is needed because the literal contains zero bytes, where a plain
  // conversion would stop.
  EXPECT_EQ(ReadAll(*ms), String("hello\0\0\0X", 9));

  // Shrinking clamps the position; growing again shows zeros, not the old bytes.
  ms->SetPosition(9);
  ms->SetSize(3);
  EXPECT_EQ(ms->Position(), 3);
  // Bytes 3 and 4 held "lo" before the shrink, so this fails if growing uncovers old buffer
  // contents.
  ms->SetSize(6);
  EXPECT_EQ(ReadAll(*ms), String("hel\0\0\0", 6));
  ms->SetPosition(4);
  WriteText(*ms, "p");
  ms->SetPosition(9);
  // The gap now covers offsets 6 to 8, and offset 8 once held the "X", so a gap opened by writing
  // must be cleared as well.
  WriteText(*ms, "!");
  EXPECT_EQ(ReadAll(*ms), String("hel\0p\0\0\0\0!", 10));

  ms->Clear();
  EXPECT_EQ(ms->Size(), 0);
  EXPECT_EQ(ms->Position(), 0);
  EXPECT_EQ(ms->Memory(), nullptr);
}

TEST(MemoryStream, GrowsByAppendingAndKeepsContent) {
  auto ms = Make<TMemoryStream>();
  // The cast wraps the values at 256, giving a pattern that changes from each byte to the next, so
  // a byte lost or moved while the buffer grows shows up in the comparison.
  for (int i = 0; i < 100000; ++i) ms->WriteData(static_cast<uint8_t>(i * 7));
  ASSERT_EQ(ms->Size(), 100000);
  EXPECT_GE(ms->Capacity(), ms->Size());
  const auto* p = static_cast<const uint8_t*>(ms->Memory());
  bool same = true;
  // The results are folded into one flag, so a broken buffer gives one failure and not thousands.
  for (int i = 0; i < 100000; ++i) same = same && p[i] == static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(same);
}

TEST(MemoryStream, BadPositionsRaiseAndLeaveThePosition) {
  auto ms = Make<TMemoryStream>();
  WriteText(*ms, "abc");
  // The target would be 3 - 4 = -1, before the start of the stream.
  EXPECT_THROW(ms->Seek(-4, soEnd), EStreamError);
  EXPECT_THROW(ms->SetPosition(-1), EStreamError);
  EXPECT_EQ(ms->Position(), 3);
  EXPECT_THROW(ms->SetSize(-1), EStreamError);
  // int64 overflow of position and size arithmetic.
  ms->SetPosition(INT64_MAX);
  // The largest int64 is itself accepted as a position. One step further cannot be represented, so
  // the sum must be checked before it is used.
  EXPECT_THROW(ms->Seek(1, soCurrent), EStreamError);
  // The end of this write would overflow too. It has to be refused before anything is stored,
  // which the unchanged size and position confirm.
  EXPECT_THROW(WriteText(*ms, "x"), EStreamError);
  EXPECT_EQ(ms->Size(), 3);
  EXPECT_EQ(ms->Position(), INT64_MAX);
}

TEST(MemoryStream, ShortReadRaisesAfterCopyingWhatIsThere) {
  auto ms = Make<TMemoryStream>();
  WriteText(*ms, "abc");
  ms->SetPosition(0);
  char buf[8] = {};
  try {
    ms->ReadBuffer(buf, 5);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  // The zeroed buffer ends the string after the three bytes that were copied before the error.
  EXPECT_STREQ(buf, "abc");

  int32_t value = 0;
  ms->SetPosition(1);
  // Only two bytes are left from position 1, and an int32_t needs four.
  EXPECT_THROW(ms->ReadData(value), EReadError);
  // A negative count raises the same class as a short transfer and is not treated as nothing to
  // do.
  EXPECT_THROW(ms->ReadBuffer(buf, -1), EReadError);
  EXPECT_THROW(ms->WriteBuffer(buf, -1), EWriteError);
}

TEST(MemoryStream, TypedDataAndBytes) {
  struct Rec {
    int32_t A;
    double B;
  };
  auto ms = Make<TMemoryStream>();
  ms->WriteData(int64_t{-5});
  ms->WriteData(0.1);
  ms->WriteData(Rec{7, 2.5});
  // A record goes out as its whole memory image, padding included, so the sum uses sizeof(Rec) and
  // not the sizes of its fields.
  EXPECT_EQ(ms->Size(), static_cast<int64_t>(sizeof(int64_t) + sizeof(double) + sizeof(Rec)));
  ms->SetPosition(0);
  int64_t i = 0;
  double d = 0;
  Rec r{};
  ms->ReadData(i);
  ms->ReadData(d);
  ms->ReadData(r);
  EXPECT_EQ(i, -5);
  // Exact comparison is right here because the bytes of the double come back unchanged.
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(r.A, 7);
  EXPECT_EQ(r.B, 2.5);

  ms->Clear();
  WriteText(*ms, "abcdef");
  ms->SetPosition(4);
  EXPECT_EQ(ms->ReadBytes(1LL << 40), (TBytes{'e', 'f'})); // a huge count allocates only what arrives
  // At the end ReadBytes answers an empty array, where ReadBuffer would raise.
  EXPECT_TRUE(ms->ReadBytes(3).empty());
  ms->SetPosition(1);
  EXPECT_EQ(ms->ReadBytes(2), (TBytes{'b', 'c'}));
  EXPECT_EQ(ms->Position(), 3);
}

TEST(MemoryStream, CopyFrom) {
  auto src = Make<TMemoryStream>();
  String data(200000, '\0');
  // The period of 251 does not line up with power-of-two block sizes, so a block repeated or left
  // out during the copy shifts the pattern and is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  WriteText(*src, data);

  // Count 0: the whole source from its start, wherever it stood.
  auto dst = Make<TMemoryStream>();
  src->SetPosition(7);
  EXPECT_EQ(dst->CopyFrom(src.get(), 0), 200000);
  EXPECT_EQ(ReadAll(*dst), data);

  // A count: from the source's position.
  dst->Clear();
  src->SetPosition(2);
  EXPECT_EQ(dst->CopyFrom(src.get(), 70000), 70000);
  EXPECT_EQ(ReadAll(*dst), data.substr(2, 70000));
  // The source has advanced by what was copied: 2 + 70000.
  EXPECT_EQ(src->Position(), 70002);

  src->SetPosition(199990);
  // Only 10 bytes remain from 199990, one fewer than asked for, so an explicit count must be met
  // in full.
  EXPECT_THROW(dst->CopyFrom(src.get(), 11), EReadError);
  EXPECT_THROW(dst->CopyFrom(nullptr, 0), EArgumentNilException);
}

TEST(MemoryStream, BytesAndStringStreams) {
  auto bs = Make<TBytesStream>(TBytes{1, 2, 3});
  EXPECT_EQ(bs->Size(), 3);
  EXPECT_EQ(bs->Position(), 0);
  uint8_t b = 0;
  bs->ReadData(b);
  EXPECT_EQ(b, 1);
  bs->Seek(0, soEnd);
  bs->WriteData(uint8_t{4});
  EXPECT_EQ(bs->Bytes(), (TBytes{1, 2, 3, 4}));
  bs->SetSize(2);
  EXPECT_EQ(bs->Bytes(), (TBytes{1, 2}));
  bs->SetPosition(5);
  // Writing at 5 into a stream of size 2 fills offsets 2 to 4 with zeros, as in a plain memory
  // stream.
  bs->WriteData(uint8_t{9});
  EXPECT_EQ(bs->Bytes(), (TBytes{1, 2, 0, 0, 0, 9}));

  // The literal is split before the "e" because a hex escape would take that letter as another
  // digit. Size counts bytes: two of the five characters take two bytes each, which makes 7.
  const String text = "gr\xC3\xBC\xC3\x9F" "e";
  auto ss = Make<TStringStream>(text);
  EXPECT_EQ(ss->Size(), 7);
  EXPECT_EQ(ss->DataString(), text);
  ss->Seek(0, soEnd);
  WriteText(*ss, " und mehr");
  EXPECT_EQ(ss->DataString(), text + " und mehr");
  EXPECT_EQ(Make<TStringStream>()->DataString(), "");
}

TEST_F(StreamFileTest, MemoryStreamFilesRoundTrip) {
  auto ms = Make<TMemoryStream>();
  // The data starts with a zero byte, so the length must be given. The line break at the end also
  // shows that saving translates nothing.
  const String data("\x00\x01\xFFline\r\n", 9);
  WriteText(*ms, data);
  ms->SetPosition(4); // saving writes everything, whatever the position
  ms->SaveToFile(Path("out.bin"));
  EXPECT_EQ(ReadRaw("out.bin"), data);

  auto loaded = Make<TMemoryStream>();
  // The longer old content must vanish completely; a leftover tail would show in the size.
  WriteText(*loaded, "previous content that is longer");
  loaded->LoadFromFile(Path("out.bin"));
  EXPECT_EQ(loaded->Size(), 9);
  EXPECT_EQ(loaded->Position(), 0);
  EXPECT_EQ(ReadAll(*loaded), data);

  EXPECT_THROW(loaded->LoadFromFile(Path("missing")), EFOpenError);
  EXPECT_THROW(ms->SaveToFile(Path("no/such/folder")), EFCreateError);
}

// ---------------------------------------------------------------------------
// File streams

TEST_F(StreamFileTest, CreateTruncatesAndOpenReadsWrites) {
  WriteRaw("f", "long previous content");
  {
    // The block frees the stream before the file is examined from outside.
    auto fs = Make<TFileStream>(Path("f"), fmCreate);
    EXPECT_EQ(fs->Size(), 0);
    WriteText(*fs, "0123456789");
    EXPECT_EQ(fs->FileName(), Path("f"));
  }
  EXPECT_EQ(ReadRaw("f"), "0123456789");

  auto fs = Make<TFileStream>(Path("f"), fmOpenReadWrite);
  EXPECT_EQ(fs->Size(), 10);
  EXPECT_EQ(fs->Seek(-3, soEnd), 7);
  char buf[4] = {};
  fs->ReadBuffer(buf, 3);
  EXPECT_STREQ(buf, "789");
  EXPECT_THROW(fs->ReadBuffer(buf, 1), EReadError);
  fs->SetPosition(2);
  WriteText(*fs, "ab");
  // The position is 4 after the two-byte write and still lies inside the new size, so it stays.
  // The later cut to 3 happens with the position at 6 and pulls it back to 3.
  fs->SetSize(6);
  EXPECT_EQ(fs->Position(), 4);
  fs->SetPosition(6);
  fs->SetSize(3);
  EXPECT_EQ(fs->Position(), 3);
  fs->SetSize(5);
  // The stream is still open here, so its writes must reach the file without waiting for the
  // close.
  EXPECT_EQ(ReadRaw("f"), String("01a\0\0", 5));
  EXPECT_THROW(fs->SetPosition(-1), EStreamError);
}

TEST_F(StreamFileTest, AccessModesAreEnforced) {
  WriteRaw("f", "abc");
  char buf[4] = {};
  auto reader = Make<TFileStream>(Path("f"), fmOpenRead);
  EXPECT_THROW(reader->WriteBuffer("x", 1), EWriteError);
  auto writer = Make<TFileStream>(Path("f"), fmOpenWrite);
  EXPECT_THROW(writer->ReadBuffer(buf, 1), EReadError);
  WriteText(*writer, "X");
  // The reader was opened before the write and its refused write did not move it, so it reads from
  // 0 and sees the changed first byte.
  reader->ReadBuffer(buf, 3);
  EXPECT_STREQ(buf, "Xbc");
}

TEST_F(StreamFileTest, OpenFailuresNameTheExpandedPathAndTheReason) {
  struct Case {
    // The error message carries the absolute path with ".." folded away, so the two names differ
    // for the row that goes through the folder and for the relative one.
    String Name, ExpandedName;
    uint16_t Mode;
    bool Create;
    int Error;
  };
  ASSERT_TRUE(ForceDirectories(Path("folder")));
  const Case cases[] = {
      {Path("missing"), Path("missing"), fmOpenRead, false, ENOENT},
      {Path("folder"), Path("folder"), fmOpenRead, false, EISDIR},
      {Path("folder"), Path("folder"), fmCreate, true, EISDIR},
      {Path("no/such/file"), Path("no/such/file"), fmCreate, true, ENOENT},
      {Path("folder/../missing"), Path("missing"), fmOpenReadWrite, false, ENOENT},
      {"kv_no_such_folder/x", GetCurrentDir() + "/kv_no_such_folder/x", fmOpenRead, false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reason is taken from strerror, so the expected text matches whatever wording the
    // platform uses.
    const String expected = String(c.Create ? "Cannot create file \"" : "Cannot open file \"") + c.ExpandedName +
                            "\". " + std::strerror(c.Error);
    try {
      Make<TFileStream>(c.Name, c.Mode);
      // This records the failure and lets the remaining rows run, where FAIL would leave the test.
      ADD_FAILURE() << "opened";
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(c.Create);
      EXPECT_EQ(e.Message(), expected);
    } catch (const EFOpenError& e) {
      EXPECT_FALSE(c.Create);
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

// A current folder removed meanwhile has no name to expand a relative one
// with: the failure is still the file error, naming the file as given.
TEST_F(StreamFileTest, OpenFailureInARemovedCurrentFolderNamesTheFile) {
  // The current folder belongs to the whole process, so it must be put back before the test ends
  // or later tests would run in a folder that is gone.
  const String saved = GetCurrentDir();
  ASSERT_TRUE(ForceDirectories(Path("gone")));
  ASSERT_EQ(chdir(Path("gone").c_str()), 0);
  ASSERT_EQ(rmdir(Path("gone").c_str()), 0);
  String message;
  try {
    Make<TFileStream>("diagram.json", fmOpenRead);
  } catch (const EFOpenError& e) {
    message = e.Message();
  } catch (const Exception& e) {
    // Other exceptions are turned into text too. One that escaped here would skip the return to
    // the saved folder.
    message = "other error: " + e.Message();
  }
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_EQ(message, String("Cannot open file \"diagram.json\". ") + std::strerror(ENOENT));
}

TEST_F(StreamFileTest, ShareFlagsBetweenOpenStreams) {
  struct Case {
    const char* What;
    uint16_t First, Second;
    bool SecondOpens;
  };
  const Case cases[] = {
      {"exclusive refuses a reader", fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {"exclusive refuses another exclusive", fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareExclusive, false},
      {"deny-write admits a deny-write reader", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
      {"deny-write admits a plain reader", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {"deny-write refuses a writer", fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {"deny-write refuses a deny-write writer", fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyWrite,
       false},
      {"deny-write refuses exclusive", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareExclusive, false},
      {"a created file others may read", fmCreate | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
      {"a created file others may not write", fmCreate | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
      {"deny-none lets everyone write", fmOpenReadWrite | fmShareDenyNone, fmOpenWrite | fmShareDenyNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The file is written anew because rows with fmCreate empty it. The stream of the previous row
    // was freed at the end of its pass, so no row inherits its share mode.
    WriteRaw("f", "content");
    auto first = Make<TFileStream>(Path("f"), c.First);
    if (c.SecondOpens) {
      EXPECT_NO_THROW(Make<TFileStream>(Path("f"), c.Second));
    } else {
      EXPECT_THROW(Make<TFileStream>(Path("f"), c.Second), EFOpenError);
    }
  }

  // A refused create leaves the file as it was; closing the holder frees it.
  WriteRaw("f", "keep me");
  auto holder = Make<TFileStream>(Path("f"), fmOpenRead | fmShareDenyWrite);
  try {
    // Creating normally empties the file, so the sharing check has to come before the truncation
    // for the content to survive.
    Make<TFileStream>(Path("f"), fmCreate);
    FAIL() << "created";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + Path("f") +
                               "\". The process cannot access the file because it is being used by another process");
  }
  EXPECT_EQ(ReadRaw("f"), "keep me");
  holder.reset();
  EXPECT_NO_THROW(Make<TFileStream>(Path("f"), fmCreate | fmShareExclusive));
  EXPECT_EQ(ReadRaw("f"), "");
}

TEST(HandleStream, PipeReadsWritesAndStaysOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    auto out = Make<THandleStream>(fds[1]);
    auto in = Make<THandleStream>(fds[0]);
    WriteText(*out, "ping");
    char buf[5] = {};
    // Only the four bytes already written are requested. The write end is still open, so reading
    // an empty pipe would wait forever.
    in->ReadBuffer(buf, 4);
    EXPECT_STREQ(buf, "ping");
    EXPECT_THROW(in->Position(), EStreamError); // pipes cannot seek
    EXPECT_EQ(in->Handle(), fds[0]);
  }
  // The handle stream does not close what it was given.
  EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
  // The pipe reports its end only when no write end is open. Without this close the read below
  // would block.
  close(fds[1]);
  auto in = Make<THandleStream>(fds[0]);
  char c;
  EXPECT_EQ(in->Read(&c, 1), 0); // end of the pipe
  EXPECT_THROW(in->ReadBuffer(&c, 1), EReadError);
  close(fds[0]);
}

} // namespace
