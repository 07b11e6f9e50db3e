// The checksums the page's C++ code asks for (platform/digest-web.cpp),
// from npm packages bundled into the page: SHA-1 from @noble/hashes
// (audited, synchronous, hashes in pieces) and zlib's CRC-32 from crc-32.
import { sha1 } from '@noble/hashes/legacy.js';
import CRC32 from 'crc-32';

const hashers = new Map();
let nextId = 0;

globalThis.QuillaneHashes = {
  sha1Begin() {
    hashers.set(++nextId, sha1.create());
    return nextId;
  },
  sha1Update(id, bytes) {
    hashers.get(id).update(bytes);
  },
  sha1Finish(id) {
    const digest = hashers.get(id).digest();
    hashers.delete(id);
    return digest;
  },
  sha1Drop(id) {
    hashers.delete(id);
  },
  /** zlib's crc32(crc, bytes): the CRC-32 of the data whose CRC-32 is `crc`, then `bytes`. */
  crc32(bytes, crc) {
    return CRC32.buf(bytes, crc | 0) >>> 0;
  },
};
