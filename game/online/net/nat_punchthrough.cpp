// NAT punch-through client and facilitator.
#include "nat_punchthrough.h"

namespace RakNet {
}  // namespace RakNet
