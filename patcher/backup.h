// The backup copy made before a file is patched, and the temporary copy
// that a patched copy is made in.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quillane {

/// Copies the whole file `Source` to `Dest`, replacing any file of that
/// name only once the copy is complete and on the disk, so that a failed
/// copy leaves neither a half-written `Dest` nor a lost earlier one.
/// Throws "Cannot open file <Source>", "Cannot create file <Dest>",
/// "Stream read error" or "Stream write error".
void BackupFile(FileSystem& files, const std::string& Source, const std::string& Dest);

/// A copy of an open file in a new temporary file beside the file it is to
/// become; removed when this goes unless it was moved into place.
class TemporaryCopy {
 public:
  /// Copies all of `source` from its first byte. Throws "Cannot create file
  /// <beside>", "Stream read error" or "Stream write error".
  TemporaryCopy(FileSystem& files, File& source, const std::string& beside);
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  /// Where the copy lies.
  const std::string& Path() const { return temp_.path; }

  /// The copy, open, until Close().
  File& Open() { return *temp_.file; }

  /// Closes the copy; it stays on the disk until moved or destroyed.
  void Close() { temp_.file.reset(); }

  /// Closes the copy and moves it over `dest`, replacing any file of that
  /// name. Throws "Cannot create file <dest>".
  void MoveTo(const std::string& dest);

 private:
  FileSystem& files_;
  TempFile temp_;
  bool moved_ = false;
};

}  // namespace quillane
