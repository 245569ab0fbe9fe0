// Kernel-layer tests: errors and messages, memory blocks, clipboard formats
// across modules, modules, debugger output, critical sections and mutexes
// (also between processes), files, attributes, the temporary files of ended
// writers, path splitting, system facts.
#include <elf.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "os/file_store.h"
#include "os/kernel.h"

namespace {

namespace fs = std::filesystem;

// Exercises the Win32-style calls from the caller's side: each group makes a call, then checks the
// answer, the last error and what is left on disk or in other threads and processes. Tests that
// touch files work in a TempDir, which removes its folder when it goes out of scope. Names for
// shared mutexes come from UniqueName, and Holder keeps a mutex in a second process. The debug
// sink and the global object folder are process-wide, so tests that replace them put the old
// setting back at their end. The last error must be read straight after the call it belongs to, as
// a later call may replace it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a string literal.
    char pattern[] = "/tmp/pelorin-os-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---- errors ----------------------------------------------------------------

TEST(Errors, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the 0 expected below can only have come from the new thread, whose last
  // error is still untouched.
  DWORD seen = 1;
  std::thread([&] {
    seen = GetLastError();
    // Sets a different code in the second thread; if the value were shared, the main thread would
    // read ERROR_MORE_DATA after the join instead of its own ERROR_ACCESS_DENIED.
    SetLastError(ERROR_MORE_DATA);
  }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Errors, FormatMessageGivesSystemTexts) {
  // The flags column holds only what a row adds to the common flags. The third row asks for the
  // width mask, which drops the line end that the other two rows carry.
  struct Case {
    DWORD code;
    DWORD flags;
  } const cases[] = {{ERROR_FILE_NOT_FOUND, 0}, {ERROR_BADDB, 0}, {ERROR_MORE_DATA, FORMAT_MESSAGE_MAX_WIDTH_MASK}};
  for (const auto& c : cases) {
    char buf[300];
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | c.flags, nullptr, c.code, 0,
                            buf, sizeof buf, nullptr);
    std::string expected(pelorin::os::ErrorText(c.code));
    // ErrorText gives an empty view for an unknown code, so without this stop a code missing from
    // the table could compare two empty texts.
    ASSERT_FALSE(expected.empty());
    if (!(c.flags & FORMAT_MESSAGE_MAX_WIDTH_MASK)) expected += "\r\n";
    EXPECT_EQ(std::string(buf, n), expected);
  }
  EXPECT_EQ(pelorin::os::ErrorName(ERROR_KEY_DELETED), "ERROR_KEY_DELETED");
  // The literal number pins the constant's value; the line above would still pass if the constant
  // and the table were changed together.
  EXPECT_EQ(pelorin::os::ErrorName(1018), "ERROR_KEY_DELETED");

  // Eight bytes are too few for the file-not-found text. The unknown code and the short buffer
  // both answer 0, and only the last error tells them apart.
  char buf[8];
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 999999, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  LPSTR allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast. The call stores a new block there, which the caller has to give back with
  // LocalFree.
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED, 0,
                          reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::string(allocated, n), std::string(pelorin::os::ErrorText(ERROR_ACCESS_DENIED)) + "\r\n");
  LocalFree(allocated);
}

TEST(Errors, TheListIsInValueOrderWithoutDuplicates) {
  std::vector<DWORD> codes;
// The list is expanded a second time with a macro that keeps only the values, in the order they
// are written. The strict comparison below then catches a wrong order and a repeated value alike;
// a repeat would matter because the lookup stops at the first match and would never reach the
// second entry.
#define OS_ERROR(name, value, text) codes.push_back(value);
#include "os/winerror.def"
#undef OS_ERROR
  for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_LT(codes[i - 1], codes[i]);
}

// ---- memory blocks -----------------------------------------------------------

TEST(GlobalMemory, MoveableBlocksLockUnlockAndFree) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // the handle is not the address
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  // Eight bytes are the seven letters and the terminator, so the block can be read back as a
  // string after it has grown.
  std::memcpy(p, "payload", 8);
  // A second lock gives the same address and raises the count to 2, so two unlocks are needed.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  // The count goes from 2 to 1 and the answer is TRUE, as the block is still locked. The next
  // unlock reaches 0 and answers FALSE with ERROR_SUCCESS; one more also answers FALSE, but with
  // ERROR_NOT_LOCKED. A caller has to read the last error to tell the end of the locks from a
  // mistake.
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // Growing from 100 to 4000 bytes keeps the handle and the old contents, and the added bytes are
  // zero. The address may change, so the block is locked again and the old pointer p is not used
  // any more.
  HGLOBAL same = GlobalReAlloc(h, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  EXPECT_EQ(same, h);
  EXPECT_EQ(GlobalSize(h), 4000u);
  auto* q = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(q, "payload");
  EXPECT_EQ(q[3999], 0);
  GlobalUnlock(h);

  EXPECT_EQ(GlobalFree(h), nullptr);
  // A freed handle is refused everywhere.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(h), 0u);
  // GlobalFree answers null on success and hands the handle back on failure, so getting h here
  // means that the second free was refused.
  EXPECT_EQ(GlobalFree(h), h);
  HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 1);
  // A new block must not get the number just freed, or a stale handle would quietly reach somebody
  // else's memory.
  EXPECT_NE(next, h);
  GlobalFree(next);
}

TEST(GlobalMemory, FixedBlockHandleIsItsAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 16);
  ASSERT_NE(h, nullptr);
  // A fixed block needs no translation: locking it gives back the handle itself, which can be used
  // as a pointer directly, as the next line does.
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(static_cast<char*>(h)[15], 0);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalFree(h), nullptr);
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_EQ(GlobalSize(empty), 0u);
  // A block of size 0 still has a valid handle and locks to a non-null address, so callers can't
  // take null to mean empty.
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalFree(empty);
}

// ---- clipboard formats -------------------------------------------------------

using RegisterFn = UINT (*)(const char*);
using PathFn = const char* (*)();

std::string ProgramFolder() {
  char exe[1024];
  DWORD n = GetModuleFileName(nullptr, exe, sizeof exe);
  // The string is built from the returned length n, so it holds just the characters of the path.
  return fs::path(std::string(exe, n)).parent_path().string();
}

// The test library sits beside the test program; a bare name is looked for
// in $PELORIN_BIN.
HMODULE LoadTestModule() {
  // The last argument overwrites a value already in the environment, so the search goes to this
  // build's folder whatever the caller had set. The variable stays set for the tests that follow.
  setenv("PELORIN_BIN", ProgramFolder().c_str(), 1);
  return LoadLibrary("os_test_module.dll");
}

TEST(ClipboardFormats, SameNameSameWordInEveryModule) {
  UINT a = RegisterClipboardFormat("PrSamCFFormat");
  // The same name in another case has to give the same number, since formats are matched without
  // regard to case.
  UINT b = RegisterClipboardFormat("prsamcfformat");
  UINT c = RegisterClipboardFormat("Another Format");
  // Registered formats lie between 0xC000 and 0xFFFF, apart from the predefined ones such as
  // CF_TEXT.
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);

  HMODULE module = LoadTestModule();
  ASSERT_NE(module, nullptr);
  auto reg = reinterpret_cast<RegisterFn>(GetProcAddress(module, "TestModuleRegisterFormat"));
  ASSERT_NE(reg, nullptr);
  // The module registers through its own code, so an equal number shows that program and library
  // share one table. The next two lines try the other direction, with the module registering
  // first.
  EXPECT_EQ(reg("PRSAMCFFORMAT"), a);
  UINT d = reg("Made In The Module");
  EXPECT_EQ(RegisterClipboardFormat("made in the module"), d);
  FreeLibrary(module);

  char name[64];
  EXPECT_EQ(GetClipboardFormatName(a, name, sizeof name), 13);
  EXPECT_STREQ(name, "PrSamCFFormat");  // the first spelling
  // Room for 6 characters includes the terminator, so 5 are copied: "PrSam". The answer is the
  // number copied, not the full length of 13.
  EXPECT_EQ(GetClipboardFormatName(a, name, 6), 5);
  EXPECT_STREQ(name, "PrSam");
  // A predefined format has no registered name and answers 0, and so does a number in the right
  // range that nobody has registered.
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatName(0xFFFF, name, sizeof name), 0);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- modules ---------------------------------------------------------------

TEST(Modules, LoadFindAndNameALibrary) {
  HMODULE module = LoadTestModule();
  ASSERT_NE(module, nullptr);
  // The ".dll" name asked for stands for the "lib….so" file of the build. The path is made
  // canonical because the answers below are compared with it as plain text.
  std::string expected = fs::canonical(fs::path(ProgramFolder()) / "libos_test_module.so").string();
  // The same library by its full ".dll" path is the same module.
  HMODULE by_path = LoadLibrary((ProgramFolder() + "/os_test_module.dll").c_str());
  EXPECT_EQ(by_path, module);
  // Gives back only the second load. The first one still counts, so module stays usable for the
  // checks that follow.
  FreeLibrary(by_path);

  char path[512];
  DWORD n = GetModuleFileName(module, path, sizeof path);
  EXPECT_EQ(std::string(path, n), expected);
  // The library reports its path from inside itself, and that has to agree with what the program
  // is told from outside.
  auto own = reinterpret_cast<PathFn>(GetProcAddress(module, "TestModuleOwnPath"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::string(own()), expected);

  HMODULE from_address = nullptr;
  // The unchanged-refcount flag means that this handle adds no reference, so there is no
  // FreeLibrary for from_address.
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(own), &from_address));
  EXPECT_EQ(from_address, module);
  EXPECT_EQ(GetModuleHandle("os_test_module.dll"), module);

  // A cut name: nSize - 1 characters, answer nSize.
  char small[8];
  EXPECT_EQ(GetModuleFileName(module, small, sizeof small), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), expected.substr(0, 7));

  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));

  // A null module stands for the program itself, compared here with the file that /proc/self/exe
  // points to.
  n = GetModuleFileName(nullptr, path, sizeof path);
  EXPECT_EQ(std::string(path, n), fs::canonical("/proc/self/exe").string());
}

TEST(Modules, MissingLibraryFailsWithTheLoadersReason) {
  std::string captured;
  // The sink holds a reference to captured, so the previous sink must be back in place before that
  // string goes out of scope.
  auto previous = pelorin::os::SetDebugSink([&](std::string_view text) { captured += text; });
  EXPECT_EQ(LoadLibrary("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandle("NoSuchLibrary.dll"), nullptr);
  pelorin::os::SetDebugSink(previous);
  // The error code says only that the module was not found; the text sent to the debug sink has to
  // name the library.
  EXPECT_NE(captured.find("NoSuchLibrary"), std::string::npos);
}

// Files that are not a library this process can map fail with the bad-image
// error before the loader sees them: a library cut short (the loader would
// fault on its segments past the end), one of the other word size, a text, a
// folder and a named pipe (the loader would wait for a writer for ever).
TEST(Modules, DamagedLibrariesFailAsBadImages) {
  TempDir dir;
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // Cuts of this layer's own library fall inside its loadable segments; the
  // small test library is the one that loads whole.
  const std::string big = read(pelorin::os::ModulePathFromAddress(reinterpret_cast<const void*>(&LoadLibrary)));
  const std::string good = read(ProgramFolder() + "/libos_test_module.so");
  // The longest cut is 20000 bytes. A library no longer than that would be written whole and the
  // case would prove nothing, so the test stops here instead.
  ASSERT_GT(big.size(), 20000u);
  ASSERT_FALSE(good.empty());
  auto write = [&](const std::string& name, const std::string& bytes) {
    const fs::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  };
  std::vector<std::string> files;
  for (std::size_t cut : {1000u, 8000u, 20000u})
    files.push_back(write("cut" + std::to_string(cut) + ".so", big.substr(0, cut)));
  std::string other = good;
  // Changes one byte of the ELF header, the one that tells 32-bit from 64-bit files. Everything
  // else is still the good library, so only the word size can be the reason for the refusal.
  other[EI_CLASS] = ELFCLASS32;
  files.push_back(write("other.so", other));
  files.push_back(write("text.so", "not a library\n"));
  fs::create_directory(dir.path() / "folder.so");
  files.push_back((dir.path() / "folder.so").string());
  // No process ever opens the pipe for writing, so a plain blocking open for reading would hang
  // the test.
  ASSERT_EQ(mkfifo((dir.path() / "pipe.so").c_str(), 0600), 0);
  files.push_back((dir.path() / "pipe.so").string());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string captured;
    auto previous = pelorin::os::SetDebugSink([&](std::string_view text) { captured += text; });
    EXPECT_EQ(LoadLibrary(file.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    pelorin::os::SetDebugSink(previous);
    // The debug text must hold the full path, so that a user can tell which file was refused.
    EXPECT_NE(captured.find(file), std::string::npos) << captured;
  }
  // A damaged file under the name as given is not passed over for the
  // build's spelling of the same library beside it.
  write("twin.dll", big.substr(0, 8000));
  write("libtwin.so", good);
  EXPECT_EQ(LoadLibrary((dir.path() / "twin.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  // The whole library passes the same check and loads.
  HMODULE whole = LoadLibrary(write("whole.so", good).c_str());
  // The control case: the same good bytes under a new name must load, which shows that the check
  // does not simply refuse every copy in this folder.
  EXPECT_NE(whole, nullptr);
  if (whole) FreeLibrary(whole);
}

TEST(Debug, OutputGoesToTheSink) {
  std::string captured;
  auto previous = pelorin::os::SetDebugSink([&](std::string_view text) { captured += text; });
  OutputDebugString("\nGetLastError()== x\n");
  // Null adds nothing, and no line end is put between calls: the two texts arrive joined exactly
  // as they were passed.
  OutputDebugString(nullptr);
  OutputDebugString("In Function: y");
  pelorin::os::SetDebugSink(previous);
  EXPECT_EQ(captured, "\nGetLastError()== x\nIn Function: y");
}

// ---- synchronisation ---------------------------------------------------------

TEST(Sync, CriticalSectionIsRecursiveAndExcludes) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 1000));
  // A plain long on purpose: only the section protects it, so a failing lock would show as lost
  // updates. Four threads adding 2000 each make 8000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&cs);
        // The second entry by the same thread must not block. Each entry needs a leave of its own
        // before another thread can get in.
        EnterCriticalSection(&cs);
        long v = counter;
        counter = v + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  DeleteCriticalSection(&cs);
}

std::string UniqueName(const char* stem) {
  // Named mutexes are visible to other processes, so the process id keeps parallel runs apart and
  // the tick count separates runs that get the same id.
  return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(GetTickCount64());
}

TEST(Sync, MutexOwnershipRules) {
  // The name holds a colon and backslashes, as a Windows path used as a mutex name would; it still
  // has to give a usable mutex.
  HANDLE m = CreateMutex(nullptr, FALSE, UniqueName("D:\\dumps\\rules").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner waits again
  // 99 is neither WAIT_OBJECT_0 nor WAIT_TIMEOUT, so a value that the thread failed to write would
  // be noticed.
  DWORD other = 99;
  // The try has to come from another thread, because the owner's own wait would succeed again. A
  // time-out of 0 asks once and does not block.
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  // Two waits succeeded, so two releases are due: after the first the mutex is still held, and
  // only after the second can another thread take it.
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread([&] {
    other = WaitForSingleObject(m, 0);
    // Ownership belongs to a thread, so the thread that got the mutex has to release it itself
    // before it ends.
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(m));
  // A closed handle is refused by a second close and by a wait, which answers WAIT_FAILED and not
  // a time-out.
  EXPECT_FALSE(CloseHandle(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Sync, NamedMutexIsSharedByName) {
  std::string name = UniqueName("shared");
  HANDLE a = CreateMutex(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Asking for ownership of a mutex that already exists adds no hold: the single release further
  // down is enough to let another thread in. The last error is what tells a caller that the mutex
  // was already there.
  HANDLE b = CreateMutex(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenMutex(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(c, nullptr);
  DWORD other = 99;
  std::thread([&] { other = WaitForSingleObject(c, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(b));  // one mutex: any handle releases it
  std::thread([&] {
    other = WaitForSingleObject(c, 0);
    ReleaseMutex(c);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  for (HANDLE h : {a, b, c}) CloseHandle(h);
  // Opening never creates: an unknown name gives null and ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, UniqueName("never").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Sync, NamedMutexSerialisesProcesses) {
  TempDir dir;
  std::string counter = (dir.path() / "counter").string();
  // The count lives in a file because the forked processes do not share memory. Each round reads
  // it, adds one and writes it back, so two processes inside the lock together would lose an
  // increment.
  std::ofstream(counter) << 0;
  std::string name = UniqueName("C:_runs_counter");
  constexpr int kRounds = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < 3; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      // Each child makes its own handle after the fork, so the processes meet only through the
      // name.
      HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
      for (int i = 0; i < kRounds; ++i) {
        if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) _exit(2);
        long v = 0;
        // Both streams are temporaries that close at the end of their statement, so the new number
        // is in the file before the mutex is released.
        std::ifstream(counter) >> v;
        std::ofstream(counter, std::ios::trunc) << v + 1;
        ReleaseMutex(m);
      }
      CloseHandle(m);
      // _exit leaves without running destructors, so a child neither removes the shared TempDir
      // nor goes on with the remaining tests.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  long total = 0;
  std::ifstream(counter) >> total;
  // Three children with 200 rounds each make 600; a smaller total means that updates were lost.
  EXPECT_EQ(total, 3 * kRounds);
}

// A child process that owns the named mutex from construction until End.
class Holder {
 public:
  // Two pipes carry the handshake: the child writes one byte after CreateMutex has returned, then
  // blocks in read until End writes to it. The parent waits for the first byte, so no sleep is
  // needed. If a pipe can't be made, holding_ stays false.
  explicit Holder(const std::string& name) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      HANDLE m = CreateMutex(nullptr, TRUE, name.c_str());
      char c = 'h';
      (void)!write(to_parent_[1], &c, 1);
      (void)!read(to_child_[0], &c, 1);  // hold until told
      // The exit status tells whether CreateMutex gave a handle, which End reports to the test.
      // There is no ReleaseMutex before it.
      _exit(m ? 0 : 1);                  // ending the process lets the lock go
    }
    char c;
    holding_ = pid_ > 0 && read(to_parent_[0], &c, 1) == 1;
  }
  bool holding() const { return holding_; }
  // Lets the child end; true when it held the mutex.
  bool End() {
    // The value of the byte does not matter; its arrival ends the child's read.
    char c = 'e';
    (void)!write(to_child_[1], &c, 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The pipes are closed only after the child has been waited for, so its read ends by the byte
    // and not by a closed pipe.
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]}) close(fd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int to_child_[2] = {-1, -1}, to_parent_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

TEST(Sync, AMutexHeldByAnotherProcessTimesOutThenPassesOn) {
  std::string name = UniqueName("held");
  Holder holder(name);
  ASSERT_TRUE(holder.holding());
  HANDLE m = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(holder.End());
  // The child ended without releasing, yet the waiter gets plain WAIT_OBJECT_0: the lock passes on
  // as if it had been released.
  EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

std::string gMachineFolder;
// Returns the present value of the variable, so a test can move to another machine folder between
// calls without registering the function again.
std::string MachineFolder() { return gMachineFolder; }

// "Global\" names are the machine's: one lock per machine folder, shared by
// every process of that machine; without a machine they are this user's.
TEST(Sync, GlobalNamesLiveInTheMachinesFolder) {
  TempDir a, b;
  const std::string name = "Global\\" + UniqueName("configuration");
  pelorin::os::SetGlobalObjectFolder(&MachineFolder);
  // The "objects" folder does not exist yet. It has to be set before the Holder forks, because the
  // child works with the copy of this variable that it gets at the fork.
  gMachineFolder = (a.path() / "objects").string();
  Holder holder(name);
  ASSERT_TRUE(holder.holding());
  HANDLE same = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(WaitForSingleObject(same, 20), WAIT_TIMEOUT);
  // Holder and this process have both opened the name, but there is one entry: they share the same
  // lock file.
  EXPECT_EQ(std::distance(fs::directory_iterator(gMachineFolder), fs::directory_iterator()), 1);
  // Only the owner may read, write or enter the folder that was made for the locks.
  EXPECT_EQ(fs::status(gMachineFolder).permissions() & fs::perms::all, fs::perms::owner_all);

  for (std::string other : {(b.path() / "objects").string(), std::string()}) {
    gMachineFolder = other;
    HANDLE elsewhere = CreateMutex(nullptr, FALSE, name.c_str());
    ASSERT_NE(elsewhere, nullptr) << other;
    // ERROR_SUCCESS and not ERROR_ALREADY_EXISTS: the same name in another folder, or with no
    // machine folder, is a new mutex, and it can be taken while the child still holds the first.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << other;
    EXPECT_EQ(WaitForSingleObject(elsewhere, 20), WAIT_OBJECT_0) << other;
    ReleaseMutex(elsewhere);
    CloseHandle(elsewhere);
  }
  pelorin::os::SetGlobalObjectFolder(nullptr);
  EXPECT_TRUE(holder.End());
  // The handle made earlier still leads to the lock in the first folder, although the function has
  // been taken away since.
  EXPECT_EQ(WaitForSingleObject(same, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(same);
  CloseHandle(same);
}

TEST(Sync, LockFolderOpenToOthersIsRefused) {
  TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Keeps a copy, because the pointer from getenv may no longer be valid once setenv has changed
  // the variable.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  // The folder is made beforehand with the name that the layer will look for, user id included;
  // under any other name the layer would not meet it.
  fs::path folder = dir.path() / ("pelorin-" + std::to_string(getuid()) + "-mutex");
  fs::create_directory(folder);
  // Opens the folder to every user. Named mutexes are then refused with ERROR_ACCESS_DENIED, and
  // they work again once only the owner has access.
  fs::permissions(folder, fs::perms::all);
  EXPECT_EQ(CreateMutex(nullptr, FALSE, UniqueName("open").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE local = CreateMutex(nullptr, FALSE, nullptr);  // unnamed ones need no folder
  EXPECT_NE(local, nullptr);
  CloseHandle(local);
  fs::permissions(folder, fs::perms::owner_all);
  HANDLE named = CreateMutex(nullptr, FALSE, UniqueName("closed").c_str());
  EXPECT_NE(named, nullptr);
  CloseHandle(named);
  // A variable that was not set is removed again and not left empty, as the two are different for
  // code that reads it.
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(Sync, InterlockedAndTicks) {
  LONG volatile v = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) InterlockedIncrement(&v);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(v, 4000);
  // The answer is the value found before the exchange. 4000 matches, so 5 is stored; the next call
  // expects 4000, finds 5 and leaves it alone.
  EXPECT_EQ(InterlockedCompareExchange(&v, 5, 4000), 4000);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4000), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 5);
  // Decrement answers the new value, 1 - 1 = 0, while the exchanges above answer the old one.
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  ULONGLONG before = GetTickCount64();
  Sleep(2);
  // Equal ticks are allowed: the clock must not go back, but a short sleep need not move it on.
  EXPECT_GE(GetTickCount64(), before);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

// ---- files -------------------------------------------------------------------

TEST(Files, CreateDispositions) {
  TempDir dir;
  std::string path = (dir.path() / "dump.jit").string();
  // Each row gives the disposition, whether the file is there beforehand, whether the open
  // succeeds and the last error after it. OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing
  // file but still leave ERROR_ALREADY_EXISTS.
  struct Case {
    DWORD disposition;
    bool exists_before;
    bool opens;
    DWORD error;
  } const cases[] = {
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND}, {CREATE_NEW, false, true, ERROR_SUCCESS},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS},        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},   {OPEN_EXISTING, true, true, ERROR_SUCCESS},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS},      {OPEN_ALWAYS, false, true, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disposition);
    // Every row starts from no file, so nothing is carried over from the row before.
    fs::remove(path);
    if (c.exists_before) std::ofstream(path) << "x";
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          c.disposition, FILE_FLAG_RANDOM_ACCESS, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    // Checked after successful opens too: a success has to clear the error that a failing row
    // left, as the second row does after the first.
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_EQ(CreateFile((dir.path() / "no" / "x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  // A missing folder is reported as a missing file here, while GetFileAttributes answers
  // ERROR_PATH_NOT_FOUND for the same kind of path.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, ReadWriteSeekFlush) {
  TempDir dir;
  std::string path = (dir.path() / "dump.jit").string();
  HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_FLAG_RANDOM_ACCESS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789abcdef", 16, &n, nullptr));
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  // Writing 2 bytes at 6 leaves the pointer at 8. Four back from the end of 16 is 12, where only
  // "cdef" is left to read.
  ASSERT_TRUE(WriteFile(h, "XY", 2, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 8u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 12u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "cdef");  // a short read at the end succeeds
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  // A read at the end of the file succeeds with 0 bytes, so callers have to look at n to find the
  // end.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), 131u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 16u);  // unchanged by the failed move
  // 7 is there to be overwritten: the high half of a 16-byte file's size has to be stored as 0.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 16u);
  EXPECT_EQ(high, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // Cuts the file at the pointer, which stands at 4, so that "0123" remains.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(CloseHandle(h));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "0123");
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Files, CopyMoveDeleteAndAttributes) {
  TempDir dir;
  std::string a = (dir.path() / "sampling.ini").string(), b = (dir.path() / "a_1.ini").string();
  std::ofstream(a) << "[General]\r\n";
  // TRUE means fail if the target exists: the first copy makes it, the second is refused, and
  // FALSE then replaces it.
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFile(a.c_str(), b.c_str(), FALSE));
  // Nine characters of "[General]" and the two of the line end make 11, so the bytes were copied
  // without changing the line end.
  EXPECT_EQ(fs::file_size(b), 11u);
  EXPECT_FALSE(CopyFile((dir.path() / "none").c_str(), b.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Moving does not replace an existing target, and the source stays in place for the checks
  // below.
  EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  struct Case {
    std::string path;
    DWORD attributes;
    DWORD error;
  } const cases[] = {
      {a, FILE_ATTRIBUTE_NORMAL, 0},
      {dir.path().string(), FILE_ATTRIBUTE_DIRECTORY, 0},
      {(dir.path() / "none").string(), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {(dir.path() / "none" / "x").string(), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Successful calls are expected to leave the last error alone, so it is cleared first;
    // otherwise the rows with 0 would see the error of an earlier call.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes(c.path.c_str()), c.attributes);
    EXPECT_EQ(GetLastError(), c.error);
  }
  fs::permissions(b, fs::perms::owner_read);
  // Without write permission the attribute is READONLY alone, not added to NORMAL, and the file
  // can't be overwritten by a copy.
  EXPECT_EQ(GetFileAttributes(b.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFile(a.c_str(), b.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  fs::permissions(b, fs::perms::owner_read | fs::perms::owner_write);
  std::string hidden = (dir.path() / ".hidden").string();
  std::ofstream(hidden) << "";
  // A name that starts with a dot counts as hidden, which takes the place of a stored attribute.
  EXPECT_EQ(GetFileAttributes(hidden.c_str()), FILE_ATTRIBUTE_HIDDEN);

  EXPECT_TRUE(DeleteFile(a.c_str()));
  EXPECT_FALSE(DeleteFile(a.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::string sub = (dir.path() / "sub").string();
  EXPECT_TRUE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(RemoveDirectory(sub.c_str()));
}

TEST(Files, TempPathEndsWithASeparator) {
  char buf[512];
  DWORD n = GetTempPath(sizeof buf, buf);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminator, so n - 1 is the last character of the path.
  EXPECT_EQ(buf[n - 1], '/');
  EXPECT_EQ(GetFileAttributes(buf) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  // When the buffer is too small the answer is the size needed, terminator included, one more than
  // the length on success.
  EXPECT_EQ(GetTempPath(1, buf), n + 1);
}

// A path and the four parts expected from it. In each row the parts put together give the path
// again, as nothing is dropped or added.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* fname;
  const char* ext;
};

// The extension starts at the last dot of the name, so "a.b.tb5" gives ".tb5" and the dot in
// "dir.d/name" is no extension. Both slashes end a folder, and each part keeps its own marks: the
// colon, the last slash and the dot.
const SplitCase kSplits[] = {
    {"D:\\runs\\a.tb5", "D:", "\\runs\\", "a", ".tb5"},
    {"/home/u/runs/a.b.tb5", "", "/home/u/runs/", "a.b", ".tb5"},
    {"C:maltrove.dll", "C:", "", "maltrove", ".dll"},
    {"noext", "", "", "noext", ""},
    {"dir.d/name", "", "dir.d/", "name", ""},
    {"mixed/sep\\file.", "", "mixed/sep\\", "file", "."},
    {".ini", "", "", "", ".ini"},
    {"", "", "", "", ""},
};

TEST(Paths, SplitLikeTheRunTimeLibrary) {
  for (const auto& c : kSplits) {
    SCOPED_TRACE(c.path);
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(fname, c.fname);
    EXPECT_STREQ(ext, c.ext);
    // Skipped parts are fine.
    char only[_MAX_FNAME];
    _splitpath(c.path, nullptr, nullptr, only, nullptr);
    EXPECT_STREQ(only, c.fname);
  }
  // The activity-result INI name from a result file's parts.
  char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME];
  _splitpath("D:\\runs\\a.tb5", drive, dir, fname, nullptr);
  // The 16 spare characters take the underscore, the number and ".ini".
  char ini[_MAX_DRIVE + _MAX_DIR + _MAX_FNAME + 16];
  std::snprintf(ini, sizeof ini, "%s%s%s_%d.ini", drive, dir, fname, 1);
  EXPECT_STREQ(ini, "D:\\runs\\a_1.ini");
}

TEST(Paths, OverlongPartsAreRefusedNotOverrun) {
  std::string long_name(300, 'n');
  // fname starts as "x" so that the empty string expected later shows that the call cleared it.
  char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME] = "x", ext[_MAX_EXT];
  EXPECT_EQ(_splitpath_s(("/d/" + long_name + ".e").c_str(), drive, sizeof drive, dir, sizeof dir, fname, sizeof fname,
                         ext, sizeof ext),
            ERANGE);
  EXPECT_STREQ(fname, "");
  // "/d/" alone would have fitted, but one part that is too long empties the others as well, so no
  // half result is left.
  EXPECT_STREQ(dir, "");
  char small[4];
  // The folder part "/abcd/" needs 7 characters with its terminator and only 4 are there.
  EXPECT_EQ(_splitpath_s("/abcd/e", nullptr, 0, small, sizeof small, nullptr, 0, nullptr, 0), ERANGE);
  EXPECT_EQ(_splitpath_s(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), EINVAL);
  char out[8];
  // "/folder/name.ext" needs 17 characters with its terminator, against 8 in the buffer; the
  // output is emptied and not cut short.
  EXPECT_EQ(_makepath_s(out, sizeof out, nullptr, "/folder", "name", "ext"), ERANGE);
  EXPECT_STREQ(out, "");
}

// The four parts to join and the path expected from them; null and empty parts both stand for a
// part left out.
struct MakeCase {
  const char* drive;
  const char* dir;
  const char* fname;
  const char* ext;
  const char* path;
};

// Marks are added only where they are missing: "D" and "D:" give the same path. The slash added
// follows the folder's own kind, a backslash after "\runs" and a forward slash after "plain". No
// extension means no dot.
const MakeCase kMakes[] = {
    {"D", "\\runs", "a_1", "ini", "D:\\runs\\a_1.ini"},
    {"D:", "\\runs\\", "a_1", ".ini", "D:\\runs\\a_1.ini"},
    {nullptr, "/home/u/runs", "a_1", "ini", "/home/u/runs/a_1.ini"},
    {"", "", "name", "", "name"},
    {nullptr, "plain", "n", nullptr, "plain/n"},
};

TEST(Paths, MakeAddsTheMissingMarks) {
  for (const auto& c : kMakes) {
    SCOPED_TRACE(c.path);
    char out[_MAX_PATH];
    _makepath(out, c.drive, c.dir, c.fname, c.ext);
    EXPECT_STREQ(out, c.path);
  }
}

TEST(Files, TemporariesOfEndedWritersGoAndThoseOfLivingOnesStay) {
  TempDir dir;
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  // Waiting removes the ended child from the process table; until then its id would still count as
  // that of an existing process.
  waitpid(ended, nullptr, 0);
  pid_t living = fork();
  if (living == 0) {
    // Sleeps until a signal comes, so its id belongs to a living process during the cleaning.
    pause();
    _exit(0);
  }
  // The real file lives in a folder of its own; writers reach it by a link.
  fs::create_directory(dir.path() / "real");
  std::ofstream(dir.path() / "real" / "a.ini") << "[S]\n";
  fs::create_symlink(dir.path() / "real" / "a.ini", dir.path() / "link.ini");
  // Makes the file in the real folder and returns its name, so a row of the table creates its file
  // while the table is being built.
  auto temp = [&](std::string name) {
    std::ofstream(dir.path() / "real" / name) << "half";
    return name;
  };
  std::string e = std::to_string(ended), l = std::to_string(living), me = std::to_string(getpid());
  // Only ".a.ini.tmp.", the id of an ended process, a dot and a number may go. The rows that stay
  // each differ in one way: a living writer, this process, another file's name, no number at the
  // end, a letter before the id, something after the number, no leading dot, or an id of 13
  // digits.
  const std::vector<std::pair<std::string, bool>> cases = {
      // name, stays
      {temp(".a.ini.tmp." + e + ".0"), false}, {temp(".a.ini.tmp." + e + ".17"), false},
      {temp(".a.ini.tmp." + l + ".0"), true},  {temp(".a.ini.tmp." + me + ".3"), true},
      {temp(".b.ini.tmp." + e + ".0"), true},  {temp(".a.ini.tmp." + e), true},
      {temp(".a.ini.tmp.x" + e + ".0"), true}, {temp(".a.ini.tmp." + e + ".0.bak"), true},
      {temp("a.ini.tmp." + e + ".0"), true},   {temp(".a.ini.tmp.1234567890123.0"), true},
  };
  // The path given is the link, but the temporaries lie beside the file it points to, so the link
  // has to be followed to find them.
  pelorin::os::RemoveTemporariesOfEndedWriters((dir.path() / "link.ini").string());
  for (const auto& [name, stays] : cases) EXPECT_EQ(fs::exists(dir.path() / "real" / name), stays) << name;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.ini"));
  // The paused child would never end by itself; it is killed and then waited for, so that no
  // process is left behind.
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);
}

// ---- system facts ------------------------------------------------------------

TEST(System, VersionComputerNameAndCommandLine) {
  OSVERSIONINFOA info{};
  // The structure is still all zero, so its size field is wrong and the call is refused. Callers
  // have to fill in that field first.
  EXPECT_FALSE(GetVersionEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionEx(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, pelorin::os::kPresentedVersion.major);
  EXPECT_EQ(info.dwMinorVersion, pelorin::os::kPresentedVersion.minor);

  char name[MAX_COMPUTERNAME_LENGTH + 1];
  // Room for 1 character can't hold a name and its terminator. The refusal puts the size needed
  // into the same variable, terminator included, so it is one more than the length reported on
  // success.
  DWORD size = 1;
  EXPECT_FALSE(GetComputerName(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  DWORD needed = size;
  size = sizeof name;
  ASSERT_TRUE(GetComputerName(name, &size));
  EXPECT_EQ(size + 1, needed);
  EXPECT_EQ(std::strlen(name), size);
  for (char c : std::string(name)) EXPECT_FALSE(c >= 'a' && c <= 'z');

  std::string line = GetCommandLine();
  char exe[512];
  DWORD n = GetModuleFileName(nullptr, exe, sizeof exe);
  EXPECT_NE(line.find(fs::path(std::string(exe, n)).filename().string()), std::string::npos);
  // Compares the two pointers, not the texts: repeated calls must give the same buffer.
  EXPECT_EQ(GetCommandLine(), GetCommandLine());
}

// Every argument comes back from the joined line byte for byte, and each
// byte says where in the line it stands.
TEST(System, CommandLineArgumentsRoundTrip) {
  const std::vector<std::vector<std::string>> cases = {
      {"ferrowin", "/s", "-silent:Pw"},    {"-silent:pw with spaces", "CORP\\ann;"},
      {"tab\there", "quo\"te", "\"", ""},  {"back\\slash\\", "ends with \\", "\\\"", "\\\\\"x"},
      {"a\\\\b", "new\nline", "'single'"},
  };
  for (const auto& args : cases) {
    std::string line = pelorin::os::JoinCommandLine(args);
    auto split = pelorin::os::SplitCommandLine(line);
    // Stops before the loop below uses the index on both lists, which would otherwise run past the
    // shorter one.
    ASSERT_EQ(split.size(), args.size()) << line;
    for (std::size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(split[i].text, args[i]) << line;
      // from has one entry for each byte of the argument's text, giving its position in the line.
      // Quotes and escaping backslashes take up room in the line but have no entry.
      ASSERT_EQ(split[i].from.size(), args[i].size()) << line;
      for (std::size_t k = 0; k < args[i].size(); ++k) {
        EXPECT_EQ(line[split[i].from[k]], args[i][k]) << line << " " << i << " " << k;
        // begin and end enclose the whole argument as written, with end one past its last
        // character.
        EXPECT_TRUE(split[i].from[k] >= split[i].begin && split[i].from[k] < split[i].end) << line;
      }
    }
  }
}

// Lines as a user of the platform writes them.
TEST(System, CommandLineSplitting) {
  // Backslashes count only before a quote: two and a quote give one backslash and open the
  // quoting, one and a quote give a plain quote, and elsewhere they stay as they are. Inside
  // quotes a doubled quote stands for one. A quote left open runs to the end of the line, and a
  // bare pair of quotes is an empty argument.
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"  a\tb  ", {"a", "b"}},
      {"\"a b\"c d", {"a bc", "d"}},
      {"a\\\\b \\\\\"x\" \\\"y", {"a\\\\b", "\\x", "\"y"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"open quote", {"open quote"}},
      {"\"\" x", {"", "x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (auto& a : pelorin::os::SplitCommandLine(c.line)) got.push_back(a.text);
    EXPECT_EQ(got, c.args) << c.line;
  }
}

}  // namespace
