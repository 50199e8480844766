// The course editor program: the control check, the start dialog and the designer.
#include <wx/wx.h>

#include "control_registration.h"
#include "designer_dialog.h"
#include "start_dialog.h"

class CCourseEditorApp : public wxApp {
 public:
  bool OnInit() override { return true; }
  int OnRun() override {
    InitInstance();
    return 0;
  }
  // The whole run: the program ends when the start dialog closes.
  bool InitInstance();
};

// Builds and runs one designer dialog.
void run_designer_dialog() {
  CDesignerDialog designer(nullptr);
  designer.DoModal();
}

bool CCourseEditorApp::InitInstance() {
  BuiltInControlRegistry registry;
  if (!ensure_controls_registered(registry)) return false;
  {
    CStartDialog start(nullptr);
    int result = start.DoModal();
    if (result == wxID_OK) run_designer_dialog();
  }
  return false;
}

wxIMPLEMENT_APP(CCourseEditorApp);
