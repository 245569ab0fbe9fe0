// Streams and storages in memory and on files, damaged storage files, and
// releasing storage media.
#include <gtest/gtest.h>

#include <limits>

#include <fstream>
#include <iterator>

#include "base/text.h"
#include "com/data.h"
#include "com/runtime.h"
#include "com/storage.h"
#include "os/memory.h"
#include "scratch.h"

namespace {

// Drives the stream and storage calls through their COM interfaces and compares each result code
// and the stored text. Small helpers carry the repeated work: WriteText fills a stream, ReadAll
// rewinds it and drains it, and FillHostLayout and CheckHostLayout write and verify one fixed
// tree, so the memory, direct file and transacted file tests share the same expectations. File
// tests work in the temporary folder made by ScratchRegistry. Several tests depend on scopes:
// releasing the last pointer into a tree is what puts a direct mode file on disk, so the closing
// brace comes before the file is opened again.
LARGE_INTEGER Offset(long long v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

// Returns the whole content wherever the stream stood before, and leaves the position at the end.
// A failed read ends the loop as the end of data does, so a failure shows up as text that is too
// short.
std::string ReadAll(IStream* stream) {
  stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
  std::string out;
  // Kept small so that longer texts need several reads: the ten characters of "ConteENTS!" arrive
  // as 7, then 3, then a read of 0 that ends the loop.
  char chunk[7];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) out.append(chunk, got);
  return out;
}

// Writes at the stream's current position and does not rewind. A failure code passes through
// unchanged.
HRESULT WriteText(IStream* stream, std::string_view text) {
  ULONG written = 0;
  HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  // A write that succeeds but stores fewer bytes than asked becomes E_FAIL, so callers need to
  // check one value.
  return SUCCEEDED(hr) && written != text.size() ? E_FAIL : hr;
}

// One stream is carried through the whole test, so each step relies on the position and content
// left by the one before.
TEST(MemoryStreamTest, ReadWriteSeekSizeAndClone) {
  CComPtr<IStream> s;
  ASSERT_EQ(com::CreateMemoryStream(&s), S_OK);
  ASSERT_EQ(WriteText(s, "Contents"), S_OK);
  ULARGE_INTEGER pos{};
  // "Contents" has 8 bytes, so 3 back from the end is position 5, and the next write replaces
  // "nts" and adds two bytes.
  ASSERT_EQ(s->Seek(Offset(-3), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5u);
  ASSERT_EQ(WriteText(s, "ENTS!"), S_OK);  // overwrites and extends
  EXPECT_EQ(ReadAll(s), "ConteENTS!");
  EXPECT_EQ(s->Seek(Offset(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  // A position beyond the signed 64-bit range is refused, and the stream stays where it was.
  const long long far = std::numeric_limits<long long>::max() - 1;
  // The largest signed value less one is itself a legal position. Adding it again from the current
  // position would pass the signed 64-bit range.
  ASSERT_EQ(s->Seek(Offset(far), STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(s->Seek(Offset(far), STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
  // Moving by zero from the current position is how the position is queried.
  ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, static_cast<ULONGLONG>(far));
  ASSERT_EQ(s->Seek(Offset(20), STREAM_SEEK_SET, nullptr), S_OK);  // past the end is allowed
  char byte = 0;
  // Starts at a value other than zero, so the check below proves that Read stored the count.
  ULONG got = 9;
  // Reading past the end succeeds with zero bytes, which is the condition ReadAll stops on.
  EXPECT_EQ(s->Read(&byte, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
  ULARGE_INTEGER size;
  size.QuadPart = 4;
  // Cuts the content to "Cont" but leaves the position at 20, beyond the new end.
  ASSERT_EQ(s->SetSize(size), S_OK);
  CComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  ASSERT_EQ(WriteText(clone, "X"), S_OK);  // the clone writes at its own position (20)
  STATSTG stat{};
  // Without the name there is no string in the record for the caller to free.
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 21u);  // shared content
  EXPECT_EQ(stat.type, STGTY_STREAM);
  CComPtr<IStream> target;
  ASSERT_EQ(com::CreateMemoryStream(&target), S_OK);
  // The write through the clone did not move this stream, which still stands at 20 and would have
  // nothing useful to copy from there.
  s->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER want, read, written;
  want.QuadPart = 3;
  ASSERT_EQ(s->CopyTo(target, want, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  EXPECT_EQ(ReadAll(target), "Con");
  const BYTE* data = nullptr;
  std::size_t length = 0;
  // The bytes are read while target is still held, and nothing here frees them.
  ASSERT_TRUE(com::MemoryStreamBytes(target, &data, &length));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "Con");
}

class FileTest : public ScratchRegistry {
 protected:
  // The docfile functions take UTF-16 paths, while CreateFileStream and the standard file streams
  // take the narrow form.
  std::u16string Path(const char* name) { return Utf8ToUtf16((dir / name).string()); }
};

TEST_F(FileTest, FileStreamReadsBackWhatItWrote) {
  const std::string path = (dir / "data.bin").string();
  CComPtr<IStream> missing;
  // Must run before the file is created below; opening for reading does not create it.
  EXPECT_EQ(com::CreateFileStream(path.c_str(), STGM_READ, &missing), STG_E_FILENOTFOUND);
  {
    // The inner scope releases the writer before the file is opened for reading.
    CComPtr<IStream> out;
    ASSERT_EQ(com::CreateFileStream(path.c_str(), STGM_WRITE | STGM_CREATE, &out), S_OK);
    ASSERT_EQ(WriteText(out, "sampling"), S_OK);
    EXPECT_EQ(out->Commit(STGC_DEFAULT), S_OK);
    char c;
    // STGM_WRITE grants writing alone, and the reading stream further down refuses writes in the
    // same way.
    EXPECT_EQ(out->Read(&c, 1, nullptr), STG_E_ACCESSDENIED);
  }
  CComPtr<IStream> in;
  ASSERT_EQ(com::CreateFileStream(path.c_str(), STGM_READ, &in), S_OK);
  EXPECT_EQ(ReadAll(in), "sampling");
  EXPECT_EQ(WriteText(in, "x"), STG_E_ACCESSDENIED);
  STATSTG stat{};
  ASSERT_EQ(in->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  // The name is the last part of the path, without the folder.
  EXPECT_EQ(std::u16string_view(stat.pwcsName), u"data.bin");
  EXPECT_EQ(stat.cbSize.QuadPart, 8u);
  // Stat allocated the name because STATFLAG_DEFAULT asks for it, and the caller owns it.
  CoTaskMemFree(stat.pwcsName);
}

// Writes the add-in's layout: stream "Contents" and storage "Streamables".
void FillHostLayout(IStorage* root) {
  // The helper returns void because the ASSERT macros leave the function with a plain return. The
  // root must not hold these two names yet, or creation fails.
  CComPtr<IStream> contents;
  ASSERT_EQ(root->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents), S_OK);
  ASSERT_EQ(WriteText(contents, "members"), S_OK);
  CComPtr<IStorage> streamables;
  ASSERT_EQ(root->CreateStorage(u"Streamables", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &streamables), S_OK);
  CComPtr<IStream> inner;
  ASSERT_EQ(streamables->CreateStream(u"Item0", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &inner), S_OK);
  ASSERT_EQ(WriteText(inner, "first"), S_OK);
}

// Reads the tree of FillHostLayout back with read access, so it also serves roots opened
// read-only.
void CheckHostLayout(IStorage* root) {
  CComPtr<IStream> contents;
  // Spelled in capitals on purpose: element names are found without regard to case.
  ASSERT_EQ(root->OpenStream(u"CONTENTS", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  EXPECT_EQ(ReadAll(contents), "members");
  CComPtr<IStorage> streamables;
  ASSERT_EQ(root->OpenStorage(u"Streamables", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &streamables),
            S_OK);
  CComPtr<IStream> inner;
  ASSERT_EQ(streamables->OpenStream(u"Item0", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &inner), S_OK);
  EXPECT_EQ(ReadAll(inner), "first");
}

TEST(MemoryStorageTest, TreeOperations) {
  CComPtr<IStorage> root;
  ASSERT_EQ(com::CreateMemoryStorage(&root), S_OK);
  FillHostLayout(root);
  CheckHostLayout(root);
  CComPtr<IStream> again;
  // Without STGM_CREATE an existing element is kept and the call is refused.
  EXPECT_EQ(root->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &again),
            STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(root->OpenStream(u"Missing", nullptr, STGM_READ, 0, &again), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStream(u"Streamables", nullptr, STGM_READ, 0, &again), STG_E_FILENOTFOUND);  // a storage
  EXPECT_EQ(root->CreateStream(u"a/b", STGM_READWRITE, 0, 0, &again), STG_E_INVALIDNAME);
  // The name has 34 characters, more than the 31 that structured storage allows.
  EXPECT_EQ(root->CreateStream(u"0123456789012345678901234567890123", STGM_READWRITE, 0, 0, &again), STG_E_INVALIDNAME);
  ASSERT_EQ(root->RenameElement(u"Contents", u"Renamed"), S_OK);
  // Streams and storages share one set of names, so a stream cannot take the name of a storage.
  EXPECT_EQ(root->RenameElement(u"Renamed", u"Streamables"), STG_E_FILEALREADYEXISTS);
  CComPtr<IEnumSTATSTG> elements;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &elements), S_OK);
  STATSTG stats[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so the answer is S_FALSE with the count in fetched.
  EXPECT_EQ(elements->Next(3, stats, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(std::u16string_view(stats[0].pwcsName), u"Renamed");
  EXPECT_EQ(stats[0].type, STGTY_STREAM);
  // The seven bytes of "members" survived the rename.
  EXPECT_EQ(stats[0].cbSize.QuadPart, 7u);
  EXPECT_EQ(stats[1].type, STGTY_STORAGE);
  // Each returned record owns its name, which the caller frees.
  for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(stats[i].pwcsName);
  ASSERT_EQ(root->DestroyElement(u"Renamed"), S_OK);
  EXPECT_EQ(root->DestroyElement(u"Renamed"), STG_E_FILENOTFOUND);
  CComPtr<IStorage> copy;
  ASSERT_EQ(com::CreateMemoryStorage(&copy), S_OK);
  // Contents was destroyed above, so the storage is the element left to copy.
  ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, copy), S_OK);
  CComPtr<IStorage> copied;
  EXPECT_EQ(copy->OpenStorage(u"Streamables", nullptr, STGM_READ, nullptr, 0, &copied), S_OK);
}

TEST_F(FileTest, FileStorageKeepsItsTreeAcrossOpens) {
  const std::u16string path = Path("host.stg");
  {
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root), S_OK);
    FillHostLayout(root);
    ASSERT_EQ(root->SetClass(CLSID_NULL), S_OK);
  }  // direct mode: the last release writes the file
  EXPECT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  CComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
  CheckHostLayout(root);
  CComPtr<IStream> refused;
  // The access mode of the opened root also governs creating elements in it.
  EXPECT_EQ(root->CreateStream(u"New", STGM_READWRITE, 0, 0, &refused), STG_E_ACCESSDENIED);
  CComPtr<IStorage> exists;
  // The same path without STGM_CREATE must not replace the file already there.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &exists), STG_E_FILEALREADYEXISTS);
}

TEST_F(FileTest, StreamOutlivingItsRootStillReachesTheFile) {
  const std::u16string path = Path("late.stg");
  // Declared outside the block so that it outlives the root and keeps the tree alive.
  CComPtr<IStream> contents;
  {
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root), S_OK);
    ASSERT_EQ(root->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents), S_OK);
  }
  ASSERT_EQ(WriteText(contents, "written after the root went"), S_OK);
  contents = nullptr;  // the last object of the tree: the file is written now
  CComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ, nullptr, 0, &root), S_OK);
  CComPtr<IStream> back;
  ASSERT_EQ(root->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &back), S_OK);
  EXPECT_EQ(ReadAll(back), "written after the root went");
}

TEST_F(FileTest, TransactedChangesWaitForCommit) {
  const std::u16string path = Path("tx.stg");
  CComPtr<IStorage> root;
  // STGM_TRANSACTED holds changes back from the file until Commit, unlike the direct mode of the
  // tests above.
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_READWRITE | STGM_TRANSACTED | STGM_CREATE, 0, &root), S_OK);
  FillHostLayout(root);
  ASSERT_EQ(root->Revert(), S_OK);
  CComPtr<IStream> gone;
  EXPECT_EQ(root->OpenStream(u"Contents", nullptr, STGM_READ, 0, &gone), STG_E_FILENOTFOUND);
  // This second fill also shows that Revert removed both elements, since creating them again would
  // otherwise be refused.
  FillHostLayout(root);
  {
    // A second open sees the file as it stands on disk: already a valid storage, but still empty.
    CComPtr<IStorage> before;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ, nullptr, 0, &before), S_OK);
    CComPtr<IStream> none;
    EXPECT_EQ(before->OpenStream(u"Contents", nullptr, STGM_READ, 0, &none), STG_E_FILENOTFOUND);
  }
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // A new open is needed to check what Commit wrote, independently of the root that made the
  // changes.
  CComPtr<IStorage> after;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ, nullptr, 0, &after), S_OK);
  CheckHostLayout(after);
}

TEST_F(FileTest, DamagedFilesAreRefusedAndLeftAlone) {
  const std::u16string good = Path("good.stg");
  {
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(good.c_str(), STGM_READWRITE | STGM_CREATE, 0, &root), S_OK);
    FillHostLayout(root);
  }
  std::ifstream in(Utf16ToUtf8(good), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Damage {
    const char* label;
    std::string content;
  };
  std::string hugeCount = bytes;
  // The sum is offset 31, and the next line changes offset 32, which makes the file claim far more
  // children than its bytes can hold.
  hugeCount[8 + 1 + 2 + 16 + 4] = '\xFF';  // the root's child count
  hugeCount[8 + 1 + 2 + 16 + 5] = '\xFF';
  std::string wrongKind = bytes;
  // Offset 8 is the first byte after the 8 that open the file, and holds the kind of the root
  // node.
  wrongKind[8] = 9;
  const Damage cases[] = {
      {"empty file", ""},
      {"another format", "PK\x03\x04 not a storage at all"},
      {"truncated", bytes.substr(0, bytes.size() - 3)},
      {"trailing bytes", bytes + "x"},
      {"child count beyond the file", hugeCount},
      {"unknown node kind", wrongKind},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.label);
    const std::string path = (dir / "damaged.stg").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << d.content;
    CComPtr<IStorage> root;
    // Opened for writing on purpose: a refused file must not be rewritten when the failed open
    // cleans up.
    EXPECT_EQ(StgOpenStorage(Utf8ToUtf16(path).c_str(), nullptr, STGM_READWRITE, nullptr, 0, &root),
              STG_E_INVALIDHEADER);
    // A damaged file is answered as not being a storage, with S_FALSE and not an error code.
    EXPECT_EQ(StgIsStorageFile(Utf8ToUtf16(path).c_str()), S_FALSE);
    // Reads the file again to prove that neither call changed a byte.
    std::ifstream check(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>()), d.content);
  }
  CComPtr<IStorage> none;
  // A file that does not exist gets its own code, distinct from a damaged one.
  EXPECT_EQ(StgOpenStorage(Path("absent.stg").c_str(), nullptr, STGM_READ, nullptr, 0, &none), STG_E_FILENOTFOUND);
}

TEST(StgMedium, ReleaseFreesWhatTheMediumHolds) {
  STGMEDIUM medium{};
  medium.tymed = TYMED_ISTREAM;
  // The reference goes straight into the medium, which is then its single owner.
  ASSERT_EQ(com::CreateMemoryStream(&medium.pstm), S_OK);
  ReleaseStgMedium(&medium);  // the sanitizer reports the stream if it leaked
  EXPECT_EQ(medium.tymed, TYMED_NULL);
  EXPECT_EQ(medium.pstm, nullptr);
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 16);
  // Saved first, because the handle is still needed for the check after the medium has been
  // released.
  HGLOBAL handle = medium.hGlobal;
  ReleaseStgMedium(&medium);
  EXPECT_EQ(GlobalSize(handle), 0u);  // freed
  // A null medium must be accepted and do nothing.
  ReleaseStgMedium(nullptr);
}

}  // namespace
