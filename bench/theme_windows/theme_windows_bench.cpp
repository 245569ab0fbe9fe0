// Building the selection pane's tree for a module selection: n modules
// spread over 50 threads of 5 processes. The figures for 1,000 and 20,000
// modules show the growth (n log n would give a ratio of about 28.7; the
// thread entries, one per module, each inserted in sorted place among the
// siblings under their process, make it grow faster).
#include <benchmark/benchmark.h>

#include <string>

#include "classlib_gdi/afxgdi.h"
#include "maltrove/presentations/selection_pane.h"

namespace {

PrSamInfo ModuleSelection(int modules) {
  PrSamInfo info;
  auto& m = info.m_Modules;
  for (int i = 0; i < modules; ++i) {
    const int thread = i % 50, process = thread % 5;
    m.m_Processes.emplace_back(("process" + std::to_string(process) + ".exe").c_str(), std::to_string(process).c_str());
    m.m_Threads.emplace_back(("Thread " + std::to_string(thread)).c_str(), std::to_string(thread).c_str());
    m.m_Modules.emplace_back(("module" + std::to_string(i) + ".so").c_str(), std::to_string(i).c_str());
  }
  return info;
}

void BuildModuleTree(benchmark::State& state) {
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Selected Items", WS_OVERLAPPEDWINDOW, 0, 0, 300, 600, nullptr, nullptr);
  SamNavTree tree;
  tree.Create(SamSelection::kTreeStyle | WS_CHILD, CRect(0, 0, 280, 560), &frame, SamSelection::kTreeId);
  const PrSamInfo info = ModuleSelection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tree.SetContent(&info, 4);
    benchmark::DoNotOptimize(tree.Nodes().size());
  }
  state.counters["nodes"] = static_cast<double>(tree.Nodes().size());
  frame.DestroyWindow();
}
BENCHMARK(BuildModuleTree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
