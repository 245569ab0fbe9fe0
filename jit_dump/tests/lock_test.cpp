// The file lock over the platform's named mutex: recursion across objects of
// one name, exclusion of threads and processes, release when the owning
// process dies, names of one path spelt two ways; and the keyed map.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_lock.h"
#include "keyed_map.h"

namespace jotwell {
namespace {

std::string UniquePath(const char* what) {
  return std::string("/tmp/jotwell-test/") + what + "-" + std::to_string(::getpid()) + ".dll";
}

// Objects of two modules with one file name in one directory share a mutex;
// one thread takes both (as a directory change does) without deadlock.
TEST(FileLockTest, OneThreadTakesTwoLocksOfOneName) {
  FileLock a, b;
  a.CreateMutex(UniquePath("recursive"));
  b.CreateMutex(UniquePath("recursive"));
  ASSERT_TRUE(a.HasMutex());
  ASSERT_TRUE(b.HasMutex());
  const bool ta = a.Take();
  const bool tb = b.Take();  // would deadlock with one lock per handle
  EXPECT_TRUE(ta);
  EXPECT_TRUE(tb);
  b.Release(tb);
  a.Release(ta);
  bool otherTook = false;
  std::thread([&] {
    otherTook = b.Take();
    b.Release(otherTook);
  }).join();
  EXPECT_TRUE(otherTook);
}

TEST(FileLockTest, ExcludesOtherThreadsThroughTheName) {
  const std::string path = UniquePath("threads");
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      FileLock lock;  // each thread its own object: only the name is shared
      lock.CreateMutex(path);
      for (int i = 0; i < 300; ++i) {
        FileLockGuard guard(lock);
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(counter, 6 * 300);
}

TEST(FileLockTest, DeadOwnerProcessReleasesIt) {
  const std::string path = UniquePath("abandoned");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    lock.CreateMutex(path);
    if (!lock.HasMutex() || !lock.Take()) ::_exit(2);
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);  // the child now holds the lock
  FileLock lock;
  lock.CreateMutex(path);
  ASSERT_TRUE(lock.HasMutex());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const bool taken = lock.Take();  // no time limit: a lock left held would hang here
  EXPECT_TRUE(taken);
  lock.Release(taken);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLockTest, ExcludesOtherProcesses) {
  const std::string path = UniquePath("processes");
  char file[] = "/tmp/jotwell-excl-XXXXXX";
  int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  // Each process writes a pair of marks while it holds the lock; any
  // interleaving of the two processes shows as a broken pair.
  auto work = [&](char open, char close) {
    FileLock lock;
    lock.CreateMutex(path);
    if (!lock.HasMutex()) return false;
    for (int i = 0; i < 200; ++i) {
      FileLockGuard guard(lock);
      (void)!::write(fd, &open, 1);
      (void)!::write(fd, &close, 1);
    }
    return true;
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(work('[', ']') ? 0 : 1);
  EXPECT_TRUE(work('(', ')'));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text(800, '\0');
  ASSERT_EQ(::pread(fd, text.data(), text.size(), 0), 800);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const bool paired = (text[i] == '(' && text[i + 1] == ')') || (text[i] == '[' && text[i + 1] == ']');
    ASSERT_TRUE(paired) << "interleaved at " << i << ": " << text.substr(i, 2);
  }
  ::close(fd);
  ::unlink(file);
}

TEST(FileLockTest, NestedTakeIsNotTakenAndOuterReleaseFrees) {
  FileLock lock;
  lock.CreateMutex(UniquePath("nested"));
  const bool outer = lock.Take();
  const bool inner = lock.Take();
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  lock.Release(inner);
  lock.Release(outer);
  bool otherTook = false;
  std::thread([&] {
    otherTook = lock.Take();
    lock.Release(otherTook);
  }).join();
  EXPECT_TRUE(otherTook);
}

TEST(FileLockTest, SpellingsOfOnePathShareOneName) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"/jit/dir/mod.dll", "/jit//dir/./mod.dll"},
      {"/jit/dir/mod.dll", "/jit/other/../dir/mod.dll"},
      {"/jit/dir/", "/jit/dir"},
  };
  for (const Case& c : same) {
    EXPECT_EQ(FileLock::MutexNameFor(c.a), FileLock::MutexNameFor(c.b)) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(FileLock::MutexNameFor("/jit/dir/mod.dll"), "_jit_dir_mod.dll");
  EXPECT_NE(FileLock::MutexNameFor("/jit/dir/Mod.dll"), FileLock::MutexNameFor("/jit/dir/mod.dll"));
}

TEST(FileLockTest, ManyLocksAreTakenInTheOrderOfTheirNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {{}, {}},
      {{"_d_b.jit"}, {0}},
      {{"_d_z.jit", "_d_a.jit", "_d_m.jit"}, {1, 2, 0}},
      {{"_d_a.jit", "", "_d_a.jit", "_c_a.jit"}, {1, 3, 0, 2}},  // no mutex first; ties keep their places
  };
  for (const Case& c : cases) EXPECT_EQ(LockOrder(c.names), c.order);
  // Two processes whose tables list the same files in other orders take them alike.
  const std::vector<std::string> one = {"_x_2.jit", "_x_1.jit"}, two = {"_x_1.jit", "_x_2.jit"};
  auto named = [](const std::vector<std::string>& names) {
    std::vector<std::string> taken;
    for (std::size_t i : LockOrder(names)) taken.push_back(names[i]);
    return taken;
  };
  EXPECT_EQ(named(one), named(two));
  FileLock lock;
  EXPECT_EQ(lock.MutexName(), "");
  lock.CreateMutex("/jit/dir/../dir/mod.jit");
  ASSERT_TRUE(lock.HasMutex());
  EXPECT_EQ(lock.MutexName(), FileLock::MutexNameFor("/jit/dir/mod.jit"));
  lock.CloseMutex();
  EXPECT_EQ(lock.MutexName(), "");
}

TEST(KeyedMapTest, InsertAndLookupRules) {
  KeyedMap<int> map;
  // Keys that differ only above their low 19 bits.
  const std::uint32_t k1 = 0x00012345, k2 = 0x80012345, k3 = 0x00092345;
  EXPECT_EQ(map.Insert(k2, 2, false), 2);
  EXPECT_EQ(map.Insert(k1, 1, false), 1);
  EXPECT_EQ(map.Insert(k3, 3, false), 3);
  EXPECT_EQ(map.Insert(k1, 9, false), std::nullopt);  // present, not replaced
  ASSERT_NE(map.Lookup(k1), nullptr);
  EXPECT_EQ(*map.Lookup(k1), 1);
  EXPECT_EQ(map.Insert(k1, 9, true), 9);
  EXPECT_EQ(*map.Lookup(k1), 9);
  EXPECT_EQ(*map.Lookup(k2), 2);
  EXPECT_EQ(*map.Lookup(k3), 3);
  EXPECT_EQ(map.Lookup(0x12344), nullptr);
  // Key 0 always adds a node; lookup finds the oldest.
  EXPECT_EQ(map.Insert(0, 10, false), 10);
  EXPECT_EQ(map.Insert(0, 11, false), 11);
  EXPECT_EQ(*map.Lookup(0), 10);
  EXPECT_EQ(map.Size(), 5u);
}

}  // namespace
}  // namespace jotwell
