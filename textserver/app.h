// The server application: start-up (an embedded run serves its container;
// any other run refreshes the registration, says so and ends), the main
// frame with its saved placement, and exit.
#pragma once
#include <optional>
#include <string>
#include "platform/gui/window.h"
#include <memory>
#include "platform/mfc/frame.h"
#include "platform/mfc/winapp.h"

namespace textcomp {

inline constexpr const char* kClsid = "{158EC4A6-AA7A-11CF-9EF4-00400516DA0A}";
inline constexpr const char* kProgId = "Plexora.Text";
inline constexpr const char* kTypeName = "Plexora Text Component";
inline constexpr const char* kAppTitle = "Text Component";
inline constexpr const char* kOnlyEmbedded = "This program can only be run from within another program.";
inline constexpr const char* kOleInitFailed =
    "OLE 2.0 initialization failed.  Make sure that the OLE libraries are the correct version.";

// The placement value: ten numbers "flags,show,minx,miny,maxx,maxy,l,t,r,b";
// nothing unless all ten parse.
std::optional<WINDOWPLACEMENT> ParsePlacement(const std::string& value);
std::string FormatPlacement(const WINDOWPLACEMENT& wp);

// The main frame: a tool bar (New, Open, Save, Cut, Copy, Paste, Print,
// About) and a status bar with the CAP, NUM and SCRL indicators; closing it
// stores its placement.
class CMainFrame : public CFrameWnd {
 public:
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  int OnCreate(LPCREATESTRUCT cs);
  void OnClose();
  DECLARE_MESSAGE_MAP()
};

// Creates the program's main frame (replacing one made before), hidden,
// placed from the profile or at (0, 0), 200 x 200, then shown with
// `show_command`.
CMainFrame* CreateMainFrame(int show_command);

// Writes the server's keys under the class identifier and ProgID and the
// document type for the shell.
void RegisterServer(const std::string& program_path);

// The about box's figures: physical memory "%lu KB" and the free space of
// the current folder's file system "%lu KB Free" (in 64-bit arithmetic, so
// large disks do not wrap), or "Unavailable".
std::string PhysicalMemoryText();
std::string DiskSpaceText(const char* folder = ".");
std::string DiskSpaceText(unsigned long long free_blocks, unsigned long long block_size);

class CPadServer;

// The application object. Started with "-Embedding" or "/Embedding" it
// serves its container until the container's channel closes; started any
// other way it refreshes its registration, says so and ends.
class CPadServerApp : public CWinApp {
 public:
  CPadServerApp(int argc, char** argv, int channel_fd);
  ~CPadServerApp() override;
  // The main frame (hidden); then an embedded run offers its class object
  // and loads the settings, any other run registers and answers FALSE.
  BOOL InitInstance() override;
  // Serves until the container lets go of its channel or the frame is gone.
  int Run() override;
  // An embedded run withdraws its class object, closes the frame and saves
  // the settings; OLE is uninitialised.
  int ExitInstance() override;

 private:
  int argc_;
  char** argv_;
  int channel_fd_;
  bool embedded_ = false;
  bool ole_ = false;
  bool settings_loaded_ = false;
  std::unique_ptr<CPadServer> server_;
};

// The program: with "-Embedding" or "/Embedding" it serves until its
// container's channel `channel_fd` closes; otherwise it registers and ends.
int RunServer(int argc, char** argv, int channel_fd);

}  // namespace textcomp
