// The order in which a copy, written and pushed to the disk, takes the
// place of a file: one function that each system's layer and the tests'
// crash file system run, each with steps of its own.
#pragma once

namespace quillane {

/// The steps a move into place is made of, as one file system makes them.
class MoveSteps {
 public:
  virtual ~MoveSteps() = default;
  /// Closes the copy's own handle.
  virtual void Close() = 0;
  /// Moves the copy over its destination, replacing any file there.
  virtual void Rename() = 0;
  /// Pushes the moved file to the disk, through a handle still open on
  /// it: where a file system keeps a file's size and first cluster in the
  /// entry of its name (FAT), only this puts them into the entry the move
  /// made.
  virtual void PushMoved() = 0;
};

enum class MoveOrder {
  /// Move, push the moved file through the copy's handle, close it.
  Posix,
  /// Close the copy's handle (the move opens one of its own, which the
  /// copy's sharing would refuse), move, push the moved file through the
  /// move's handle.
  Windows,
};

/// Runs `steps` in the order `order` makes them.
void MoveInOrder(MoveOrder order, MoveSteps& steps);

}  // namespace quillane
