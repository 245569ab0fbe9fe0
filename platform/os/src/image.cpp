// The check of a library image before the dynamic loader maps it (see
// os/module.h). The loader maps each segment's file range as it is and reads
// the mapping; a range past the end of a cut file faults (SIGBUS) inside the
// loader, so such a file must never reach it. Cost: one open, one fstat and
// one read of the header and program header table.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handles.h"
#include "os/error.h"
#include "os/module.h"

namespace pelorin::os {
namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);

// At most this many program headers are read (real libraries have about ten).
constexpr std::size_t kMaxProgramHeaders = 4096;

// The ELF header of this library as mapped: its class, byte order and machine
// are the running process's.
const Ehdr& OwnHeader() {
  static const Ehdr* header = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&CheckLibraryImage), &info);
    return static_cast<const Ehdr*>(info.dli_fbase);
  }();
  return *header;
}

bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<std::size_t>(n), offset += n;
  }
  return true;
}

DWORD Bad(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return ERROR_BAD_EXE_FORMAT;
}

DWORD CheckFile(const std::string& path, std::string* reason) {
  // Non-blocking, so a named pipe answers at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (reason) *reason = std::strerror(err);
    return err == ENOENT || err == ENOTDIR ? ERROR_MOD_NOT_FOUND : ErrorFromErrno(err);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Bad(reason, "not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  Ehdr h{};
  if (size < sizeof h || !ReadAt(fd, &h, sizeof h, 0) || std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
    return Bad(reason, "not an ELF file");
  const Ehdr& own = OwnHeader();
  if (h.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || h.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
      h.e_machine != own.e_machine)
    return Bad(reason, "built for another machine or word size");
  if (h.e_type != ET_DYN) return Bad(reason, "not a shared library");
  if (h.e_phentsize != sizeof(Phdr) || h.e_phnum == 0 || h.e_phnum > kMaxProgramHeaders || h.e_phoff > size ||
      uint64_t{h.e_phnum} * sizeof(Phdr) > size - h.e_phoff)
    return Bad(reason, "program header table outside the file");
  std::vector<Phdr> headers(h.e_phnum);
  if (!ReadAt(fd, headers.data(), headers.size() * sizeof(Phdr), static_cast<off_t>(h.e_phoff)))
    return Bad(reason, "program header table unreadable");
  bool loads = false;
  for (const Phdr& p : headers) {
    if (p.p_offset > size || p.p_filesz > size - p.p_offset)
      return Bad(reason, "a segment lies past the end of the file (cut or damaged)");
    if (p.p_type == PT_LOAD) {
      if (p.p_filesz > p.p_memsz) return Bad(reason, "a loadable segment holds more than it maps");
      loads = true;
    }
  }
  if (!loads) return Bad(reason, "no loadable segment");
  return ERROR_SUCCESS;
}

// The file the loader would take for a bare name: the first match in the
// folders it searches for this library's calls (LD_LIBRARY_PATH, run paths,
// the system folders); "" when none holds it (the loader's cache then decides).
std::string SearchedFile(const std::string& name) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&CheckLibraryImage), &info) || !info.dli_fname) return {};
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (!self) return {};
  std::string found;
  Dl_serinfo sizes{};
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &sizes) == 0 && sizes.dls_size >= sizeof(Dl_serinfo)) {
    std::vector<std::max_align_t> storage(sizes.dls_size / sizeof(std::max_align_t) + 1);
    auto* list = reinterpret_cast<Dl_serinfo*>(storage.data());
    *list = sizes;
    if (dlinfo(self, RTLD_DI_SERINFO, list) == 0) {
      for (unsigned i = 0; i < list->dls_cnt && found.empty(); ++i) {
        const std::string candidate = std::string(list->dls_serpath[i].dls_name) + "/" + name;
        if (access(candidate.c_str(), F_OK) == 0) found = candidate;
      }
    }
  }
  dlclose(self);
  return found;
}

}  // namespace

DWORD CheckLibraryImage(const std::string& name, std::string* reason) {
  if (reason) reason->clear();
  if (name.empty()) return Bad(reason, "no file name");
  if (name.find('/') != std::string::npos) return CheckFile(name, reason);
  if (void* loaded = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(loaded);  // mapped already: nothing of the file is read again
    return ERROR_SUCCESS;
  }
  const std::string path = SearchedFile(name);
  return path.empty() ? ERROR_SUCCESS : CheckFile(path, reason);
}

}  // namespace pelorin::os
