// The designer dialog and its handlers; the slot rules themselves live in hole_slots.
#include "designer_dialog.h"

#include <unistd.h>

#include "editor_folders.h"
#include "hole_slots.h"
#include "hole_values_dialog.h"

namespace {

// The hole radios take ID_HOLE_ONE + k for k from 0 to 17, so the ids 1033..1050 must stay free of
// the other controls.
enum ControlId {
  ID_HOLE_TREE = 1019,
  ID_HOLE_LIST = 1023,
  ID_MUSIC_TREE = 1024,
  ID_MUSIC_LIST = 1025,
  ID_HOLE_ONE = 1033,
  ID_HOLE_TEXT = 1052,
  ID_MUSIC_TEXT = 1053,
  ID_CLEAR_HOLE = 1054,
  ID_CLEAR_MUSIC = 1055,
  ID_PAR = 1057,
  ID_CLEAR_ALL = 1059,
  ID_HOLES_GROUP = 1060,
  ID_VIEW_ALL = 1118,
};

// Falls back to "/" when the current folder cannot be read.
wxString start_folder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? wxString::FromUTF8(buffer) : wxString("/");
}

}  // namespace

// Every position and size is in dialog units, converted by UnitsToPixels after the base class has
// set the font. Both trees and lists start in the current folder until OnInitDialog opens the
// remembered ones.
CDesignerDialog::CDesignerDialog(wxWindow* parent) : CDialog(parent, "Plotwright", 397, 306) {
  // Group boxes first so that the controls inside them stay on top.
  AddGroup("Current Hole Values", 7, 199, 383, 100);
  AddGroup("Holes", 14, 210, 203, 81, ID_HOLES_GROUP);

  wxString folder = start_folder();
  AddLabel("Hole Topography Files Folder", 33, 7, 93, 8);
  m_hole_tree = new CExplorerTree(this, ID_HOLE_TREE, folder, UnitsToPixels(7, 17), UnitsToPixels(wxSize(137, 78)));
  AddLabel("Hole Topography Files (*.TOP)", 33, 99, 99, 8);
  m_hole_files = new CFileView(this, ID_HOLE_LIST, ".top", UnitsToPixels(7, 110), UnitsToPixels(wxSize(137, 78)));
  AddLabel("Music Files Folder", 212, 7, 57, 8);
  m_music_tree = new CExplorerTree(this, ID_MUSIC_TREE, folder, UnitsToPixels(173, 16), UnitsToPixels(wxSize(137, 78)));
  AddLabel("Music Files (*.MID)", 211, 98, 60, 8);
  m_music_files = new CFileView(this, ID_MUSIC_LIST, ".mid", UnitsToPixels(173, 110), UnitsToPixels(wxSize(137, 78)));
  m_hole_files->SetCurrentFolder(folder);
  m_music_files->SetCurrentFolder(folder);

  AddButton(wxID_CANCEL, "Exit", 326, 112, 50, 14);
  AddButton(ID_VIEW_ALL, "View All", 326, 132, 50, 14);
  AddButton(ID_CLEAR_ALL, "Clear All", 326, 152, 50, 14);
  AddButton(wxID_OK, "Save Course File", 319, 172, 64, 14, true);

  // Slot k goes in column k / 6, row k % 6: k = 8 sits at x 84, y 244. Only the first radio starts
  // a group, so all 18 are one group.
  static const int column_x[3] = {26, 84, 148};
  for (int k = 0; k < 18; ++k) {
    int x = column_x[k / 6], y = 224 + 10 * (k % 6);
    m_holes[k] = new wxRadioButton(this, ID_HOLE_ONE + k, hole_radio_text(k), UnitsToPixels(x, y),
                                   wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
  }
  AddLabel("Par", 228, 246, 12, 8);
  wxArrayString pars;
  // Entry p sits at index p - 1, so the selection index is what set_selected_par receives, and the
  // description stores it plus one: selection 3 is par 4.
  for (int p = 1; p <= 9; ++p) pars.Add(wxString::Format("%d", p));
  m_par = new wxChoice(this, ID_PAR, UnitsToPixels(228, 258), UnitsToPixels(wxSize(43, 14)), pars);
  AddButton(ID_CLEAR_HOLE, "Clear Hole", 290, 210, 50, 14);
  AddLabel("Hole Topography File", 288, 225, 68, 8);
  m_hole_file = new wxTextCtrl(this, ID_HOLE_TEXT, "", UnitsToPixels(259, 235), UnitsToPixels(wxSize(125, 14)),
                               wxTE_READONLY | wxBORDER_SUNKEN);
  AddButton(ID_CLEAR_MUSIC, "Clear Music", 290, 255, 50, 14);
  AddLabel("Music File", 288, 271, 60, 8);
  m_music_file = new wxTextCtrl(this, ID_MUSIC_TEXT, "", UnitsToPixels(259, 281), UnitsToPixels(wxSize(125, 14)),
                                wxTE_READONLY | wxBORDER_SUNKEN);

  // The handler at index k is bound to ID_HOLE_ONE + k and shows slot k, so this table's order
  // must match the ids.
  void (CDesignerDialog::*radio_handlers[18])() = {
      &CDesignerDialog::OnHoleOne,      &CDesignerDialog::OnHoleTwo,       &CDesignerDialog::OnHoleThree,
      &CDesignerDialog::OnHoleFour,     &CDesignerDialog::OnHoleFive,      &CDesignerDialog::OnHoleSix,
      &CDesignerDialog::OnHoleSeven,    &CDesignerDialog::OnHoleEight,     &CDesignerDialog::OnHoleNine,
      &CDesignerDialog::OnHoleTen,      &CDesignerDialog::OnHoleEleven,    &CDesignerDialog::OnHoleTwelve,
      &CDesignerDialog::OnHoleThirteen, &CDesignerDialog::OnHoleFourteen,  &CDesignerDialog::OnHoleFifteen,
      &CDesignerDialog::OnHoleSixteen,  &CDesignerDialog::OnHoleSeventeen, &CDesignerDialog::OnHoleEighteen};
  for (int k = 0; k < 18; ++k) {
    auto handler = radio_handlers[k];
    Bind(wxEVT_RADIOBUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, ID_HOLE_ONE + k);
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearHole(); }, ID_CLEAR_HOLE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearMusic(); }, ID_CLEAR_MUSIC);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangePar(); }, ID_PAR);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClearAll(); }, ID_CLEAR_ALL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewAll(); }, ID_VIEW_ALL);
  // These controls report clicks and folder changes through callbacks, not wx events.
  m_hole_files->OnItemClick = [this] { OnItemClickHoleFiles(); };
  m_music_files->OnItemClick = [this] { OnItemClickMusicFiles(); };
  m_hole_tree->OnDirChanged = [this] { OnDirChangedHoleFolder(); };
  m_music_tree->OnDirChanged = [this] { OnDirChangedMusicFolder(); };
}

// An empty remembered folder leaves the tree at the start folder. Otherwise the tree is set to the
// first step and clicked through each part to open them, then given the full path. The list
// follows the path the tree reports, not the remembered text.
void CDesignerDialog::OpenRememberedFolder(CExplorerTree* tree, CFileView* list, const std::string& folder) {
  if (folder.empty()) return;
  FolderOpenSteps steps = folder_open_steps(folder);
  tree->SetInitialDir(wxString::FromUTF8(steps.initial_dir));
  for (const std::string& part : steps.clicks) tree->FolderClick(wxString::FromUTF8(part));
  tree->SetPath(wxString::FromUTF8(folder));
  list->SetCurrentFolder(tree->GetPath());
}

// DoModal runs this before the dialog shows. The settings must be read first because
// OpenRememberedFolder uses holes_folder and music_folder. Slot 0 is marked selected, and the
// fields show NONE_TEXT and no par without reading the slot.
bool CDesignerDialog::OnInitDialog() {
  read_folder_settings();
  OpenRememberedFolder(m_hole_tree, m_hole_files, holes_folder);
  OpenRememberedFolder(m_music_tree, m_music_files, music_folder);
  m_hole_files->SetViewStyle(1);
  m_music_files->SetViewStyle(1);
  selected_hole = 0;
  m_holes[0]->SetValue(true);
  m_hole_file->SetValue(NONE_TEXT);
  m_music_file->SetValue(NONE_TEXT);
  m_par->SetSelection(wxNOT_FOUND);
  return true;
}

// A negative par_selection from select_hole shows no par.
void CDesignerDialog::ShowHoleSlot(int k) {
  SlotView view = select_hole(k);
  m_hole_file->SetValue(wxString::FromUTF8(view.top_text));
  m_music_file->SetValue(wxString::FromUTF8(view.mid_text));
  m_par->SetSelection(view.par_selection < 0 ? wxNOT_FOUND : view.par_selection);
}

void CDesignerDialog::OnHoleOne() { ShowHoleSlot(0); }
void CDesignerDialog::OnHoleTwo() { ShowHoleSlot(1); }
void CDesignerDialog::OnHoleThree() { ShowHoleSlot(2); }
void CDesignerDialog::OnHoleFour() { ShowHoleSlot(3); }
void CDesignerDialog::OnHoleFive() { ShowHoleSlot(4); }
void CDesignerDialog::OnHoleSix() { ShowHoleSlot(5); }
void CDesignerDialog::OnHoleSeven() { ShowHoleSlot(6); }
void CDesignerDialog::OnHoleEight() { ShowHoleSlot(7); }
void CDesignerDialog::OnHoleNine() { ShowHoleSlot(8); }
void CDesignerDialog::OnHoleTen() { ShowHoleSlot(9); }
void CDesignerDialog::OnHoleEleven() { ShowHoleSlot(10); }
void CDesignerDialog::OnHoleTwelve() { ShowHoleSlot(11); }
void CDesignerDialog::OnHoleThirteen() { ShowHoleSlot(12); }
void CDesignerDialog::OnHoleFourteen() { ShowHoleSlot(13); }
void CDesignerDialog::OnHoleFifteen() { ShowHoleSlot(14); }
void CDesignerDialog::OnHoleSixteen() { ShowHoleSlot(15); }
void CDesignerDialog::OnHoleSeventeen() { ShowHoleSlot(16); }
void CDesignerDialog::OnHoleEighteen() { ShowHoleSlot(17); }

// Clears the hole file and the par of the selected slot; its music stays.
void CDesignerDialog::OnClearHole() {
  m_hole_file->SetValue(NONE_TEXT);
  clear_hole_slot();
  m_par->SetSelection(wxNOT_FOUND);
}

void CDesignerDialog::OnClearMusic() {
  m_music_file->SetValue(NONE_TEXT);
  clear_music_slot();
}

void CDesignerDialog::OnSelchangePar() { set_selected_par(m_par->GetSelection()); }

// Nothing changes unless the user answers Yes. Afterwards hole 1 is selected, both fields show
// NONE_TEXT, and the par list shows slot 0's par index.
void CDesignerDialog::OnClearAll() {
  if (!AskYesNo("Do you really want to clear all holes?", "Clear holes")) return;
  clear_all_holes();
  m_holes[0]->SetValue(true);
  m_hole_file->SetValue(NONE_TEXT);
  m_music_file->SetValue(NONE_TEXT);
  m_par->SetSelection(hole_slots.par_index[0] < 0 ? wxNOT_FOUND : hole_slots.par_index[0]);
}

void CDesignerDialog::OnViewAll() {
  CHoleValuesDialog values(nullptr);
  values.DoModal();
}

// Only complete slots are counted. With none, nothing is saved. A case clash is shown first, and
// No stops the save. holes_to_save is set before saving because the writer reads it. The dialog
// stays open after saving.
void CDesignerDialog::OnOK() {
  int holes = count_complete_slots();
  if (holes == 0) {
    TellOk("Can't save Zero holes", "Zero Holes");
    return;
  }
  NameClash clash = names_differing_only_in_case(holes);
  if (clash.found() && !AskYesNo(wxString::FromUTF8(name_clash_question_text(clash)), "Names differ only in case"))
    return;
  holes_to_save = holes;
  if (AskYesNo(wxString::FromUTF8(save_question_text(holes)), "About to save course")) save_course_file();
}

// No keeps the dialog open. Yes clears all slots and stores the folders before ending. The close
// box and Esc come here too.
void CDesignerDialog::OnCancel() {
  if (!AskYesNo("Do you really want to exit?", "Confirm exit")) return;
  clear_all_holes();
  WriteFolderSettings();
  EndModal(wxID_CANCEL);
}

// The list item's display name and path go to pick_hole_file, and the returned name is what the
// field shows.
void CDesignerDialog::OnItemClickHoleFiles() {
  ListItem item = m_hole_files->GetFirstSelectedItem();
  if (!item.IsValid()) return;  // a click with nothing selected picks nothing
  std::string name = pick_hole_file(item.GetDisplayName().utf8_string(), item.GetPath().utf8_string());
  m_hole_file->SetValue(wxString::FromUTF8(name));
}

void CDesignerDialog::OnItemClickMusicFiles() {
  ListItem item = m_music_files->GetFirstSelectedItem();
  if (!item.IsValid()) return;
  std::string name = pick_music_file(item.GetDisplayName().utf8_string(), item.GetPath().utf8_string());
  m_music_file->SetValue(wxString::FromUTF8(name));
}

// Each file list follows the folder now open in its tree.
void CDesignerDialog::OnDirChangedHoleFolder() { m_hole_files->SetCurrentFolder(m_hole_tree->GetPath()); }
void CDesignerDialog::OnDirChangedMusicFolder() { m_music_files->SetCurrentFolder(m_music_tree->GetPath()); }

// When either folder cannot be remembered, neither is written, so both keep the values the file
// held before.
void CDesignerDialog::WriteFolderSettings() {
  std::string holes = m_hole_tree->GetPath().utf8_string(), music = m_music_tree->GetPath().utf8_string();
  // The file keeps the folders it had when the new ones cannot be stored, and the user learns
  // why they will not come back next time.
  if (!folder_can_be_remembered(holes) || !folder_can_be_remembered(music))
    TellOk("A folder whose name holds \"*\" cannot be remembered; the folders remembered before are kept.",
           "Folders not remembered");
  else
    write_folder_settings(holes, music);
}
