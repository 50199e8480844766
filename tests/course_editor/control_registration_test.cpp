// The start-up registration check, driven through a fake registry that logs every call.
#include <gtest/gtest.h>

#include <map>

#include "control_registration.h"

namespace {

// Stands in for the registry: read_default_value answers from keys, every other call is appended
// to log, and the flag and result fields decide whether each step succeeds.
class FakeRegistry : public ControlRegistry {
 public:
  std::map<std::string, std::string> keys;
  // ole_ok and cwd_ok are what ole_initialize and current_directory report.
  bool ole_ok = true, cwd_ok = true;
  // Registration paths expected below are this folder plus /activex/ and the control's file name.
  std::string cwd = "/games/zembrook";
  // A nonzero value makes the matching registration call fail in the cases below.
  int tree_result = 0, list_result = 0;
  std::vector<std::string> log;

  bool read_default_value(const std::string& key, std::string& value) override {
    auto it = keys.find(key);
    // A key absent from keys reads as not found, which is how the cases mark a control as
    // unregistered.
    if (it == keys.end()) return false;
    value = it->second;
    return true;
  }
  bool ole_initialize() override {
    log.push_back("ole init");
    return ole_ok;
  }
  void ole_uninitialize() override { log.push_back("ole uninit"); }
  bool current_directory(std::string& directory) override {
    log.push_back("cwd");
    directory = cwd;
    return cwd_ok;
  }
  int register_folder_tree_control(const std::string& path) override {
    log.push_back("register tree " + path);
    return tree_result;
  }
  int register_file_list_control(const std::string& path) override {
    log.push_back("register list " + path);
    return list_result;
  }
  void free_folder_tree_module() override { log.push_back("free tree"); }
  void free_file_list_module() override { log.push_back("free list"); }
  void message_box(const std::string& text, const std::string& caption) override {
    log.push_back("box " + caption + ": " + text);
  }
};

// Message text that each failure case expects after the Terminating: caption.
const std::string TREE_TEXT =
    "Couldn't Load Directory Tree Activex Control\nYou must use Command Line load of dir_tree.ocx\nSyntax: regsvr32 "
    "dir_tree.ocx";
const std::string LIST_TEXT =
    "Couldn't Load File List Activex Control\nYou must use Command Line load of file_list.ocx\nSyntax: regsvr32 "
    "file_list.ocx";

}  // namespace

TEST(ControlRegistration, EachPathCallsInOrderAndShowsItsMessage) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    bool tree_registered, list_registered;
    // setup adjusts the fake after the keys are filled in and before the check runs.
    void (*setup)(FakeRegistry&);
    bool expected;
    // The exact calls expected, in order; an empty log means both controls were already registered
    // and nothing, not even OLE, was started.
    Log log;
  } cases[] = {
      {"both registered", true, true, [](FakeRegistry&) {}, true, {}},
      {"both missing", false, false, [](FakeRegistry&) {}, true,
       {"ole init", "cwd", "register tree /games/zembrook/activex/dir_tree.ocx",
        "register list /games/zembrook/activex/file_list.ocx", "free tree", "free list", "ole uninit"}},
      {"root directory", false, true, [](FakeRegistry& r) { r.cwd = "/"; }, true,
       {"ole init", "cwd", "register tree /activex/dir_tree.ocx", "free tree", "ole uninit"}},
      {"OLE fails", false, true, [](FakeRegistry& r) { r.ole_ok = false; }, false,
       {"ole init", "box Terminating: Couldn't Initialize OLE"}},
      {"no current directory", true, false, [](FakeRegistry& r) { r.cwd_ok = false; }, false,
       {"ole init", "cwd", "ole uninit", "box Terminating: Couldn't Find Current Directory"}},
      {"tree fails", false, false, [](FakeRegistry& r) { r.tree_result = 1; }, false,
       {"ole init", "cwd", "register tree /games/zembrook/activex/dir_tree.ocx", "ole uninit",
        "box Terminating: " + TREE_TEXT}},
      {"list fails after the tree", false, false, [](FakeRegistry& r) { r.list_result = 1; }, false,
       {"ole init", "cwd", "register tree /games/zembrook/activex/dir_tree.ocx",
        "register list /games/zembrook/activex/file_list.ocx", "free tree", "ole uninit",
        "box Terminating: " + LIST_TEXT}},
      {"list fails alone", true, false, [](FakeRegistry& r) { r.list_result = 1; }, false,
       {"ole init", "cwd", "register list /games/zembrook/activex/file_list.ocx", "ole uninit",
        "box Terminating: " + LIST_TEXT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry;
    // These key and description pairs are what the check accepts as already registered.
    if (c.tree_registered) registry.keys["NEWEX.ExplorerTreeCtrl.1"] = "ExplorerTree Control";
    if (c.list_registered) registry.keys["FILEVIEW.FileViewCtrl.1"] = "FileView ActiveX Control 3.0";
    c.setup(registry);
    // Across the cases: the tree is registered before the list and a tree failure stops before the
    // list is tried, a module is freed only after its registration succeeded, OLE once started is
    // uninitialized before any message box, and the root folder gives /activex/ with no doubled
    // slash.
    EXPECT_EQ(ensure_controls_registered(registry), c.expected);
    EXPECT_EQ(registry.log, c.log);
  }
}

TEST(ControlRegistration, AnotherDescriptionMeansRegisteringAgain) {
  FakeRegistry registry;
  registry.keys["NEWEX.ExplorerTreeCtrl.1"] = "ExplorerTree Control";
  // The description reads 2.0 where 3.0 is expected, so only the file list is registered again.
  registry.keys["FILEVIEW.FileViewCtrl.1"] = "FileView ActiveX Control 2.0";
  EXPECT_TRUE(ensure_controls_registered(registry));
  EXPECT_EQ(registry.log, (std::vector<std::string>{"ole init", "cwd",
                                                    "register list /games/zembrook/activex/file_list.ocx",
                                                    "free list", "ole uninit"}));
  // The comparison is case-sensitive, so this lowercase text again causes the five-call
  // registration of the list.
  registry.keys["FILEVIEW.FileViewCtrl.1"] = "fileview activex control 3.0";  // case counts
  registry.log.clear();
  EXPECT_TRUE(ensure_controls_registered(registry));
  EXPECT_EQ(registry.log.size(), 5u);

  BuiltInControlRegistry built_in;  // the program's own: nothing to register
  EXPECT_TRUE(ensure_controls_registered(built_in));
}
