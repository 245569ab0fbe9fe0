// Components, the repository and the running table: factories found by
// extension, id and data object; a data source found running or made new
// per create-context flags; clean-up closing data sources before their
// factories go.
#include <cstring>

#include "fixtures.h"

namespace {

// Tests the component repository through a component that registers two factories, one for .tb and
// one for .xls. The fixture registers them afresh for each of its tests, which then ask for
// factories or data sources with data objects and check the answer, the running table and the
// shared log. A factory gives the next data source the key in keyForNext, so a test sets it before
// the request when the key matters. CleanUp discards the repository with its factories, so
// pointers fetched before it are dead. The last test stands apart and watches a forked process
// exit through a pipe.
class Component : public SFComponent {
 public:
  bool InitInstance() override {
    AddFactory(new Factory(this, ".tb", kFactoryId, "sampling"));
    AddFactory(new Factory(this, ".xls", kOtherFactoryId, "report"));
    return true;
  }
};

class RepositoryTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    component.InitInstance();
    repo = SFComponentRepository::Instance();
  }
  // The cast holds because both registered factories are fixture Factory objects; the const_cast
  // only satisfies the non-const pointer parameter.
  Factory* Sampling() { return static_cast<Factory*>(repo->GetComponentFactory(const_cast<GUID*>(&kFactoryId))); }
  Component component;
  SFComponentRepository* repo = nullptr;
};

TEST_F(RepositoryTest, FactoriesAreFoundByExactExtensionIdAndDataObject) {
  EXPECT_EQ(repo->GetFactoryCount(), 2u);
  // The whole extension of the last path part must match, with its case: a.tb3 and a.TB find
  // nothing, and in d.tb/x the dot belongs to the directory, so x has no extension.
  const struct {
    const char* file;
    const char* factory;  // extension of the factory found, or null
  } cases[] = {{"a.tb", ".tb"}, {"C:\\r\\a.tb", ".tb"}, {"a.tb3", nullptr}, {"a.TB", nullptr},
               {"a", nullptr},  {"d.tb/x", nullptr},    {"b.xls", ".xls"},  {"/u/p.tb", ".tb"}};
  for (const auto& c : cases) {
    CString name(c.file);
    SFComponentFactory* f = repo->GetComponentFactory(&name);
    if (c.factory) {
      ASSERT_NE(f, nullptr) << c.file;
      EXPECT_EQ(f->GetExtension(), c.factory);
    } else {
      EXPECT_EQ(f, nullptr) << c.file;
    }
  }
  GUID other = kOtherFactoryId;
  GUID none = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(repo->GetComponentFactory(&other)->GetExtension(), ".xls");
  EXPECT_EQ(repo->GetComponentFactory(&none), nullptr);
  // The cast picks the GUID overload; a plain nullptr would be ambiguous between the pointer
  // overloads.
  EXPECT_EQ(repo->GetComponentFactory(static_cast<GUID*>(nullptr)), nullptr);
  EXPECT_EQ(repo->GetComponentFactory(NewDataObject("k", nullptr, kOtherFactoryId))->GetExtension(), ".xls");
  // Carries no packed info, so there is nothing to look up. It bypasses NewDataObject, so TearDown
  // does not know it and it is released here.
  IPrDataObject* bare = nullptr;
  host::CreateDataObject(&bare);
  EXPECT_EQ(repo->GetComponentFactory(bare), nullptr);
  EXPECT_EQ(repo->GetSFDataSource(bare), nullptr);
  bare->Release();
  EXPECT_EQ(repo->GetFactoryCount(), 2u);
}

TEST_F(RepositoryTest, DataSourcesAreReusedOrMadeByTheCreateContext) {
  struct Case {
    const char* what;
    bool searchLive, createOnTheme, anySource;
    const char* secondKey;
    const GUID* secondFactory;
    bool same;  // the second request answers the first data source
  };
  // Either searchLive or createOnTheme is enough to reuse a running data source whose key matches
  // without regard to case. With both clear, a second one is made under the same key. anySource
  // drops the key comparison but not the factory: run2.ini gets the run1.ini source from
  // kFactoryId, while kOtherFactoryId makes its own.
  const Case cases[] = {
      {"same key, search live", true, false, false, "run1.ini", &kFactoryId, true},
      {"key differing in case", true, false, false, "RUN1.INI", &kFactoryId, true},
      {"same key, create on theme", false, true, false, "run1.ini", &kFactoryId, true},
      {"same key, both flags clear", false, false, false, "run1.ini", &kFactoryId, false},
      {"other key", true, true, false, "run2.ini", &kFactoryId, false},
      {"other key, any source of the factory", true, true, true, "run2.ini", &kFactoryId, true},
      {"any source, other factory", true, true, true, "run2.ini", &kOtherFactoryId, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the running table for each case. The log is cleared afterwards, because closing the
    // previous case's sources writes entries that would break the exact comparison below.
    SFComponentRepository::CleanUp();
    Log().clear();
    component.InitInstance();
    repo = SFComponentRepository::Instance();
    // The factory names the new source from keyForNext, not from the data object, so both must be
    // given the same key for a later search to match.
    Sampling()->keyForNext = "run1.ini";
    SFDataSource* first = repo->GetSFDataSource(NewDataObject("run1.ini", new SFCreateContext));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"source+ run1.ini", "source.init run1.ini", "source.open run1.ini"}));
    GUID id;
    first->GetFactoryCLSID(id);
    EXPECT_TRUE(id == kFactoryId);
    EXPECT_EQ(first->GetSFComponent(), &component);

    static_cast<Factory*>(repo->GetComponentFactory(const_cast<GUID*>(c.secondFactory)))->keyForNext = c.secondKey;
    SFDataSource* second = repo->GetSFDataSource(NewDataObject(
        c.secondKey, new SFCreateContext(0, 0, c.searchLive, c.createOnTheme, c.anySource, nullptr), *c.secondFactory));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second == first, c.same);
    EXPECT_EQ(repo->m_RunningTable.GetCount(), c.same ? 1u : 2u);
  }
}

TEST_F(RepositoryTest, InfoNamingADataSourceFindsItOnlyWhileItRuns) {
  SFDataSource* ds = repo->GetSFDataSource(NewDataObject("a", nullptr));
  ASSERT_NE(ds, nullptr);
  IPrDataObject* naming = NewDataObject("", nullptr);
  // Writes into the info packed in the data object, so both lookups through naming see the
  // pointer, the second one after the source is gone.
  GetBREVIKInfoFromIDO(naming)->m_pDataSource = ds;
  EXPECT_EQ(repo->m_RunningTable.FindSFDataSource(naming), ds);
  // Has the same empty key but names no source, which shows that the match above came from
  // m_pDataSource.
  IPrDataObject* emptyKey = NewDataObject("", nullptr);
  EXPECT_EQ(repo->m_RunningTable.FindSFDataSource(emptyKey), nullptr);
  EXPECT_TRUE(repo->m_RunningTable.RemoveDataSource(ds));
  EXPECT_EQ(repo->m_RunningTable.FindSFDataSource(naming), nullptr);  // gone from the table
}

TEST_F(RepositoryTest, FactoryThatCannotMakeThemesAddsNothing) {
  Sampling()->makeThemes = false;
  EXPECT_EQ(repo->GetSFDataSource(NewDataObject("a", nullptr)), nullptr);
  EXPECT_EQ(repo->m_RunningTable.GetCount(), 0u);
  // The key is "made" because keyForNext was left empty.
  EXPECT_EQ(Count("source- made"), 1);  // made and freed once
}

TEST_F(RepositoryTest, TableClosesEachDataSourceOnce) {
  for (const char* key : {"x", "y", "z"}) {
    Sampling()->keyForNext = key;
    repo->GetSFDataSource(NewDataObject(key, nullptr));
  }
  // Lives on the stack and was never added, so the table must refuse it rather than free it.
  Source stranger("stranger");
  EXPECT_FALSE(repo->m_RunningTable.RemoveDataSource(&stranger));
  EXPECT_FALSE(repo->m_RunningTable.RemoveDataSource(static_cast<SFDataSource**>(nullptr)));
  EXPECT_EQ(repo->m_RunningTable.GetCount(), 3u);
  // Removing by position takes the middle one.
  EXPECT_TRUE(repo->m_RunningTable.RemoveDataSource(repo->m_RunningTable.Begin() + 1));
  EXPECT_EQ(Count("source- y"), 1);
  Log().clear();
  repo->m_RunningTable.CloseAllDataSources();
  // Each source goes through close, destroy and destructor before the next one starts. y is absent
  // because it was removed earlier, and "factory reachable" comes from Source::OnClose looking up
  // its factory.
  EXPECT_EQ(Log(), (std::vector<std::string>{"source.close x", "factory reachable", "source.destroy x", "source- x",
                                             "source.close z", "factory reachable", "source.destroy z", "source- z"}));
  EXPECT_EQ(repo->m_RunningTable.GetCount(), 0u);
}

TEST_F(RepositoryTest, CleanUpClosesDataSourcesWhileTheirFactoriesStillExist) {
  repo->GetSFDataSource(NewDataObject("a", nullptr));
  Log().clear();
  SFComponentRepository::CleanUp();
  EXPECT_EQ(SFComponentRepository::m_pInstance, nullptr);
  // Source::OnClose asks the repository for its factory, so the instance and its factories must
  // outlive the sources. Freeing the factories first would lose the "factory reachable" entry.
  EXPECT_EQ(Log(), (std::vector<std::string>{"source.close made", "factory reachable", "source.destroy made",
                                             "source- made", "factory- sampling", "factory- report"}));
}

TEST_F(RepositoryTest, ComponentRoutesCommandsToTheActivePresentation) {
  SFSetActivePresentation(nullptr);
  EXPECT_FALSE(component.OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
  SFDataSource* ds = repo->GetSFDataSource(NewDataObject("a", nullptr));
  CWnd* view =
      ds->QueryPresentation(NewDataObject("a", new SFCreateContext(0, 0, false, false, false, nullptr)), 0, true);
  ASSERT_NE(view, nullptr);
  // Copies the shared pointer, so the counts stay readable whatever happens to the view.
  auto record = static_cast<TableView*>(view)->record;
  SFSetActivePresentation(view->GetSafeHwnd());
  EXPECT_EQ(record->activations, 1);  // recording it activates the presentation
  EXPECT_TRUE(component.OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(record->commands, 1);
  // TableView's message map has an entry for 40001 but none for 40002.
  EXPECT_FALSE(component.OnCmdMsg(40002, CN_COMMAND, nullptr, nullptr));
  // Themes pass what they do not handle to their data source and on to the repository.
  EXPECT_FALSE(ds->GetFirstLivedTheme()->OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
  SFSetActivePresentation(nullptr);
  EXPECT_FALSE(component.OnCmdMsg(40001, CN_COMMAND, nullptr, nullptr));
  // Still 1: neither the theme's call nor the one without an active presentation reached the view.
  EXPECT_EQ(record->commands, 1);
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A data source that reports its close on a pipe.
class PipeSource : public Source {
 public:
  PipeSource(int fd) : Source("piped"), fd_(fd) {}
  // Runs while the child process exits, so it reports through the pipe, which the parent can still
  // read after the child has gone.
  bool OnClose() override {
    const bool hidden = SFGenericCWnd::m_pInstance == nullptr;  // the hidden window went first
    const char* text = hidden ? "closed after the hidden window\n" : "closed\n";
    (void)!write(fd_, text, std::strlen(text));
    return true;
  }

 private:
  int fd_;
};

TEST(LibraryExit, ClosesDataSourcesAfterTheHiddenWindow) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // Without an existing hidden window, m_pInstance would be null from the start and the message
    // would prove no order.
    ASSERT_NE(SFGenericCWnd::Instance()->GetHandle(), nullptr);
    SFComponentRepository::Instance()->m_RunningTable.AddDataSource(new PipeSource(fds[1]));
    std::exit(0);  // the library's exit runs in the static destructors
  }
  // The parent must drop its own write end; otherwise read would never see end of file and the
  // loop below would hang.
  close(fds[1]);
  std::string said;
  char buffer[128];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The exact comparison also catches a source closed twice, which would send the line twice, and
  // one never closed, which would send nothing.
  EXPECT_EQ(said, "closed after the hidden window\n");
}

}  // namespace
