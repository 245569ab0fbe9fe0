// Message delivery: a raw window procedure by SendMessage, a class-library
// window through its message map (WM_NOTIFY routed to an ON_NOTIFY entry),
// a SendMessage from another thread while the owner pumps (the navigator's
// animation steps), and PostMessage drained by the pump.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "classlib/wnd.h"
#include "window/system.h"

namespace {

LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) return static_cast<LRESULT>(w + 1);
  return DefWindowProcA(h, m, w, l);
}

HWND MakeRaw() {
  static bool once = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchRaw";
    return RegisterClassA(&wc) != 0;
  }();
  (void)once;
  return CreateWindowExA(0, "BenchRaw", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void BM_SendSameThread(benchmark::State& state) {
  HWND h = MakeRaw();
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(h, WM_APP, i++, 0));
  DestroyWindow(h);
}
BENCHMARK(BM_SendSameThread);

class Mapped : public CWnd {
 public:
  void OnNote(NMHDR*, LRESULT* r) { *r = 1; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Mapped, CWnd)
ON_NOTIFY(57292, 0, OnNote)
END_MESSAGE_MAP()

void BM_NotifyThroughMessageMap(benchmark::State& state) {
  Mapped w;
  w.CreateEx(0, nullptr, "", 0, 0, 0, 1, 1, nullptr, nullptr);
  NMHDR hdr{nullptr, 0, 57292};
  for (auto _ : state) benchmark::DoNotOptimize(w.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)));
  w.DestroyWindow();
}
BENCHMARK(BM_NotifyThroughMessageMap);

void BM_SendFromAnotherThread(benchmark::State& state) {
  // The window belongs to the benchmark thread, which pumps; a helper thread
  // sends one synchronous message after another. One iteration is one send
  // served.
  HWND h = MakeRaw();
  std::atomic<bool> stop{false}, exited{false};
  std::atomic<long> done{0};
  std::thread helper([&] {
    while (!stop) {
      SendMessageA(h, WM_APP, 1, 0);
      ++done;
    }
    exited = true;
  });
  MSG msg;
  for (auto _ : state) {
    long target = done + 1;
    while (done < target)
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  stop = true;
  while (!exited) PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);  // serves the helper's last send
  helper.join();
  DestroyWindow(h);
}
BENCHMARK(BM_SendFromAnotherThread);

void BM_PostAndPump(benchmark::State& state) {
  HWND h = MakeRaw();
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) PostMessageA(h, WM_APP, static_cast<WPARAM>(i), 0);
    benchmark::DoNotOptimize(window::PumpUntilIdle(false));
  }
  state.SetItemsProcessed(state.iterations() * batch);
  DestroyWindow(h);
}
BENCHMARK(BM_PostAndPump)->Arg(1)->Arg(100);

}  // namespace
