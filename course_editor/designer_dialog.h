// The designer dialog: two folder and file pickers, 18 hole radios, the par list and the
// buttons that clear, view and save the course.
#pragma once

#include "dialog_layer.h"
#include "folder_controls.h"

class CDesignerDialog : public CDialog {
 public:
  explicit CDesignerDialog(wxWindow* parent);
  bool OnInitDialog() override;
  void OnOK() override;      // Save Course File
  void OnCancel() override;  // Exit, Esc and the close box

  void OnHoleOne();
  void OnHoleTwo();
  void OnHoleThree();
  void OnHoleFour();
  void OnHoleFive();
  void OnHoleSix();
  void OnHoleSeven();
  void OnHoleEight();
  void OnHoleNine();
  void OnHoleTen();
  void OnHoleEleven();
  void OnHoleTwelve();
  void OnHoleThirteen();
  void OnHoleFourteen();
  void OnHoleFifteen();
  void OnHoleSixteen();
  void OnHoleSeventeen();
  void OnHoleEighteen();
  void OnClearHole();
  void OnClearMusic();
  void OnSelchangePar();
  void OnClearAll();
  void OnViewAll();
  void OnItemClickHoleFiles();
  void OnItemClickMusicFiles();
  void OnDirChangedHoleFolder();
  void OnDirChangedMusicFolder();
  void WriteFolderSettings();

 private:
  void ShowHoleSlot(int k);
  void OpenRememberedFolder(CExplorerTree* tree, CFileView* list, const std::string& folder);

  wxChoice* m_par = nullptr;            // 1057
  wxRadioButton* m_holes[18] = {};      // 1033..1050
  wxTextCtrl* m_hole_file = nullptr;    // 1052
  wxTextCtrl* m_music_file = nullptr;   // 1053
  CFileView* m_hole_files = nullptr;    // 1023
  CExplorerTree* m_hole_tree = nullptr;  // 1019
  CFileView* m_music_files = nullptr;   // 1025
  CExplorerTree* m_music_tree = nullptr;  // 1024
};

// The save dialog, the writing and the closing message; 1 when a file was chosen, 0 when cancelled.
int save_course_file();
