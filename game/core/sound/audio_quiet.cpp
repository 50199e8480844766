// Silences OpenAL Soft's log and ALSA's error printer; both would otherwise report on the
// standard error stream, at every device open, that a machine has no sound card.
#include "core/sound/audio_quiet.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

// ALSA's error handler type: (file, line, function, error, format, ...).
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_audio_back_ends() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A value the user set (to debug their sound set-up) is kept.
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    // ALSA is loaded by both libraries; its handler is global to the process. The library
    // stays loaded for the whole run so the handler stays in place.
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
      if (auto set_handler = reinterpret_cast<SetAlsaErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(ignore_alsa_error);
    }
  });
}
