// RakThread: detached threads for plain functions.
#include "rak_thread.h"

#include <pthread.h>

namespace RakNet {

int RakThread::Create(void* (*start_address)(void*), void* arglist, int priority) {
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Detached, so the thread frees its own resources when it ends; nothing joins it, the handle is
  // dropped, and priority is never applied.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int result = pthread_create(&thread, &attributes, start_address, arglist);
  pthread_attr_destroy(&attributes);
  return result;
}

}  // namespace RakNet
