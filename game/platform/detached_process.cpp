// Starting another program without waiting for it, and reaping it when it ends.
#include "platform/detached_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

// Waits for that one child only, so other children of the game are left to their owners.
void reap_when_done(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SpawnLauncher : public ProcessLauncher {
 public:
  bool launch(const char* program, bool search_path, const char* argument) override {
    if (!program || !*program) return false;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    int result = search_path ? ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ)
                             : ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    if (result != 0) return false;
    reap_when_done(pid);
    return true;
  }
};

SpawnLauncher spawn_launcher;
ProcessLauncher* current_launcher = &spawn_launcher;

}  // namespace

void set_process_launcher(ProcessLauncher* launcher) { current_launcher = launcher ? launcher : &spawn_launcher; }

bool start_detached_process(const char* program, bool search_path, const char* argument) {
  return current_launcher->launch(program, search_path, argument);
}
