// The designer's folder tree (ExplorerTree) and file list (FileView), built on
// wxGenericDirCtrl and wxListCtrl, offering the members the designer uses.
#pragma once

#include <wx/wx.h>

#include <wx/dirctrl.h>
#include <wx/listctrl.h>

#include <functional>

// A folder tree showing folders only.
class CExplorerTree : public wxGenericDirCtrl {
 public:
  CExplorerTree(wxWindow* parent, int id, const wxString& initial_folder, const wxPoint& pos, const wxSize& size);
  // `Path`: the selected folder ("" when none); SetPath opens the tree at a folder.
  using wxGenericDirCtrl::GetPath;
  using wxGenericDirCtrl::SetPath;
  void SetInitialDir(const wxString& folder);
  // Opens the subfolder `part` of the selected folder.
  void FolderClick(const wxString& part);
  std::function<void()> OnDirChanged;  // the selected folder changed
};

// The first selected entry of a file list: its name and its full path.
class ListItem {
 public:
  ListItem() = default;
  ListItem(const wxString& name, const wxString& path) : name_(name), path_(path), valid_(true) {}
  bool IsValid() const { return valid_; }
  wxString GetDisplayName() const { return name_; }
  wxString GetPath() const { return path_; }

 private:
  wxString name_, path_;
  bool valid_ = false;
};

// The files of one folder that match an extension, without regard to case.
class CFileView : public wxListCtrl {
 public:
  CFileView(wxWindow* parent, int id, const wxString& extension, const wxPoint& pos, const wxSize& size);
  void SetViewStyle(long style);
  void SetCurrentFolder(const wxString& folder);
  wxString GetCurrentFolder() const { return folder_; }
  ListItem GetFirstSelectedItem() const;
  // Fires on every click on an item, the selected one included; never on a selection by keys.
  std::function<void()> OnItemClick;

 private:
  void Fire();
  wxString extension_, folder_;
  long view_style_ = 1;
};
