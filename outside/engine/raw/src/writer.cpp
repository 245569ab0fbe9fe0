// The raw result writer.
#include "velmora/raw/writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace velmora::raw {
namespace {

// Writes a raw result file back to front. Begin lays out the tables and their shared string pool
// in memory and puts them after a gap the size of the header, Add appends sample records behind
// them, and Finish fills the gap with the header once the sample count and checksums are known.
// The samples pass through one buffer, which Flush adds to the running checksum and writes at the
// running offset. A writer destroyed before Finish completes deletes its file.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

template <typename T>
void Append(std::vector<std::uint8_t>* out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

// Pads with zeros up to the next multiple of 8, counted from the start of the body: 13 bytes
// become 16, and 16 stay 16.
void Align8(std::vector<std::uint8_t>* out) {
  while (out->size() % 8) out->push_back(0);
}

class Pool {
 public:
  // The reference is taken before the bytes go in, so its offset is the old end of the pool.
  // Lengths count UTF-8 bytes, not UTF-16 units, and equal texts are stored again rather than
  // shared.
  StringRef Add(std::u16string_view text) {
    std::string utf8 = Utf16ToUtf8(text);
    StringRef ref{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(utf8.size())};
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
    return ref;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Loops because pwrite may take fewer bytes than asked or be interrupted. The explicit offset
// leaves the file position alone, which lets Finish write the header at 0 after the body.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t offset) {
  while (n) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= static_cast<std::size_t>(w), offset += static_cast<std::uint64_t>(w);
  }
  return true;
}

}  // namespace

// An open descriptor here means Finish did not get through, so the partial file goes.
RawWriter::~RawWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

bool RawWriter::Begin(const std::string& path, const RawTables& tables, std::string* error) {
  if (fd_ >= 0) return Fail(error, "writer already started");
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail(error, "cannot create " + path + ": " + std::strerror(errno));
  path_ = path;
  format_ = tables.format;

  FileHeader& h = header_;
  h = FileHeader{};
  std::memcpy(h.magic, format_ == Format::kTb3 ? kMagicTb3 : kMagicTb5, 4);
  h.version = kVersion;
  h.header_size = sizeof(FileHeader);
  h.flags = tables.header.flags;
  h.start_time = tables.header.start_time;
  h.duration_ms = tables.header.duration_ms;
  h.cpu_architecture = tables.header.cpu_architecture;
  h.memory_mb = tables.header.memory_mb;
  h.platform = tables.header.platform;

  Pool pool;
  h.host_name = pool.Add(tables.host_name);
  h.comment = pool.Add(tables.comment);
  h.platform_description = pool.Add(tables.platform_description);
  h.ip_address = pool.Add(tables.ip_address);

  std::vector<std::uint8_t> body;
  // Must run just before the rows of its table are appended: the body's size after padding becomes
  // the table's offset in the file.
  auto table = [&](TableRef* ref, std::size_t count, std::uint32_t size) {
    Align8(&body);
    *ref = {sizeof(FileHeader) + body.size(), static_cast<std::uint32_t>(count), size};
  };
  table(&h.processes, tables.processes.size(), sizeof(ProcessRecord));
  for (const Process& p : tables.processes)
    Append(&body, ProcessRecord{p.pid, p.pid_instance, pool.Add(p.path), pool.Add(p.name)});
  table(&h.threads, tables.threads.size(), sizeof(ThreadRecord));
  for (const Thread& t : tables.threads) Append(&body, ThreadRecord{t.process, t.tid, t.tid_instance, 0});
  table(&h.modules, tables.modules.size(), sizeof(ModuleRecord));
  for (const Module& m : tables.modules) Append(&body, ModuleRecord{pool.Add(m.path), pool.Add(m.name)});
  table(&h.sections, tables.sections.size(), sizeof(SectionRecord));
  for (const Section& s : tables.sections)
    Append(&body, SectionRecord{s.load_address, s.process, s.module, s.size, s.rva, s.number, s.code_mode, 0, 0,
                                pool.Add(s.name)});
  table(&h.events, tables.events.size(), sizeof(EventRecord));
  for (const Event& e : tables.events)
    Append(&body, EventRecord{e.sample_rate, e.help_id, pool.Add(e.name), pool.Add(e.help_file)});
  table(&h.processors, tables.processors.size(), sizeof(ProcessorRecord));
  for (const ProcessorRecord& p : tables.processors) Append(&body, p);
  Align8(&body);
  // The pool can be placed only now, because appending the rows above is what fills it.
  h.strings_offset = sizeof(FileHeader) + body.size();
  h.strings_size = pool.bytes().size();
  body.insert(body.end(), pool.bytes().begin(), pool.bytes().end());
  Align8(&body);
  h.samples_offset = sizeof(FileHeader) + body.size();

  // The body checksum starts behind the header, since the header is not yet known.
  crc_ = 0;
  offset_ = sizeof(FileHeader);
  buffer_ = std::move(body);
  return Flush(error);
}

bool RawWriter::Flush(std::string* error) {
  if (buffer_.empty()) return true;
  crc_ = Crc32(crc_, buffer_);
  if (!WriteAll(fd_, buffer_.data(), buffer_.size(), offset_))
    return Fail(error, "cannot write " + path_ + ": " + std::strerror(errno));
  offset_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool RawWriter::Add(std::span<const Sample> samples, std::string* error) {
  if (fd_ < 0) return Fail(error, "writer not started");
  for (const Sample& s : samples) {
    // This format keeps 32 bits of the address and 16 of the section index, and neither processor
    // nor code mode, so its samples must fit those widths.
    if (format_ == Format::kTb3) {
      Append(&buffer_, Sample3Record{static_cast<std::uint32_t>(s.address), s.thread,
                                     static_cast<std::uint16_t>(s.section), s.event, s.privilege});
    } else {
      Append(&buffer_,
             Sample5Record{s.address, s.thread, s.section, s.event, s.processor, s.privilege, s.code_mode, 0});
    }
    // Writing out at 1 MiB bounds the memory used; what remains goes out in Finish.
    if (buffer_.size() >= (1u << 20) && !Flush(error)) return false;
  }
  header_.sample_count += samples.size();
  return true;
}

bool RawWriter::Finish(std::string* error) {
  if (fd_ < 0) return Fail(error, "writer not started");
  if (!Flush(error)) return false;
  header_.body_crc = crc_;
  // The field lies inside the bytes being summed, so it counts as zero; RewriteChecksums does the
  // same.
  header_.header_crc = 0;
  header_.header_crc = Crc32(0, {reinterpret_cast<const std::uint8_t*>(&header_), sizeof header_});
  bool ok = WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(&header_), sizeof header_, 0);
  // The close comes first in the expression so that it runs even after a failed write, and its own
  // failure counts too.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) {
    ::unlink(path_.c_str());
    return Fail(error, "cannot write " + path_);
  }
  return true;
}

// Recomputes both checksums of a file held in memory, the body's first because the header's sum
// covers it. Input shorter than a header is left as it is.
void RewriteChecksums(std::span<std::uint8_t> file) {
  if (file.size() < sizeof(FileHeader)) return;
  FileHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  h.body_crc = Crc32(0, file.subspan(sizeof(FileHeader)));
  h.header_crc = 0;
  h.header_crc = Crc32(0, {reinterpret_cast<const std::uint8_t*>(&h), sizeof h});
  std::memcpy(file.data(), &h, sizeof h);
}

}  // namespace velmora::raw
