// A small module for testing the host runtime and sealcad: it registers commands and a
// pull-down menu, loads the raster-image module, watches documents, and writes every message
// and event it sees on the command line as "[module] ...", so a test reads the whole story
// from the frontend's record or from sealcad's standard output.
#include <cstdlib>
#include <string>

#include "host/db/database.h"
#include "host/runtime/automation.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/editor.h"

#ifndef TEST_MODULE_API_VERSION
#define TEST_MODULE_API_VERSION 19
#endif

namespace {

void journal(const char16_t* text) { acutPrintf(u"[module] %s\n", text); }

std::u16string documentName(AcApDocument* doc) {
  const std::u16string name = doc ? doc->fileName() : u"";
  return name.empty() ? u"(unnamed)" : name;
}

class DocumentWatcher : public AcApDocManagerReactor {
 public:
  void documentToBeDestroyed(AcApDocument* doc) override {
    journal((u"about to destroy " + documentName(doc)).c_str());
  }
};
DocumentWatcher watcher;

void helloCommand() { journal(u"hello"); }

// Asks for a position and a corner, as the signing command does.
void askCommand() {
  ads_point first = {0, 0, 0}, second = {0, 0, 0};
  if (acedGetPoint(nullptr, u"\nPosition: ", first) != RTNORM) {
    journal(u"point cancelled");
    return;
  }
  if (acedGetCorner(first, u"\nOther corner: ", second) != RTNORM) {
    journal(u"corner cancelled");
    return;
  }
  acutPrintf(u"[module] rectangle %g,%g %g,%g\n", first[0], first[1], second[0], second[1]);
}

// Queues the image-frame commands behind itself and checks they have not run yet.
void frameCommand() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (!doc) return journal(u"no document");
  acDocManagerPtr()->sendStringToExecute(doc, u"IMAGEFRAME 2 ", false, true, false);
  acDocManagerPtr()->sendStringToExecute(doc, u"IMAGEFRAME 0 ", false, true, false);
  const auto frame = doc->database()->header().intValue("$IMAGEFRAME");
  acutPrintf(u"[module] frame queued, setting now %d\n", frame ? static_cast<int>(*frame) : -1);
}

// Saves the working database and ignores the result, as careless module code would.
void saveCommand() {
  AcDbDatabase* db = acdbHostApplicationServices()->workingDatabase();
  if (db) (void)db->save();
  journal(u"saved");
}

void alertCommand() {
  acedAlert(u"警告: test alert");
  const int answer = hostMessageBox(acedGetAcadFrame(), u"Continue?", u"提示", HOST_MB_OKCANCEL | HOST_MB_ICONQUESTION);
  journal(answer == HOST_IDOK ? u"box ok" : u"box cancel");
}

void byeCommand() { journal(u"bye"); }

void createMenu() {
  IAcadApplication* app = AcadGetIDispatch(true);
  void* raw = nullptr;
  if (!app || app->QueryInterface(kIidAcadApplication, &raw) != kAcadOk) return;
  app->Release();
  auto* acad = static_cast<IAcadApplication*>(raw);
  acad->put_Visible(true);
  IAcadMenuBar* bar = nullptr;
  IAcadMenuGroups* groups = nullptr;
  acad->get_MenuBar(&bar);
  acad->get_MenuGroups(&groups);
  acad->Release();
  long count = 0;
  bar->get_Count(&count);
  IAcadMenuGroup* group = nullptr;
  groups->Item(0, &group);
  IAcadPopupMenus* menus = nullptr;
  group->get_Menus(&menus);
  IAcadPopupMenu* menu = nullptr;
  if (menus->Add(u"Test电子签章(&A)", &menu) != kAcadOk || !menu) return journal(u"Menu not created.");
  menu->AddMenuItem(0, u"Hello", u"GLOBAL_HELLO ", nullptr);
  menu->AddSeparator(1, nullptr);
  IAcadPopupMenuItem* last = nullptr;
  menu->AddMenuItem(2, u"Bye", u"GLOBAL_BYE ", &last);
  menu->InsertInMenuBar(count - 2);
  last->put_HelpString(u"Help");
}

// Stands in for a seal module's verify command: a drawing whose name holds "crash" ends the
// process at once, as a module would that crashed on a hostile drawing; any other drawing is
// found to have no seal (ArxVemoCadVerificationReport below).
void signCheckCommand() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  if (doc && documentName(doc).find(u"crash") != std::u16string::npos) std::abort();
}

AcRx::AppRetCode init(void* appId) {
  journal(u"init");
  acrxDynamicLinker()->unlockApplication(appId);
  acrxRegisterAppMDIAware(appId);
  createMenu();
  AcEdCommandStack* stack = static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(ACRX_COMMAND_DOCK));
  stack->addCommand(u"TEST_GROUP1", u"GLOBAL_HELLO", u"LOCAL_HELLO", ACRX_CMD_MODAL, helloCommand);
  stack->addCommand(u"TEST_GROUP1", u"GLOBAL_ASK", u"LOCAL_ASK", ACRX_CMD_MODAL, askCommand);
  stack->addCommand(u"TEST_GROUP1", u"GLOBAL_FRAME", u"LOCAL_FRAME", ACRX_CMD_MODAL, frameCommand);
  stack->addCommand(u"TEST_GROUP1", u"GLOBAL_SAVE", u"LOCAL_SAVE", ACRX_CMD_MODAL, saveCommand);
  stack->addCommand(u"TEST_GROUP1", u"GLOBAL_ALERT", u"LOCAL_ALERT", ACRX_CMD_MODAL, alertCommand);
  stack->addCommand(u"TEST_GROUP2", u"GLOBAL_BYE", u"LOCAL_BYE", ACRX_CMD_MODAL, byeCommand);
  stack->addCommand(u"TEST_GROUP2", u"GLOBAL_SIGNCHECK", u"LOCAL_SIGNCHECK", ACRX_CMD_MODAL, signCheckCommand);
  // Left registered on purpose at unload: the host must remove it before closing the file.
  stack->addCommand(u"TEST_FORGOTTEN", u"GLOBAL_FORGOTTEN", u"LOCAL_FORGOTTEN", ACRX_CMD_MODAL, byeCommand);
  auto* linker = static_cast<AcRxDynamicLinker*>(acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER));
  if (!linker->loadModule(u"acISMobj19.dbx", true, false)) acutPrintf(u"无法加载acISMobj19.dbx\n");
  else journal(u"image module loaded");
  acDocManagerPtr()->addReactor(&watcher);
  return AcRx::kRetOK;
}

AcRx::AppRetCode unload() {
  journal(u"unload");
  AcEdCommandStack* stack = acedRegCmds();
  stack->removeGroup(u"TEST_GROUP1");
  stack->removeGroup(u"TEST_GROUP2");
  acrxDynamicLinker()->unloadModule(u"acISMobj19.dbx", false);
  acDocManagerPtr()->removeReactor(&watcher);
  return AcRx::kRetOK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message,
                                                                                  void* packet) {
  switch (message) {
    case AcRx::kInitAppMsg:
      return init(packet);
    case AcRx::kUnloadAppMsg:
      return unload();
    case AcRx::kLoadDwgMsg:
      journal((u"drawing loaded " + documentName(static_cast<AcApDocument*>(packet))).c_str());
      return AcRx::kRetOK;
    case AcRx::kUnloadDwgMsg:
      journal((u"drawing unloaded " + documentName(static_cast<AcApDocument*>(packet))).c_str());
      return AcRx::kRetOK;
    default:
      return AcRx::kRetOK;
  }
}

// The report sealcad verify reads after GLOBAL_SIGNCHECK: no seal.
extern "C" __attribute__((visibility("default"))) const char* ArxVemoCadVerificationReport() {
  return "{\"seals\": [], \"orphanExtensions\": []}";
}

extern "C" __attribute__((visibility("default"))) int acrxGetApiVersion() { return TEST_MODULE_API_VERSION; }
