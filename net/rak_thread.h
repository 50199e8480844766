// RakThread: starts a detached thread running a plain function.
#pragma once

namespace RakNet {

#define RAK_THREAD_DECLARATION(functionName) void* functionName(void* arguments)

class RakThread {
 public:
  // Runs start_address(arglist) on a new detached thread; 0 on success. The priority is
  // accepted for familiarity; every thread runs at the normal priority.
  static int Create(void* (*start_address)(void*), void* arglist, int priority = 0);
};

}  // namespace RakNet
