// Names of the message ids as text, for logs and status lines.
#pragma once

namespace RakNet {

class PacketLogger {
 public:
  // "ID_CONNECTION_ATTEMPT_FAILED" and so on; "Unknown" for an id without a name.
  static const char* BaseIDTOString(unsigned char id);
};

}  // namespace RakNet
