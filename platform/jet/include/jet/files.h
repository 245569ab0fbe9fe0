// Who has a database file open, and replacing a file nobody has open.
//
// Every connection holds a FileShare on its file: a shared advisory lock
// (flock) that other processes see, counted once per file in this process.
// One lock descriptor per file and process is kept open until the last
// connection on that file closes: closing any descriptor of a file drops every
// record lock the process holds on it, including the engine's own, so the
// descriptor must never come and go while a connection of the process is open.
//
// A FileClaim is what a writer that replaces a file holds: the exclusive lock
// on the old file (refused while any connection, here or in another process,
// has it open) and a fresh sibling path to build the new file at. Install()
// moves the new file into place in one rename, after removing the old file's
// journal, so a stale journal can never be rolled into the new data. Through
// a symbolic link the claim is on the file the link names: the new file is
// built beside that file and renamed onto it, and the link stays.
//
// A sibling is named "NAME.new-PID-XXXXXX" after the process that builds it.
// A builder killed before Install leaves its sibling and the sibling's
// journal; the next claim on the same file removes those of processes that no
// longer exist (and that no connection has open), before it makes its own.
//
// Only connections made through this store take the shared lock; a program
// that opens the file with the engine directly is not seen.
//
// All operations are O(1) system calls plus a lookup in the process table.
#pragma once

#include <string>

#include "jet/store.h"

namespace jet {

class FileShare {
 public:
  // Registers one more connection on `path`; kNotFound when there is no file,
  // kInUse while a FileClaim holds it.
  static Status Acquire(const std::string& path, std::unique_ptr<FileShare>* share);
  ~FileShare();
  FileShare(const FileShare&) = delete;
  FileShare& operator=(const FileShare&) = delete;

 private:
  FileShare(unsigned long long device, unsigned long long inode) : device_(device), inode_(inode) {}
  unsigned long long device_;
  unsigned long long inode_;
};

class FileClaim {
 public:
  FileClaim() = default;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  ~FileClaim();

  // Claims `path` for replacement. An existing file must be free (no
  // connection anywhere: kInUse) and writable (no write permission, or a file
  // marked read-only by its mode: kAccessDenied); a missing file is fine.
  Status Acquire(const std::string& path);
  // A new, empty, unique path in the same folder, removed again by the claim
  // unless Install() has moved it into place. Removes the siblings that
  // ended processes left first (one pass over the folder).
  Status MakeSiblingPath(std::string* sibling);
  // Renames the sibling over the claimed path and releases the claim.
  Status Install();
  // Gives up: removes the sibling and keeps the old file as it is.
  void Abandon();

  bool existed() const { return existed_; }
  // The claimed file: the path given, or the file its symbolic link names.
  const std::string& path() const { return path_; }

 private:
  void Release();

  std::string path_;
  std::string sibling_;
  bool existed_ = false;
  bool held_ = false;
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

}  // namespace jet
