// Starts ZembrookRooms as a child process and reads the ports it announces.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace rooms_test {

// The destructor sends SIGTERM and reaps the child, so a test that lets the object go out of scope
// also ends the server.
class RoomsProcess {
 public:
  // Starts the program with these arguments; ok() tells whether it announced itself.
  explicit RoomsProcess(const std::vector<std::string>& args) {
    int out[2];
    // If the pipe cannot be made, pid_ stays -1 and ok_ false, so Stop returns -1 without
    // signalling anything.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end; O_CLOEXEC closes both original pipe ends in
    // the child at exec while the duplicated descriptor 1 stays open.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all = {ZEMBROOK_RUN_DIR "/ZembrookRooms"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must stay alive until posix_spawn returns.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or read would never see end of file after the child
    // exits.
    close(out[1]);
    // The announcement line: "... http://ADDR:PORT, facilitator on UDP ADDR:PORT".
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    // One byte per read so nothing past the first newline is consumed; each byte may wait up to 30
    // seconds, and end of file, an error or a silent wait stops the loop.
    while (pid_ > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 30000) == 1 && read(out[0], &c, 1) == 1)
      line += c;
    close(out[0]);
    unsigned a, b, cc, d, e, f, g, h;
    ok_ = std::sscanf(line.c_str(), "ZembrookRooms: rooms list on http://%u.%u.%u.%u:%hu, facilitator on UDP %u.%u.%u.%u:%hu",
                      &a, &b, &cc, &d, &http_port_, &e, &f, &g, &h, &udp_port_) == 10;
    announcement_ = line;
  }
  ~RoomsProcess() { Stop(); }

  // SIGTERM, then the exit status (0 for a clean end).
  int Stop() {
    // A second call, or one after a failed start, returns the saved status without signalling.
    if (pid_ <= 0) return exit_status_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal reports 128 plus its number, so dying of an unhandled SIGTERM (15)
    // gives 143.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_status_;
  }

  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }
  const std::string& announcement() const { return announcement_; }
  unsigned short http_port() const { return http_port_; }
  unsigned short udp_port() const { return udp_port_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  int exit_status_ = -1;
  unsigned short http_port_ = 0, udp_port_ = 0;
  std::string announcement_;
};

}  // namespace rooms_test
