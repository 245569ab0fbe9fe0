// The injectable services (wait cursor, file dialog, help popups) and the
// data-object wrapper over global memory.
#include <gtest/gtest.h>

#include <cstring>

#include "classlib/oledata.h"
#include "classlib/services.h"
#include "window/winuser.h"

namespace {

TEST(WaitCursor, NestsAndRestoresThePreviousCursor) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  // Sets a known cursor first, so that its return at the end can be recognised.
  SetCursor(arrow);
  // The count runs on for the whole process, so the test compares differences.
  int shown = classlib::WaitCursorShownCount();
  {
    CWaitCursor outer;
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    {
      CWaitCursor inner;
      EXPECT_EQ(classlib::WaitCursorDepth(), 2);
    }
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT)) << "still inside the outer one";
  }
  EXPECT_EQ(classlib::WaitCursorDepth(), 0);
  EXPECT_EQ(GetCursor(), arrow);
  // Two objects but one showing: the nested one only raises the depth.
  EXPECT_EQ(classlib::WaitCursorShownCount(), shown + 1);
  classlib::WaitCursorEnd();  // unbalanced: ignored
  // The depth stays at 0 and does not fall to -1, which would upset the next wait cursor.
  EXPECT_EQ(classlib::WaitCursorDepth(), 0);
}

TEST(FileDialog, ScriptedAnswersAndCancelWhenUnscripted) {
  // Drops requests recorded earlier, so that the two made below are the only ones counted.
  classlib::TakeFileDialogRequests();
  // Pairs of label and pattern separated by bars, with a double bar at the end.
  const char* filter = "Sampling DataBase (*.sdb)|*.sdb|Sampling data (*.tb3)|*.tb3|All Files (*.*)|*.*||";
  CFileDialog dlg(TRUE, "*.sdb", "*.sdb", 0x801808, filter);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "nobody answers";
  // The script stands in for the user. It returns a path only if the request says open, which also
  // checks that the TRUE given to the constructor gets through.
  classlib::SetFileDialogScript([](const classlib::FileDialogRequest& r) {
    return classlib::FileDialogAnswer{IDOK, r.open ? "/data/runs/run1.tb3" : ""};
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.GetPathName(), "/data/runs/run1.tb3");
  // The name is what follows the last slash; the extension comes without its dot, and the title
  // without the extension.
  EXPECT_STREQ(dlg.GetFileName(), "run1.tb3");
  EXPECT_STREQ(dlg.GetFileExt(), "tb3");
  EXPECT_STREQ(dlg.GetFileTitle(), "run1");
  // The script is global, so it is removed before other tests can run into it.
  classlib::SetFileDialogScript(nullptr);
  auto reqs = classlib::TakeFileDialogRequests();
  // The cancelled call is recorded too, so there is one request for each DoModal.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].filter, filter);
  EXPECT_EQ(reqs[0].flags, 0x801808u);
  EXPECT_EQ(reqs[0].defaultExt, "*.sdb");
}

TEST(HelpPopups, AreRecorded) {
  classlib::TakeHelpPopups();
  WinHelpPopup("Sampling.chm", 0x000F, 205);
  auto p = classlib::TakeHelpPopups();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].helpFile, "Sampling.chm");
  EXPECT_EQ(p[0].data, 205u);
}

// A data object offering one format in global memory.
class OneFormat : public IDataObject {
 public:
  // Keeps the pointer and not a copy, so the text must outlive the object; the tests pass
  // literals.
  OneFormat(CLIPFORMAT format, const char* text) : format_(format), text_(text) {}
  // Answers every interface id with the same pointer, which suffices because the class has a
  // single base.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes, since the tests keep these objects on the stack.
  ULONG Release() override { return --refs; }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    // One byte more for the terminating zero, which readers of the block rely on. Movable memory
    // has no address until it is locked.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text_) + 1);
    std::memcpy(GlobalLock(g), text_, std::strlen(text_) + 1);
    GlobalUnlock(g);
    *m = STGMEDIUM{};
    // The structure has just been zeroed, so no releasing object is named and whoever receives the
    // medium must free the block.
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = g;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    // tymed is a set of bits, so a request that lists several media matches as long as global
    // memory is among them.
    return (f && f->cfFormat == format_ && (f->tymed & TYMED_HGLOBAL)) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  int refs = 1;

 private:
  CLIPFORMAT format_;
  const char* text_;
};

TEST(OleDataObject, ReadsAFormatHeldInGlobalMemory) {
  const CLIPFORMAT fileName = 0xC101;  // a registered format's number
  OneFormat source(fileName, "C:\\runs\\run1.tb3");
  {
    COleDataObject data;
    // FALSE lends the object without handing over a reference. The inner scope ends the wrapper
    // before the count is checked.
    data.Attach(&source, FALSE);
    EXPECT_TRUE(data.IsDataAvailable(fileName));
    EXPECT_FALSE(data.IsDataAvailable(static_cast<CLIPFORMAT>(fileName + 1)));
    HGLOBAL g = data.GetGlobalData(fileName);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(g)), "C:\\runs\\run1.tb3");
    GlobalUnlock(g);
    // GetGlobalData leaves the block to its caller, so each successful call needs a GlobalFree.
    GlobalFree(g);
    EXPECT_EQ(data.GetGlobalData(static_cast<CLIPFORMAT>(fileName + 1)), nullptr);
  }
  EXPECT_EQ(source.refs, 1) << "a borrowed object is not released";
  COleDataObject empty;
  // With nothing attached the wrapper answers no instead of calling through a null pointer.
  EXPECT_FALSE(empty.IsDataAvailable(fileName));
  EXPECT_EQ(empty.GetGlobalData(fileName), nullptr);
}

}  // namespace

#include "classlib/app.h"
#include "classlib/droptarget.h"
#include "classlib/view.h"
#include "window/system.h"

namespace {

class DropView : public CView {
 public:
  // Returns no effect, yet the drag goes on: OnDragOver decides whether a drop follows.
  DWORD OnDragEnter(COleDataObject*, DWORD, CPoint) override {
    log.push_back("enter");
    return DROPEFFECT_NONE;
  }
  DWORD OnDragOver(COleDataObject* data, DWORD, CPoint p) override {
    log.push_back("over " + std::to_string(p.x) + "," + std::to_string(p.y));
    return data->IsDataAvailable(0xC101) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  // Logs the effect as a number, where 1 is DROPEFFECT_COPY, together with the text, which shows
  // that the data is still readable at the drop.
  BOOL OnDrop(COleDataObject* data, DWORD effect, CPoint) override {
    HGLOBAL g = data->GetGlobalData(0xC101);
    log.push_back("drop " + std::to_string(effect) + " " + static_cast<const char*>(GlobalLock(g)));
    GlobalUnlock(g);
    GlobalFree(g);
    return TRUE;
  }
  void OnDragLeave() override { log.push_back("leave"); }
  // Overridden to do nothing because a view normally deletes itself here, and this one lives on
  // the stack.
  void PostNcDestroy() override {}  // owned by the test
  std::vector<std::string> log;
};

TEST(DropTarget, PlayedDragReachesTheViewAndDropsOnlyWhatItAccepts) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
  DropView view;
  ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(50, 50, 150, 150), &top, 0xE900));
  COleDropTarget target;
  ASSERT_TRUE(target.Register(&view));
  EXPECT_FALSE(COleDropTarget().Register(&view)) << "one target per window";
  OneFormat accepted(0xC101, "run1.tb3");
  // The call plays a whole drag at one point. (60, 70) less the view's origin (50, 50) gives the
  // logged (10, 20).
  EXPECT_EQ(classlib::DragOverWindow(&accepted, POINT{60, 70}, 0), DROPEFFECT_COPY);
  EXPECT_EQ(view.log, (std::vector<std::string>{"enter", "over 10,20", "drop 1 run1.tb3"}));
  view.log.clear();
  OneFormat refused(0xC102, "other");
  EXPECT_EQ(classlib::DragOverWindow(&refused, POINT{60, 70}, 0), DROPEFFECT_NONE);
  // A refused drag ends with a leave in place of the drop, so the view can undo whatever it began
  // on entry.
  EXPECT_EQ(view.log, (std::vector<std::string>{"enter", "over 10,20", "leave"}));
  EXPECT_EQ(classlib::DragOverWindow(&accepted, POINT{10, 10}, 0), DROPEFFECT_NONE) << "no target outside the view";
  // The window is still there afterwards, so the missing effect is due to the revoked registration
  // alone.
  target.Revoke();
  EXPECT_EQ(classlib::DragOverWindow(&accepted, POINT{60, 70}, 0), DROPEFFECT_NONE);
  view.DestroyWindow();
  top.DestroyWindow();
}

class IdleApp : public CWinApp {
 public:
  BOOL OnIdle(LONG count) override {
    ++calls;
    return count < 2;  // asks for two more rounds
  }
  int calls = 0;
};

TEST(Application, IdleTimeRunsOnIdleUntilItHasNoMoreWork) {
  // Nothing passes the application to the pump; constructing it is what makes it known.
  IdleApp app;
  window::PumpUntilIdle();
  // OnIdle gets 0, 1 and 2 in turn; the first two return TRUE and ask for more, the third returns
  // FALSE and ends it after three calls.
  EXPECT_EQ(app.calls, 3);
  window::PumpUntilIdle(false);
  EXPECT_EQ(app.calls, 3) << "a pump without idle processing";
}

}  // namespace
