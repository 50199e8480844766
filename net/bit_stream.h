// BitStream: packs message fields bit by bit; every read is bounds-checked.
//
// Encodings (the peers of every build rely on them):
//   bool           one bit
//   8/16/32/64-bit integers, float, double: their bytes in network byte order (big-endian)
//   RakString / const char* texts: 16-bit length, then the bytes without a terminator
//   RakNetGUID     its 64-bit value
//   SystemAddress  8 bits "4", the IPv4 address (network order), 16-bit port
// Fields follow each other without padding; bits fill each byte from its highest bit.
// A read that finds too few bits left returns false and changes neither its target
// nor the read position.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rak_types.h"

namespace RakNet {

class RakString;

#define BITS_TO_BYTES(x) (((x) + 7) >> 3)
#define BYTES_TO_BITS(x) ((x) << 3)

typedef uint32_t BitSize_t;

class BitStream {
 public:
  BitStream();
  explicit BitStream(unsigned int initialBytesToAllocate);
  // Reads from (a copy of) the given bytes. copyData is accepted for familiarity; the
  // stream always keeps its own copy, so the caller's buffer may go away.
  BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData);
  BitStream(const BitStream&) = default;
  BitStream& operator=(const BitStream&) = default;

  // --- writing -------------------------------------------------------------------
  void Write(bool value) { WriteBit(value); }
  template <class T, std::enable_if_t<(std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                                          !std::is_same_v<T, bool>, int> = 0>
  void Write(const T& value) {
    unsigned char bytes[sizeof(T)];
    ToNetworkOrder(&value, bytes, sizeof(T));
    WriteBits(bytes, sizeof(T) * 8);
  }
  void Write(const RakNetGUID& guid) { Write(guid.g); }
  void Write(const SystemAddress& address);
  void Write(const RakString& text);
  void Write(const char* const& text);  // a text, as RakString writes it
  void Write(const char* data, unsigned int numberOfBytes) {
    WriteBits(reinterpret_cast<const unsigned char*>(data), numberOfBytes * 8);
  }
  void Write(const unsigned char* data, unsigned int numberOfBytes) {
    WriteBits(data, numberOfBytes * 8);
  }
  // Appends the unread bits of another stream (it is read to its end).
  void Write(BitStream* other);
  void Write(BitStream& other) { Write(&other); }
  // Appends numberOfBits unread bits of another stream; false when it has fewer.
  bool Write(BitStream* other, BitSize_t numberOfBits);
  // Same encodings; kept for callers written against the compressed forms.
  template <class T>
  void WriteCompressed(const T& value) { Write(value); }
  void Write0() { WriteBit(false); }
  void Write1() { WriteBit(true); }
  // Writes the given bits, taken from the highest bit of each byte on.
  void WriteBits(const unsigned char* data, BitSize_t numberOfBits);
  // Pads with zero bits up to the next byte boundary, then writes whole bytes.
  void WriteAlignedBytes(const unsigned char* data, unsigned int numberOfBytes);
  void AlignWriteToByteBoundary();

  // --- reading -------------------------------------------------------------------
  bool Read(bool& value);
  template <class T, std::enable_if_t<(std::is_arithmetic_v<T> || std::is_enum_v<T>) &&
                                          !std::is_same_v<T, bool>, int> = 0>
  bool Read(T& value) {
    unsigned char bytes[sizeof(T)];
    if (!ReadBits(bytes, sizeof(T) * 8)) return false;
    FromNetworkOrder(bytes, &value, sizeof(T));
    return true;
  }
  bool Read(RakNetGUID& guid) { return Read(guid.g); }
  bool Read(SystemAddress& address);
  bool Read(RakString& text);
  // Raw bytes, the counterpart of Write(const char*, unsigned).
  bool Read(char* dest, unsigned int numberOfBytes) {
    return ReadBits(reinterpret_cast<unsigned char*>(dest), numberOfBytes * 8);
  }
  bool Read(unsigned char* dest, unsigned int numberOfBytes) {
    return ReadBits(dest, numberOfBytes * 8);
  }
  // Moves numberOfBits unread bits into another stream's end.
  bool Read(BitStream* other, BitSize_t numberOfBits);
  bool Read(BitStream& other, BitSize_t numberOfBits) { return Read(&other, numberOfBits); }
  template <class T>
  bool ReadCompressed(T& value) { return Read(value); }
  bool ReadBits(unsigned char* dest, BitSize_t numberOfBits);
  bool ReadAlignedBytes(unsigned char* dest, unsigned int numberOfBytes);
  void AlignReadToByteBoundary();

  // Serialize: one call site for both directions (writing when writeToBitstream).
  template <class T>
  bool Serialize(bool writeToBitstream, T& value) {
    if (writeToBitstream) {
      Write(value);
      return true;
    }
    return Read(value);
  }

  // --- position and contents -------------------------------------------------------
  unsigned char* GetData() { return data_.empty() ? nullptr : data_.data(); }
  const unsigned char* GetData() const { return data_.empty() ? nullptr : data_.data(); }
  BitSize_t GetNumberOfBitsUsed() const { return writeBits_; }
  BitSize_t GetWriteOffset() const { return writeBits_; }
  unsigned int GetNumberOfBytesUsed() const { return BITS_TO_BYTES(writeBits_); }
  BitSize_t GetReadOffset() const { return readBits_; }
  BitSize_t GetNumberOfUnreadBits() const { return writeBits_ > readBits_ ? writeBits_ - readBits_ : 0; }
  void SetReadOffset(BitSize_t bits) { readBits_ = bits > writeBits_ ? writeBits_ : bits; }
  // Moves the end of the written data (never beyond what is allocated and written before).
  void SetWriteOffset(BitSize_t bits);
  void IgnoreBits(BitSize_t bits) { SetReadOffset(readBits_ + (bits > writeBits_ ? writeBits_ : bits)); }
  void IgnoreBytes(unsigned int bytes) { IgnoreBits(BYTES_TO_BITS((BitSize_t)bytes)); }
  void ResetReadPointer() { readBits_ = 0; }
  void ResetWritePointer() { writeBits_ = 0; }
  void Reset() {
    data_.clear();
    readBits_ = writeBits_ = 0;
  }

  // Converts between host order and network order (big-endian) for plain values.
  static void ToNetworkOrder(const void* value, unsigned char* out, size_t size);
  static void FromNetworkOrder(const unsigned char* in, void* value, size_t size);

 private:
  void WriteBit(bool bit);
  bool ReadBit(bool& bit);
  std::vector<unsigned char> data_;
  BitSize_t writeBits_ = 0;
  BitSize_t readBits_ = 0;
};

}  // namespace RakNet

// Users of the text fields get the whole RakString (included last, so either header may come first).
#include "rak_string.h"
