// Course archives made in the test: real members through minizip's zip interface, and
// raw patches for what a well-behaved writer never makes (wrong CRCs, other methods).
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct FixtureMember {
  std::string name;
  std::string data;
  bool bad_crc = false;  // stored with a CRC that does not match the data
  int patched_method = -1;  // written stored, then the method field rewritten to this
  std::uint32_t dos_date_time = 0x5A2C6000;  // 2025-01-12 12:00:00
  long stated_size = -1;  // stored, with this size in the headers instead of the data's own
};

inline bool write_fixture_archive(const std::string& path, const std::vector<FixtureMember>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  for (const FixtureMember& m : members) {
    zip_fileinfo info{};
    info.dosDate = m.dos_date_time;
    bool raw = m.bad_crc || m.patched_method >= 0 || m.stated_size >= 0;
    if (raw) {
      zipOpenNewFileInZip2(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
      zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size()));
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size()));
      zipCloseFileInZipRaw(zip, m.stated_size >= 0 ? static_cast<uLong>(m.stated_size) : m.data.size(),
                           m.bad_crc ? crc ^ 0x1234u : crc);
    } else {
      zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
      zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size()));
      zipCloseFileInZip(zip);
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK) return false;

  // Rewrite the method of the members that ask for it, in local headers and central directory.
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8)); };
  for (const FixtureMember& m : members) {
    if (m.patched_method < 0) continue;
    for (std::size_t i = 0; i + 46 < bytes.size(); ++i) {
      bool local = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4;
      bool central = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2;
      if (!local && !central) continue;
      std::size_t name_at = i + (local ? 30 : 46), length = u16(i + (local ? 26 : 28));
      if (name_at + length > bytes.size() || std::string(&bytes[name_at], length) != m.name) continue;
      std::size_t method_at = i + (local ? 8 : 10);
      bytes[method_at] = static_cast<char>(m.patched_method & 0xFF);
      bytes[method_at + 1] = static_cast<char>(m.patched_method >> 8);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
