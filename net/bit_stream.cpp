// BitStream bodies: bit packing, network byte order and bounds-checked reads.
#include "bit_stream.h"

#include <bit>

#include "rak_string.h"

namespace RakNet {

BitStream::BitStream() = default;

BitStream::BitStream(unsigned int initialBytesToAllocate) { data_.reserve(initialBytesToAllocate); }

// Copies the bytes whatever copyData says, and marks them all as written with the read position at
// 0; a null pointer or zero length gives an empty stream.
BitStream::BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData) {
  if (data && lengthInBytes) data_.assign(data, data + lengthInBytes);
  writeBits_ = BYTES_TO_BITS((BitSize_t)data_.size());
}

// On a little-endian host the bytes are reversed: a uint16_t 0x1234, held as 34 12, comes out as
// 12 34. The reversal reads `in` while writing `out`, so the two buffers must not overlap.
void BitStream::ToNetworkOrder(const void* value, unsigned char* out, size_t size) {
  const unsigned char* in = static_cast<const unsigned char*>(value);
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < size; ++i) out[i] = in[size - 1 - i];
  } else {
    std::memcpy(out, in, size);
  }
}

void BitStream::FromNetworkOrder(const unsigned char* in, void* value, size_t size) {
  unsigned char* out = static_cast<unsigned char*>(value);
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < size; ++i) out[i] = in[size - 1 - i];
  } else {
    std::memcpy(out, in, size);
  }
}

// The vector grows with zero bytes as needed. The bit is also cleared when false because
// SetWriteOffset or ResetWritePointer can move the write position back over old data. Bit offset 0
// in a byte is mask 0x80.
void BitStream::WriteBit(bool bit) {
  BitSize_t byte = writeBits_ >> 3;
  if (byte >= data_.size()) data_.resize(byte + 1, 0);
  unsigned char mask = (unsigned char)(0x80 >> (writeBits_ & 7));
  if (bit)
    data_[byte] |= mask;
  else
    data_[byte] &= (unsigned char)~mask;
  ++writeBits_;
}

// Only bits below the write position can be read.
bool BitStream::ReadBit(bool& bit) {
  if (readBits_ >= writeBits_) return false;
  bit = (data_[readBits_ >> 3] & (0x80 >> (readBits_ & 7))) != 0;
  ++readBits_;
  return true;
}

// When both the position and the count are whole bytes, the bytes are copied at once, and the
// vector's size becomes exactly the new end. Otherwise bits go one by one from each source byte's
// highest bit: 3 bits of 0xE0 write 1, 1, 1.
void BitStream::WriteBits(const unsigned char* data, BitSize_t numberOfBits) {
  if (!data || numberOfBits == 0) return;
  if ((writeBits_ & 7) == 0 && (numberOfBits & 7) == 0) {
    // Byte-aligned fast path (most payloads).
    BitSize_t byte = writeBits_ >> 3;
    data_.resize(byte + (numberOfBits >> 3));
    std::memcpy(data_.data() + byte, data, numberOfBits >> 3);
    writeBits_ += numberOfBits;
    return;
  }
  data_.reserve(BITS_TO_BYTES(writeBits_ + numberOfBits));
  for (BitSize_t i = 0; i < numberOfBits; ++i) WriteBit((data[i >> 3] & (0x80 >> (i & 7))) != 0);
}

// The check comes before any bit is taken, so a read either completes or leaves the position where
// it was.
bool BitStream::ReadBits(unsigned char* dest, BitSize_t numberOfBits) {
  if (numberOfBits > GetNumberOfUnreadBits()) return false;
  if (numberOfBits == 0) return true;
  if ((readBits_ & 7) == 0 && (numberOfBits & 7) == 0) {
    std::memcpy(dest, data_.data() + (readBits_ >> 3), numberOfBits >> 3);
    readBits_ += numberOfBits;
    return true;
  }
  // Zeroing first leaves the unused low bits of the last byte at 0: 12 bits fill two bytes, the
  // last 4 bits of the second staying 0.
  std::memset(dest, 0, BITS_TO_BYTES(numberOfBits));
  for (BitSize_t i = 0; i < numberOfBits; ++i) {
    bool bit = false;
    ReadBit(bit);
    if (bit) dest[i >> 3] |= (unsigned char)(0x80 >> (i & 7));
  }
  return true;
}

bool BitStream::Read(bool& value) {
  bool bit;
  if (!ReadBit(bit)) return false;
  value = bit;
  return true;
}

void BitStream::AlignWriteToByteBoundary() {
  while (writeBits_ & 7) WriteBit(false);
}

void BitStream::AlignReadToByteBoundary() {
  // Rounds up to the next multiple of 8, so 13 becomes 16, but never past the written end.
  BitSize_t aligned = (readBits_ + 7) & ~(BitSize_t)7;
  readBits_ = aligned > writeBits_ ? writeBits_ : aligned;
}

void BitStream::WriteAlignedBytes(const unsigned char* data, unsigned int numberOfBytes) {
  AlignWriteToByteBoundary();
  WriteBits(data, BYTES_TO_BITS((BitSize_t)numberOfBytes));
}

bool BitStream::ReadAlignedBytes(unsigned char* dest, unsigned int numberOfBytes) {
  BitSize_t saved = readBits_;
  AlignReadToByteBoundary();
  // Alignment may already have moved the position, so a failed read puts it back.
  if (!ReadBits(dest, BYTES_TO_BITS((BitSize_t)numberOfBytes))) {
    readBits_ = saved;
    return false;
  }
  return true;
}

void BitStream::SetWriteOffset(BitSize_t bits) {
  // The end can only move within bytes the vector already holds, and the read position is pulled
  // back with it.
  BitSize_t limit = BYTES_TO_BITS((BitSize_t)data_.size());
  writeBits_ = bits > limit ? limit : bits;
  if (readBits_ > writeBits_) readBits_ = writeBits_;
}

void BitStream::Write(const SystemAddress& address) {
  // Version byte, 4 address bytes and 2 port bytes make 56 bits, which is the amount
  // Read(SystemAddress&) checks for up front.
  Write((uint8_t)4);
  unsigned char ip[4];
  std::memcpy(ip, &address.address, 4);  // already in network order
  WriteBits(ip, 32);
  Write(address.port);
}

bool BitStream::Read(SystemAddress& address) {
  // Checking all 56 bits first means none of the three reads below can fail. A version other than
  // 4 rewinds over them.
  if (GetNumberOfUnreadBits() < 8 + 32 + 16) return false;
  BitSize_t saved = readBits_;
  uint8_t version = 0;
  unsigned char ip[4];
  uint16_t port = 0;
  Read(version);
  ReadBits(ip, 32);
  Read(port);
  if (version != 4) {
    readBits_ = saved;
    return false;
  }
  std::memcpy(&address.address, ip, 4);
  address.port = port;
  return true;
}

void BitStream::Write(const RakString& text) {
  size_t length = text.GetLength();
  // Longer text is cut to its first 65535 bytes.
  if (length > 0xFFFF) length = 0xFFFF;  // the length field holds 16 bits
  Write((uint16_t)length);
  WriteBits(reinterpret_cast<const unsigned char*>(text.C_String()), BYTES_TO_BITS((BitSize_t)length));
}

void BitStream::Write(const char* const& text) { Write(RakString(text ? text : "")); }

bool BitStream::Read(RakString& text) {
  BitSize_t saved = readBits_;
  uint16_t length = 0;
  if (!Read(length)) return false;
  // Rewinding here keeps a too-long length field unread.
  if (BYTES_TO_BITS((BitSize_t)length) > GetNumberOfUnreadBits()) {
    readBits_ = saved;
    return false;
  }
  // RakString holds terminated text: a zero byte inside ends it.
  std::vector<char> bytes((size_t)length + 1, 0);
  ReadBits(reinterpret_cast<unsigned char*>(bytes.data()), BYTES_TO_BITS((BitSize_t)length));
  text = RakString(bytes.data());
  return true;
}

void BitStream::Write(BitStream* other) {
  if (!other) return;
  Write(other, other->GetNumberOfUnreadBits());
}

bool BitStream::Write(BitStream* other, BitSize_t numberOfBits) {
  if (!other || numberOfBits > other->GetNumberOfUnreadBits()) return false;
  // Sized for numberOfBits rounded up to bytes, plus one spare.
  std::vector<unsigned char> bits(BITS_TO_BYTES(numberOfBits) + 1);
  other->ReadBits(bits.data(), numberOfBits);
  WriteBits(bits.data(), numberOfBits);
  return true;
}

// Moves the bits from this stream onto the end of `other` by letting `other` read from this one.
bool BitStream::Read(BitStream* other, BitSize_t numberOfBits) {
  if (!other || numberOfBits > GetNumberOfUnreadBits()) return false;
  return other->Write(this, numberOfBits);
}

}  // namespace RakNet
