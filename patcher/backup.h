// The backup copy made before a file is patched, and the temporary copy
// that a patched copy is made in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/interrupts.h"

namespace quillane {

/// Copies the whole of the open file `Source`, from its first byte, to
/// `Dest`, replacing any file of that name only once the copy is complete
/// and on the disk, so that a failed copy leaves neither a half-written
/// `Dest` nor a lost earlier one; the new name is on the disk too when this
/// returns. The copy gets `Source`'s permission bits less the umask.
/// `Source` is only read, at explicit offsets. Throws "Cannot create file
/// <Dest>: <reason>", "Stream read error", "Stream write error: Cannot write
/// file <Dest>: <reason>" or "Cannot write file <Dest>: <reason>".
void BackupFile(FileSystem& files, File& Source, const std::string& Dest);

/// What an interrupt that comes while a TemporaryCopy lives does to it.
enum class OnInterrupt {
  Finish,  ///< The copy is made and moved into place; then the interrupt takes effect.
  Cancel,  ///< The copy is given up and removed; then the interrupt takes effect.
};

/// Thrown when an interrupt gives up a copy: "Interrupted: <file> is as it
/// was". Where the interrupt ends the program, as it does unless a handler
/// takes it, no one catches this: the program ends while it unwinds.
class Interrupted : public Exception {
 public:
  using Exception::Exception;
};

/// A copy of an open file in a new temporary file beside the file it is to
/// become; removed when this goes unless it was moved into place. While it
/// lives, interrupts wait, so they can't leave it behind.
class TemporaryCopy {
 public:
  /// Opens the folder of `beside`, then copies all of `source` from its
  /// first byte into a new file there created with `permissions` less the
  /// umask. Throws "Cannot create file <beside>: <reason>" when the folder
  /// can't be opened to be flushed or the copy can't be created, "Stream
  /// read error" or "Stream write error: Cannot write file <beside>:
  /// <reason>"; with OnInterrupt::Cancel, Interrupted when an interrupt
  /// came during the copy.
  TemporaryCopy(FileSystem& files, File& source, const std::string& beside,
                std::uint32_t permissions = 0666, OnInterrupt onInterrupt = OnInterrupt::Finish);
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  /// Where the copy lies.
  const std::string& Path() const { return temp_.path; }

  /// The copy, open until MoveTo(): whoever writes it further writes
  /// through this, so that it is never opened again by name.
  File& Open() { return *temp_.file; }

  /// With OnInterrupt::Cancel, throws Interrupted when an interrupt has
  /// come; nothing otherwise. Whoever writes the copy further calls it
  /// between steps.
  void CancelIfInterrupted() const;

  /// Moves the copy over `dest`, replacing any file of that name, and puts
  /// the new name, with the copy's size and data, on the disk. Throws
  /// "Cannot create file <dest>: <reason>" or "Cannot write file <dest>:
  /// <reason>"; with OnInterrupt::Cancel, Interrupted before the move when
  /// an interrupt has come. One that comes with the move or after it waits
  /// until this copy goes: `dest` is then whole.
  void MoveTo(const std::string& dest);

 private:
  DeferredInterrupts deferred_;
  OnInterrupt onInterrupt_;
  std::string beside_;  ///< For the message of an interrupt.
  FileSystem& files_;
  std::unique_ptr<Folder> folder_;  ///< Open before the copy is made, flushed after its move.
  TempFile temp_;
  bool moved_ = false;
};

}  // namespace quillane
