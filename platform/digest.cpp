// The digests of data held whole, by way of either system's DigestStream.
#include "platform/digest.h"

namespace quillane {

Digests DigestsOf(std::span<const std::uint8_t> data) {
  DigestStream stream;
  stream.Update(data);
  return stream.Finish();
}

}  // namespace quillane
