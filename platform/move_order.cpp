/*
 * Runs the three steps of a move, closing last for Posix and first for Windows; PushMoved follows
 * Rename in both.
 */
#include "platform/move_order.h"

namespace quillane {

void MoveInOrder(MoveOrder order, MoveSteps& steps) {
  switch (order) {
    case MoveOrder::Posix:
      steps.Rename();
      steps.PushMoved();
      steps.Close();
      return;
    case MoveOrder::Windows:
      steps.Close();
      steps.Rename();
      steps.PushMoved();
      return;
  }
}

}  // namespace quillane
