// The raw result reader: byte sources, the header and table checks, and the
// checked sample stream.
#include "velmora/raw/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace velmora::raw {
namespace {

// Owns the descriptor it is given and closes it on destruction. The size is fixed at construction,
// so bounds are judged against the file as it was when opened, even if it changes later.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // Subtracting from size_ instead of adding to offset keeps a huge offset from wrapping past
    // the test. With size_ 100 and offset 90, a 10-byte read passes and an 11-byte read fails.
    if (offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
      // pread may return fewer bytes than asked, so the loop resumes at offset + done until the
      // span is full; on failure, part of out may already be overwritten.
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // shrunk under us, or an I/O error
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Keeps a view and no copy, so the bytes must outlive the source.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Caps all the tables and the string pool together, since they are loaded as one block.
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{256} << 20;

// Returns false so that a check can report and leave in one statement; a null error pointer just
// drops the message.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF) to
// UTF-16; false for anything else.
bool DecodeUtf8(std::span<const std::uint8_t> in, std::u16string* out) {
  out->clear();
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so this one
  // reservation suffices.
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::uint32_t c = in[i];
    std::size_t extra = 0;
    // Smallest code point the sequence length may encode. C0 80 decodes to 0, below the two-byte
    // minimum 0x80, and is refused as overlong.
    std::uint32_t min = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, c &= 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, c &= 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, c &= 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The lead byte and its continuation bytes must all be present: E2 82 at the end of the input
    // leaves 2 bytes with extra 2, and fails.
    if (in.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
      c = (c << 6) | (in[i + k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose top bits
      // 0x3D give D83D and whose low ten bits 0x200 give DE00.
      c -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return true;
}

// Copies the value out because p points into a byte buffer and need not be aligned for T; T must
// be trivially copyable.
template <typename T>
T Load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The tables are read from one block: the bytes between the header and the
// samples. Offsets handed in are file offsets.
class TableBlock {
 public:
  TableBlock(std::vector<std::uint8_t> bytes, std::uint64_t base) : bytes_(std::move(bytes)), base_(base) {}

  // The records of `table`, checked to lie inside the block.
  template <typename Record>
  bool Records(const TableRef& table, const char* what, std::vector<Record>* out, std::string* error) const {
    // An exact match is required even for an empty table, because the copy below lays the file
    // bytes straight over the Record layout.
    if (table.record_size != sizeof(Record))
      return Fail(error, std::string(what) + ": record size " + std::to_string(table.record_size) + ", expected " +
                             std::to_string(sizeof(Record)));
    const std::uint8_t* p = nullptr;
    if (!Range(table.offset, std::uint64_t{table.count} * sizeof(Record), &p))
      return Fail(error, std::string(what) + ": table outside the file");
    out->resize(table.count);
    if (table.count) std::memcpy(out->data(), p, std::size_t{table.count} * sizeof(Record));
    return true;
  }

  // Turns a file offset into a pointer into bytes_, valid as long as this block lives. The order
  // of tests matters: each subtraction is known not to wrap by the time it is made. On failure *p
  // is left untouched.
  bool Range(std::uint64_t offset, std::uint64_t size, const std::uint8_t** p) const {
    if (offset < base_ || offset - base_ > bytes_.size() || size > bytes_.size() - (offset - base_)) return false;
    *p = bytes_.data() + (offset - base_);
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t base_;
};

// Borrows the pool, so the block that holds it must stay alive while texts are fetched.
class Strings {
 public:
  Strings(const std::uint8_t* pool, std::uint64_t size) : pool_(pool), size_(size) {}

  bool Get(const StringRef& ref, std::size_t limit, const std::string& what, std::u16string* out,
           std::string* error) const {
    if (ref.offset > size_ || ref.length > size_ - ref.offset) return Fail(error, what + ": text outside the pool");
    if (!DecodeUtf8({pool_ + ref.offset, ref.length}, out)) return Fail(error, what + ": text is not UTF-8");
    // The limit counts UTF-16 units after decoding, not bytes in the pool, so a character outside
    // the basic plane counts as two.
    if (out->size() > limit) return Fail(error, what + ": text longer than " + std::to_string(limit));
    return true;
  }

 private:
  const std::uint8_t* pool_;
  std::uint64_t size_;
};

std::string Nth(const char* what, std::size_t i) { return std::string(what) + " " + std::to_string(i); }

}  // namespace

// Continues from crc, so the checksum of a long run can be built piece by piece: pass 0 first,
// then each result. An empty span returns crc unchanged and never reaches zlib, where a null
// pointer would yield the initial value instead.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib takes lengths as uInt; feed it in pieces that fit.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(n)));
    bytes = bytes.subspan(n);
  }
  return crc;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  struct stat st {};
  // Positioned reads and a meaningful st_size need a regular file, so directories, pipes and
  // devices are refused. The descriptor has no owner yet and must be closed by hand here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(error, path + " is not a regular file");
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

// The caller keeps ownership of the bytes and must hold them for as long as the source is in use.
std::unique_ptr<ByteSource> MemorySource(std::span<const std::uint8_t> bytes) {
  return std::make_unique<BytesSource>(bytes);
}

bool RawReader::Open(std::unique_ptr<ByteSource> source, bool check_body_crc, std::string* error) {
  source_ = std::move(source);
  // ReadTables appends to these vectors, so a second Open would otherwise mix the tables of two
  // files.
  tables_ = RawTables{};
  check_body_crc_ = check_body_crc;
  if (!source_) return Fail(error, "no file");
  return ReadTables(error);
}

// Checks run from the outside in: header, layout of the regions, then the contents of each table.
// Later steps index and subtract without further tests on the strength of the earlier ones, so
// their order must be kept. A failure can leave tables_ partly filled.
bool RawReader::ReadTables(std::string* error) {
  FileHeader& h = tables_.header;
  const std::uint64_t file_size = source_->Size();
  if (file_size < sizeof(FileHeader)) return Fail(error, "file shorter than its header");
  std::uint8_t header_bytes[sizeof(FileHeader)];
  if (!source_->ReadAt(0, header_bytes)) return Fail(error, "cannot read the header");
  std::memcpy(&h, header_bytes, sizeof h);

  if (std::memcmp(h.magic, kMagicTb5, 4) == 0) {
    tables_.format = Format::kTb5;
  } else if (std::memcmp(h.magic, kMagicTb3, 4) == 0) {
    tables_.format = Format::kTb3;
  } else {
    return Fail(error, "not a raw result file");
  }
  if (h.version != kVersion) return Fail(error, "raw result version " + std::to_string(h.version) + " is not read");
  if (h.header_size != sizeof(FileHeader)) return Fail(error, "header size does not match the version");
  {
    // The stored checksum was taken with its own field as zero, so that field is cleared in a copy
    // and h keeps the value to compare with.
    std::uint8_t zeroed[sizeof(FileHeader)];
    std::memcpy(zeroed, header_bytes, sizeof zeroed);
    std::memset(zeroed + offsetof(FileHeader, header_crc), 0, sizeof h.header_crc);
    if (Crc32(0, zeroed) != h.header_crc) return Fail(error, "header checksum does not match");
  }
  // Unknown bits are refused rather than ignored, as they could change the meaning of the rest.
  if (h.reserved0 != 0 || (h.flags & ~kFlagThreadIdsRecorded) != 0) return Fail(error, "unknown header flags");

  const bool tb3 = tables_.format == Format::kTb3;
  const std::uint64_t record = tb3 ? sizeof(Sample3Record) : sizeof(Sample5Record);
  // Besides the limit itself, this bounds the count so that multiplying it by the record size just
  // below cannot overflow 64 bits.
  if (h.sample_count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return Fail(error, "more samples than a database counts");
  // The samples must fill the file exactly from samples_offset to its end; with no samples,
  // samples_offset must equal the file size.
  if (h.samples_offset < sizeof(FileHeader) || h.samples_offset > file_size ||
      h.sample_count * record != file_size - h.samples_offset)
    return Fail(error, "the samples do not end the file (truncated or extended)");

  // The tables are read whole; real ones take kilobytes, so a file that
  // claims more is refused before anything is allocated for it.
  if (h.samples_offset - sizeof(FileHeader) > kMaxTableBytes) return Fail(error, "tables larger than 256 MB");

  // Every table lies between the header and the samples, aligned, and no
  // two overlap.
  struct Region {
    std::uint64_t begin, end;
    const char* what;
  };
  std::vector<Region> regions;
  // Dividing the room left by the record size avoids an overflowing count * size. Empty tables are
  // not recorded, as they occupy nothing and cannot overlap.
  auto region = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t size, const char* what) {
    if (count == 0) return true;
    if (offset % 8 != 0 || offset < sizeof(FileHeader) || offset > h.samples_offset ||
        count > (h.samples_offset - offset) / size)
      return Fail(error, std::string(what) + ": table outside the file");
    regions.push_back({offset, offset + count * size, what});
    return true;
  };
  if (!region(h.processes.offset, h.processes.count, sizeof(ProcessRecord), "processes") ||
      !region(h.threads.offset, h.threads.count, sizeof(ThreadRecord), "threads") ||
      !region(h.modules.offset, h.modules.count, sizeof(ModuleRecord), "modules") ||
      !region(h.sections.offset, h.sections.count, sizeof(SectionRecord), "sections") ||
      !region(h.events.offset, h.events.count, sizeof(EventRecord), "events") ||
      !region(h.processors.offset, h.processors.count, sizeof(ProcessorRecord), "processors") ||
      !region(h.strings_offset, h.strings_size, 1, "strings"))
    return false;
  // Once sorted by start, comparing neighbours is enough: if each region begins at or after the
  // end of the one before, no two further apart can meet. Touching regions are allowed.
  std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < regions.size(); ++i)
    if (regions[i].begin < regions[i - 1].end)
      return Fail(error, std::string(regions[i].what) + " overlaps " + regions[i - 1].what);

  // The tables' block: everything from the header to the samples. Its size
  // is bounded by the file, which the checks above have just measured.
  std::vector<std::uint8_t> bytes(h.samples_offset - sizeof(FileHeader));
  if (!source_->ReadAt(sizeof(FileHeader), bytes)) return Fail(error, "cannot read the tables");
  // Taken before bytes is moved away. ForEachSample carries this value on over the samples, so the
  // body checksum covers everything after the header.
  crc_ = Crc32(0, bytes);
  TableBlock block(std::move(bytes), sizeof(FileHeader));

  const std::uint8_t* pool = nullptr;
  // An empty pool is accepted whatever its offset; pool may then stay null, and Strings lets
  // through only zero-length texts at offset 0.
  if (!block.Range(h.strings_offset, h.strings_size, &pool) && h.strings_size != 0)
    return Fail(error, "strings: outside the file");
  Strings strings(pool, h.strings_size);

  std::vector<ProcessRecord> processes;
  std::vector<ThreadRecord> threads;
  std::vector<ModuleRecord> modules;
  std::vector<SectionRecord> sections;
  std::vector<EventRecord> events;
  if (!block.Records(h.processes, "processes", &processes, error) ||
      !block.Records(h.threads, "threads", &threads, error) || !block.Records(h.modules, "modules", &modules, error) ||
      !block.Records(h.sections, "sections", &sections, error) || !block.Records(h.events, "events", &events, error) ||
      !block.Records(h.processors, "processors", &tables_.processors, error))
    return false;

  if (!strings.Get(h.host_name, kShortLimit, "host name", &tables_.host_name, error) ||
      !strings.Get(h.comment, kNoLimit, "comment", &tables_.comment, error) ||
      !strings.Get(h.platform_description, kShortLimit, "platform", &tables_.platform_description, error) ||
      !strings.Get(h.ip_address, kShortLimit, "address", &tables_.ip_address, error))
    return false;

  // Entries keep their file order because threads, sections and samples refer to other tables by
  // position.
  for (std::size_t i = 0; i < processes.size(); ++i) {
    Process p{processes[i].pid, processes[i].pid_instance, {}, {}};
    if (!strings.Get(processes[i].path, kNameLimit, Nth("process", i), &p.path, error) ||
        !strings.Get(processes[i].name, kNameLimit, Nth("process", i), &p.name, error))
      return false;
    tables_.processes.push_back(std::move(p));
  }
  for (std::size_t i = 0; i < threads.size(); ++i) {
    const ThreadRecord& t = threads[i];
    if (t.process >= processes.size()) return Fail(error, Nth("thread", i) + ": no such process");
    if (t.reserved != 0) return Fail(error, Nth("thread", i) + ": reserved field set");
    tables_.threads.push_back({t.process, t.tid, t.tid_instance});
  }
  for (std::size_t i = 0; i < modules.size(); ++i) {
    Module m;
    if (!strings.Get(modules[i].path, kNameLimit, Nth("module", i), &m.path, error) ||
        !strings.Get(modules[i].name, kNameLimit, Nth("module", i), &m.name, error))
      return false;
    tables_.modules.push_back(std::move(m));
  }
  // Exclusive upper bound for a section's end. In the 32-bit format a section loaded at 0xFFFFF000
  // may have size 0x1000, ending exactly at 2^32, but not 0x1001.
  const std::uint64_t address_end = tb3 ? (std::uint64_t{1} << 32) : std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionRecord& s = sections[i];
    if (s.process >= processes.size()) return Fail(error, Nth("section", i) + ": no such process");
    if (s.module >= modules.size()) return Fail(error, Nth("section", i) + ": no such module");
    if (s.size == 0 || s.load_address > address_end - s.size)
      return Fail(error, Nth("section", i) + ": spans past the address space");
    if (s.code_mode > kCodeMode64 || (tb3 && s.code_mode == kCodeMode64))
      return Fail(error, Nth("section", i) + ": unknown code mode");
    if (s.reserved0 != 0 || s.reserved1 != 0) return Fail(error, Nth("section", i) + ": reserved field set");
    // The highest index allowed is 65535, the largest a 16-bit section number can hold, so 65536
    // sections still pass.
    if (tb3 && i > std::numeric_limits<std::uint16_t>::max())
      return Fail(error, "more sections than a 32-bit result names");
    Section out{s.load_address, s.process, s.module, s.size, s.rva, s.number, s.code_mode, {}};
    if (!strings.Get(s.name, kShortLimit, Nth("section", i), &out.name, error)) return false;
    tables_.sections.push_back(std::move(out));
  }
  if (events.size() > 256) return Fail(error, "more than 256 events");
  for (std::size_t i = 0; i < events.size(); ++i) {
    Event e{events[i].sample_rate, events[i].help_id, {}, {}};
    if (!strings.Get(events[i].name, kNameLimit, Nth("event", i), &e.name, error) ||
        !strings.Get(events[i].help_file, kShortLimit, Nth("event", i), &e.help_file, error))
      return false;
    tables_.events.push_back(std::move(e));
  }
  if (tables_.processors.empty() || tables_.processors.size() > 256)
    return Fail(error, "processor count outside 1 to 256");
  if (tb3 && tables_.processors.size() != 1) return Fail(error, "a 32-bit result has one processor");
  return true;
}

// Reads and checks samples from the first, whatever range is asked for, and hands the sink those
// in [first, last). It relies on the tables, header and crc_ set up by ReadTables. The sink
// receives samples before later blocks and the body checksum have been checked, so its results are
// final only when this returns true.
bool RawReader::ForEachSample(std::uint64_t first, std::uint64_t last, const Sink& sink, std::string* error) {
  if (!source_) return Fail(error, "no file");
  const FileHeader& h = tables_.header;
  const bool tb3 = tables_.format == Format::kTb3;
  const std::size_t record = tb3 ? sizeof(Sample3Record) : sizeof(Sample5Record);
  // Clamps the range instead of failing. Of 100 samples, 90 to 500 becomes 90 to 100, and 200 to
  // 150 becomes the empty 100 to 100, which checks the file without calling the sink.
  last = std::min<std::uint64_t>(last, h.sample_count);
  first = std::min(first, last);

  std::vector<std::uint8_t> bytes(kBlock * record);
  std::vector<Sample> block;
  block.reserve(kBlock);
  std::uint32_t crc = crc_;
  bool wanted = true;  // the sink still takes samples
  for (std::uint64_t at = 0; at < h.sample_count;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, h.sample_count - at));
    std::span<std::uint8_t> chunk(bytes.data(), n * record);
    if (!source_->ReadAt(h.samples_offset + at * record, chunk)) return Fail(error, "cannot read the samples");
    if (check_body_crc_) crc = Crc32(crc, chunk);
    block.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = chunk.data() + i * record;
      Sample s{};
      if (tb3) {
        const auto r = Load<Sample3Record>(p);
        s = {r.address, r.thread, r.section, r.event, 0, r.privilege, 0};
        // This format stores no code mode per sample, so the section supplies it. The index has
        // not been checked yet at this point, hence the guard; a bad one is reported below.
        if (s.section < tables_.sections.size()) s.code_mode = tables_.sections[s.section].code_mode;
      } else {
        const auto r = Load<Sample5Record>(p);
        if (r.reserved != 0) return Fail(error, Nth("sample", at + i) + ": reserved field set");
        s = {r.address, r.thread, r.section, r.event, r.processor, r.privilege, r.code_mode};
      }
      // The thread and section indexes must be proven before the lines below use them to look up
      // tables.
      if (s.thread >= tables_.threads.size()) return Fail(error, Nth("sample", at + i) + ": no such thread");
      if (s.section >= tables_.sections.size()) return Fail(error, Nth("sample", at + i) + ": no such section");
      const Section& sec = tables_.sections[s.section];
      if (sec.process != tables_.threads[s.thread].process)
        return Fail(error, Nth("sample", at + i) + ": section of another process");
      // The first test keeps the subtraction from wrapping. For a section at 0x1000 of size 0x200,
      // 0x11FF is the last address accepted.
      if (s.address < sec.load_address || s.address - sec.load_address >= sec.size)
        return Fail(error, Nth("sample", at + i) + ": address outside its section");
      if (s.event >= tables_.events.size()) return Fail(error, Nth("sample", at + i) + ": no such event");
      if (s.processor >= tables_.processors.size()) return Fail(error, Nth("sample", at + i) + ": no such processor");
      if (s.privilege > kMaxPrivilegeLevel) return Fail(error, Nth("sample", at + i) + ": unknown privilege level");
      if (s.code_mode > kCodeMode64) return Fail(error, Nth("sample", at + i) + ": unknown code mode");
      // Samples outside the range have still passed every check above; they are just not kept.
      if (at + i >= first && at + i < last) block.push_back(s);
    }
    if (wanted && !block.empty()) {
      // Position in the file of the block's first sample. If the range starts inside this block
      // that is first, otherwise it is at.
      const std::uint64_t ordinal = std::max(at, first);
      // The same vector is cleared and refilled for the next block, so a sink that needs the
      // samples later must copy them.
      if (!sink(block, ordinal)) wanted = false;
    }
    at += n;
    // A stop asked for by the sink returns false with an empty message, which tells it apart from
    // the failures here, whose messages have text. The remaining samples and the body checksum go
    // unchecked.
    if (!wanted) return Fail(error, "");
  }
  // Meaningful only after a full pass, since crc must have taken in every sample byte in file
  // order.
  if (check_body_crc_ && crc != h.body_crc) return Fail(error, "body checksum does not match (damaged file)");
  return true;
}

}  // namespace velmora::raw
