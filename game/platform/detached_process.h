// Starting another program without waiting for it: the help page viewer and the course editor.
#pragma once

// The service behind start_detached_process; tests install a recorder.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` (looked up on PATH when search_path) with one argument, or none when
  // `argument` is null; false when it could not be started.
  virtual bool launch(const char* program, bool search_path, const char* argument) = 0;
};

// The real launcher unless a test installed another (nullptr restores it).
void set_process_launcher(ProcessLauncher* launcher);
// posix_spawn in the current directory with the game's environment; never waits for the
// program, but collects its exit in the background so that no zombie is left behind.
bool start_detached_process(const char* program, bool search_path, const char* argument);
